/*
 * Supplies the MPEG-2 settings and hooks that IppVideoDecoderMPEGBase drives: a variant record
 * with the sync start code, stream type and buffer size. It also provides the platform MPEG-2
 * decoder, always-blended post-processing, and a frame label that the base sets on each unit
 * before decoding it.
 */
#include "IppVideoDecoderMPEG2.h"

#include <boost/make_shared.hpp>

#include "umc_mpeg2_decoder.h"

namespace Vantrel {

const unsigned char IppVideoDecoderMPEG2::pucCodecGuid[37] = "48060C24-3681-40c5-9450-DE0BE8AD0F98";

IppCodec::ptr IppVideoDecoderMPEG2::create() { return IppCodec::ptr(new IppVideoDecoderMPEG2()); }

// 0xB3 is the sync start code. The base ignores units until one whose fourth byte is 0xB3 arrives,
// then loads the decoder from that unit.
IppVideoDecoderMPEG2::IppVideoDecoderMPEG2()
    : IppVideoDecoderMPEGBase(Variant{"IppVideoDecoderMPEG2", "MPEG2", 0xB3, UMC::MPEG2_VIDEO, MPEG2_BUFFER_SIZE})
{
}

IppVideoDecoderMPEG2::~IppVideoDecoderMPEG2() { logCleaning(); }

PTR_UMC_VIDEO_DECODER IppVideoDecoderMPEG2::newPlatformDecoder() const
{
    return boost::make_shared<UMC::MPEG2VideoDecoder>();
}

// Always blended: the stream may switch to interlaced pictures at any time.
void IppVideoDecoderMPEG2::chooseProcessing(Ipp32u, UMC::VideoProcessingParams& out_params) const
{
    out_params.m_DeinterlacingMethod = UMC::DEINTERLACING_BLEND;
    out_params.InterpolationMethod = UMC::IPPI_INTER_LINEAR;
}

// I only for a unit that begins with a sequence header; P and B from picture_coding_type.
UMC::FrameType IppVideoDecoderMPEG2::labelUnit(const Ipp8u* in_unit, Ipp32u in_size, std::ostream* out_line) const
{
    UMC::FrameType type = UMC::NONE_PICTURE;
    const char* text = "UNKNOWN-FRAME";
    // Byte 3 always exists, since labelUnit is reached only through decode, which passes on units
    // of at least 4 bytes.
    if (in_unit[3] == 0xB3) {
        type = UMC::I_PICTURE;
        text = "I-FRAME";
    } else if (in_unit[3] == 0x00 && in_size > 5) {
        // This takes bits 3 to 5 of byte 5. For example, 0x10 gives (0x10 & 0x38) >> 3 = 2, a
        // P-frame, and 0x18 gives 3, a B-frame. A value of 1 matches neither branch and stays
        // unknown.
        const int codingType = (in_unit[5] & 0x38) >> 3;
        if (codingType == 2) {
            type = UMC::P_PICTURE;
            text = "P-FRAME";
        } else if (codingType == 3) {
            type = UMC::B_PICTURE;
            text = "B-FRAME";
        }
    }
    if (out_line != nullptr)
        *out_line << text << " ";
    return type;
}

} // namespace Vantrel
