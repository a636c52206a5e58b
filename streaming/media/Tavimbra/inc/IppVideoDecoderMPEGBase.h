// What the MPEG-2 and MPEG-4 part 2 decoders share: one unit per call beginning with
// 00 00 01, the four-state unit decoder, the input container and the one output picture.
#pragma once

#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "IppVideoDecoder.h"
#include "umc_media_data.h"
#include "umc_video_data.h"
#include "umc_video_decoder.h"
#include "umc_video_processing.h"

namespace Vantrel {

typedef boost::shared_ptr<UMC::VideoDecoder> PTR_UMC_VIDEO_DECODER;
typedef boost::shared_ptr<UMC::VideoDecoderParams> PTR_UMC_VIDEO_DECODER_PARAMS;
typedef boost::shared_ptr<UMC::VideoProcessing> PTR_UMC_VIDEO_PROCESSING;
typedef boost::shared_ptr<UMC::MediaData> PTR_UMC_MEDIA_DATA;
typedef boost::shared_ptr<UMC::VideoData> PTR_UMC_VIDEO_DATA;

class IppVideoDecoderMPEGBase : public IppVideoDecoder {
public:
    ~IppVideoDecoderMPEGBase() override;

    void init(JNILogger::ptr in_logger, int inm_instanceID) override;
    UMC::Status decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UMC::ColorFormat in_colorFormat,
                       Ipp32u in_targetWidth, Ipp32u in_targetHeight) override;
    Ipp8u* getDecodeMemory() override;
    Ipp32u getDecodeMemorySize() override;
    void flushLastDecodeMemory() override;

protected:
    // What tells the two decoders apart.
    struct Variant {
        const char* className;        // prefix of every log line
        const char* codecName;        // "MPEG2" in "MPEG2 input data overflow"
        Ipp8u syncStartCode;          // the start code value that starts decoding
        UMC::VideoStreamType streamType;
        int bufferSize;               // input container, and so the largest unit
    };

    explicit IppVideoDecoderMPEGBase(const Variant& in_variant);

    virtual PTR_UMC_VIDEO_DECODER newPlatformDecoder() const = 0;
    // Deinterlacing and interpolation for a stream of this interlace type.
    virtual void chooseProcessing(Ipp32u in_interlaceType, UMC::VideoProcessingParams& out_params) const = 0;
    // The unit's frame type; writes what follows the start code value in the DECODING line.
    virtual UMC::FrameType labelUnit(const Ipp8u* in_unit, Ipp32u in_size, std::ostream* out_line) const = 0;

    // The destructor's two lines; each concrete destructor calls it first.
    void logCleaning() const noexcept;

private:
    enum DECODER_STATE {
        DECODER_STATE_IDLE = 0,
        DECODER_STATE_SYNC = 1,
        DECODER_STATE_LOADING = 2,
        DECODER_STATE_RUNNING = 3
    };

    static bool isDataAligned(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
    UMC::Status decodeUnit(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UMC::ColorFormat in_colorFormat,
                           Ipp32u in_targetWidth, Ipp32u in_targetHeight);
    UMC::Status appendInSync(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, Ipp8u in_startCode);
    UMC::Status load(UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth, Ipp32u in_targetHeight);
    UMC::Status runUnit(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, Ipp8u in_startCode);
    UMC::Status backToIdle(UMC::Status in_result);
    UMC::Status timedGetFrame(vm_tick& out_ticks);

    bool enabled(LOG_LEVEL in_level) const;
    template <typename Build> void logIf(LOG_LEVEL in_level, const char* in_method, Build in_build) const noexcept
    {
        logDecoderLine(m_jniLogger, in_level, m_variant.className, in_method, m_instanceID, in_build);
    }

    const Variant m_variant;

    PTR_UMC_VIDEO_DECODER m_ptrVideoDecoder;
    PTR_UMC_VIDEO_DECODER_PARAMS m_ptrVideoDecoderParams;
    PTR_UMC_VIDEO_PROCESSING m_ptrVideoProcessing;
    PTR_UMC_MEDIA_DATA m_ptrMediaDataIn;
    PTR_UMC_VIDEO_DATA m_ptrVideoDataOut;
    DECODER_STATE m_decoderState;
};

} // namespace Vantrel
