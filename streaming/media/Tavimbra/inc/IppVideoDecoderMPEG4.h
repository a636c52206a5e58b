// MPEG-4 video decoder (ISO/IEC 14496-2): one unit beginning with 00 00 01 per call.
#pragma once

#include <boost/shared_ptr.hpp>

#include "IppVideoDecoderMPEGBase.h"

namespace Vantrel {

const int MPEG4_BUFFER_SIZE = 1048576;

class IppVideoDecoderMPEG4 : public IppVideoDecoderMPEGBase {
public:
    typedef boost::shared_ptr<IppVideoDecoderMPEG4> ptr;

    static const unsigned char pucCodecGuid[37];
    static IppCodec::ptr create();

    ~IppVideoDecoderMPEG4() override;

private:
    IppVideoDecoderMPEG4();

    PTR_UMC_VIDEO_DECODER newPlatformDecoder() const override;
    void chooseProcessing(Ipp32u in_interlaceType, UMC::VideoProcessingParams& out_params) const override;
    UMC::FrameType labelUnit(const Ipp8u* in_unit, Ipp32u in_size, std::ostream* out_line) const override;
};

} // namespace Vantrel
