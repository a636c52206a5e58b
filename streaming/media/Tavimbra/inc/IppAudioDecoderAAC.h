// AAC audio decoder: ADTS or ADIF, one frame per call, SBR decoded.
#pragma once

#include <boost/shared_ptr.hpp>

#include "IppAudioDecoderCommon.h"
#include "umc_aac_decoder.h"

namespace Vantrel {

typedef boost::shared_ptr<UMC::AACDecoderParams> PTR_UMC_AAC_DECODER_PARAMS;

class IppAudioDecoderAAC : public IppAudioDecoderCommon<UMC::AACDecoderInt, UMC::AACDecoderParams> {
public:
    typedef boost::shared_ptr<IppAudioDecoderAAC> ptr;

    static const unsigned char pucCodecGuid[37];
    static IppCodec::ptr create();

private:
    IppAudioDecoderAAC();

    UMC::Status decodeFrame(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) override
    {
        return decodeAAC(in_byteDataSrc, in_byteDataSrcSize);
    }
    UMC::Status decodeAAC(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize);
};

} // namespace Vantrel
