/*
 * Supplies the MPEG-4 settings and hooks for IppVideoDecoderMPEGBase: a variant record with 0xB0
 * as its sync start code, and the platform MPEG-4 decoder. It also chooses post-processing from
 * the stream's interlace type, and provides a frame label that marks only sync units as
 * I-pictures.
 */
#include "IppVideoDecoderMPEG4.h"

#include <boost/make_shared.hpp>

#include "umc_mpeg4_decoder.h"

namespace Vantrel {

const unsigned char IppVideoDecoderMPEG4::pucCodecGuid[37] = "7CE9522C-5B3D-48e9-99D6-6C99DBA784ED";

IppCodec::ptr IppVideoDecoderMPEG4::create() { return IppCodec::ptr(new IppVideoDecoderMPEG4()); }

IppVideoDecoderMPEG4::IppVideoDecoderMPEG4()
    : IppVideoDecoderMPEGBase(Variant{"IppVideoDecoderMPEG4", "MPEG4", 0xB0, UMC::MPEG4_VIDEO, MPEG4_BUFFER_SIZE})
{
}

IppVideoDecoderMPEG4::~IppVideoDecoderMPEG4() { logCleaning(); }

PTR_UMC_VIDEO_DECODER IppVideoDecoderMPEG4::newPlatformDecoder() const
{
    return boost::make_shared<UMC::MPEG4VideoDecoder>();
}

void IppVideoDecoderMPEG4::chooseProcessing(Ipp32u in_interlaceType, UMC::VideoProcessingParams& out_params) const
{
    // Progressive streams skip deinterlacing and scale with nearest neighbour. Any other interlace
    // type is blended and scaled linearly.
    const bool progressive = in_interlaceType == UMC::PROGRESSIVE;
    out_params.m_DeinterlacingMethod = progressive ? UMC::NO_DEINTERLACING : UMC::DEINTERLACING_BLEND;
    out_params.InterpolationMethod = progressive ? UMC::IPPI_INTER_NN : UMC::IPPI_INTER_LINEAR;
}

// Only a repeated visual object sequence is told apart; the DECODING line names no type.
UMC::FrameType IppVideoDecoderMPEG4::labelUnit(const Ipp8u* in_unit, Ipp32u, std::ostream*) const
{
    return in_unit[3] == 0xB0 ? UMC::I_PICTURE : UMC::NONE_PICTURE;
}

} // namespace Vantrel
