// AC-3 audio decoder: one sync frame per call, mixed down to two channels without LFE.
#pragma once

#include <boost/shared_ptr.hpp>

#include "IppAudioDecoderCommon.h"
#include "umc_ac3_decoder.h"

namespace Vantrel {

typedef boost::shared_ptr<UMC::AC3DecoderParams> PTR_UMC_AC3_DECODER_PARAMS;

class IppAudioDecoderAC3 : public IppAudioDecoderCommon<UMC::AC3Decoder, UMC::AC3DecoderParams> {
public:
    typedef boost::shared_ptr<IppAudioDecoderAC3> ptr;

    static const unsigned char pucCodecGuid[37];
    static IppCodec::ptr create();

private:
    IppAudioDecoderAC3();

    UMC::Status decodeFrame(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) override
    {
        return decodeAC3(in_byteDataSrc, in_byteDataSrcSize);
    }
    UMC::Status decodeAC3(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
};

} // namespace Vantrel
