// MPEG-2 video (ISO/IEC 13818-2, and MPEG-1 video) on libavcodec.
#pragma once

#include "umc_mpeg_video_base.h"

namespace UMC {

class MPEG2VideoDecoder : public MpegVideoDecoderBase {
public:
    MPEG2VideoDecoder();
    ~MPEG2VideoDecoder() override;

protected:
    // Needs the sequence header at the head; reads its extensions and the first
    // picture's coding extension (for the field order) when the data holds them.
    Status ParseHeaders(const Ipp8u* data, size_t size, VideoStreamInfo& info, size_t& consumed) override;
    int CodecId() const override;
};

} // namespace UMC
