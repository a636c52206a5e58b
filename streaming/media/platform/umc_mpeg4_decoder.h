// MPEG-4 part 2 visual (ISO/IEC 14496-2) on libavcodec.
#pragma once

#include "umc_mpeg_video_base.h"

namespace UMC {

class MPEG4VideoDecoder : public MpegVideoDecoderBase {
public:
    MPEG4VideoDecoder();
    ~MPEG4VideoDecoder() override;

protected:
    // Reads the visual object sequence, visual object and video object layer
    // headers; fails without a video object layer header. A picture behind the
    // headers is left for GetFrame.
    Status ParseHeaders(const Ipp8u* data, size_t size, VideoStreamInfo& info, size_t& consumed) override;
    int CodecId() const override;
};

} // namespace UMC
