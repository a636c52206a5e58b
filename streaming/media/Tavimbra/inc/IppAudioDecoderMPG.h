// MPEG-1 audio decoder (layers I, II and III): one frame per call, the stream's channels.
#pragma once

#include <boost/shared_ptr.hpp>

#include "IppAudioDecoderCommon.h"
#include "umc_mp3_decoder.h"

namespace Vantrel {

typedef boost::shared_ptr<UMC::MP3DecoderParams> PTR_UMC_MP3_DECODER_PARAMS;

class IppAudioDecoderMPG : public IppAudioDecoderCommon<UMC::MP3DecoderInt, UMC::MP3DecoderParams> {
public:
    typedef boost::shared_ptr<IppAudioDecoderMPG> ptr;

    static const unsigned char pucCodecGuid[37];
    static IppCodec::ptr create();

private:
    IppAudioDecoderMPG();

    UMC::Status decodeFrame(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) override
    {
        return decodeMPG(in_byteDataSrc, in_byteDataSrcSize);
    }
    UMC::Status decodeMPG(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
};

} // namespace Vantrel
