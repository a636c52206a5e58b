// H.264 decoder: cuts the caller's bytes into units at 00 00 00 01, gathers access units and
// decodes them into a small pool of output pictures.
#pragma once

#include <deque>

#include <boost/shared_ptr.hpp>

#include "IppVideoDecoder.h"
#include "memorycontainer.h"

namespace UMC {
class VideoDecoder;
class VideoDecoderParams;
class VideoProcessing;
class MediaData;
class VideoData;
class H264_AU_Stream;
} // namespace UMC

namespace Vantrel {

typedef boost::shared_ptr<UMC::VideoDecoder> PTR_UMC_VIDEO_DECODER;
typedef boost::shared_ptr<UMC::VideoDecoderParams> PTR_UMC_VIDEO_DECODER_PARAMS;
typedef boost::shared_ptr<UMC::VideoProcessing> PTR_UMC_VIDEO_PROCESSING;
typedef boost::shared_ptr<UMC::MediaData> PTR_UMC_MEDIA_DATA;
typedef boost::shared_ptr<UMC::VideoData> PTR_UMC_VIDEO_DATA;
typedef boost::shared_ptr<UMC::H264_AU_Stream> PTR_UMC_H264_AU_STREAM;

const int NAL_BUFFER_SIZE = 1048576;

class IppVideoDecoderH264 : public IppVideoDecoder {
public:
    typedef boost::shared_ptr<IppVideoDecoderH264> ptr;

    static const unsigned char pucCodecGuid[37];

    static IppCodec::ptr create();

    void init(JNILogger::ptr in_logger, int inm_instanceID) override;
    ~IppVideoDecoderH264() override;

    UMC::Status decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UMC::ColorFormat in_colorFormat,
                       Ipp32u in_targetWidth, Ipp32u in_targetHeight) override;
    Ipp8u* getDecodeMemory() override;
    Ipp32u getDecodeMemorySize() override;
    void flushLastDecodeMemory() override;

private:
    typedef std::deque<PTR_UMC_VIDEO_DATA> DEQ_VIDEO_DATA;

    enum DECODER_STATE {
        DECODER_STATE_IDLE = 0,
        DECODER_STATE_SYNC = 1,
        DECODER_STATE_LOADING = 2,
        DECODER_STATE_RUNNING = 3
    };

    // Receives each complete unit of a decode call; decode's own is decodeH264.
    struct UnitSink {
        virtual UMC::Status operator()(Ipp8u* in_unit, Ipp32u in_size) = 0;

    protected:
        ~UnitSink() = default;
    };

    // Lets the tests drive the framing with a recording unit decoder and inspect the state.
    friend struct IppVideoDecoderH264TestPeer;

    IppVideoDecoderH264();

    bool isDataAligned(const Ipp8u* in_byteDataSrc) const;
    Ipp32u getNextStartCodePos(const Ipp8u* in_byteDataSrc, Ipp32u in_position, Ipp32u in_maxPos) const;
    UMC::Status frameUnits(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UnitSink& io_sink);
    Ipp32u resolveSplitStartCode(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UnitSink& io_sink,
                                 UMC::Status& io_result);
    // Decodes the first in_size pending bytes as one unit and empties the pending buffer.
    UMC::Status decodePending(UnitSink& io_sink, Ipp32u in_size);
    UMC::Status decodeH264(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UMC::ColorFormat in_colorFormat,
                           Ipp32u in_targetWidth, Ipp32u in_targetHeight);
    UMC::Status syncStep(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
    UMC::Status loadingStep(UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth, Ipp32u in_targetHeight);
    UMC::Status runningStep(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, Ipp32u in_nalType,
                            UMC::ColorFormat in_colorFormat);
    UMC::Status failInit();
    UMC::Status putUnit(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
    PTR_UMC_VIDEO_DATA makePicture(UMC::ColorFormat in_colorFormat);
    UMC::Status timedGetFrame(UMC::VideoData* io_picture);
    void reset();

    PTR_UMC_VIDEO_DECODER m_ptrVideoDecoder;
    PTR_UMC_VIDEO_DECODER_PARAMS m_ptrVideoDecoderParams;
    PTR_UMC_VIDEO_PROCESSING m_ptrVideoProcessing;
    PTR_UMC_MEDIA_DATA m_ptrMediaDataIn;
    DEQ_VIDEO_DATA m_deqVideoDataOutFree;
    DEQ_VIDEO_DATA m_deqVideoDataOutUsed;
    PTR_UMC_H264_AU_STREAM m_ptrNALParser;
    DECODER_STATE m_decoderState;
    MemoryContainer::ptr m_splitBuffer;
    Ipp32u m_outputAllocationCount;
};

} // namespace Vantrel
