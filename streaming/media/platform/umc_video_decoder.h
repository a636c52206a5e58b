// Stream description, parameter records and the interface of the video decoders.
#pragma once

#include <memory>

#include "umc_core.h"
#include "umc_media_data.h"
#include "vm_messages.h"

namespace UMC {

class VideoProcessing;

enum VideoStreamType {
    UNDEF_VIDEO = 0,
    MPEG2_VIDEO = 18,
    MPEG4_VIDEO = 20,
    H264_VIDEO = 384
};

// Bits of VideoDecoderParams::lFlags.
enum {
    FLAG_VDEC_REORDER = 0x00000004 // pictures come out in display order
};

struct ClipInfo {
    Ipp32s width = 0;
    Ipp32s height = 0;
};

struct VideoStreamInfo {
    ClipInfo clip_info;
    ColorFormat color_format = YUV420;
    // Sample (pixel) aspect ratio.
    Ipp32s aspect_ratio_width = 1;
    Ipp32s aspect_ratio_height = 1;
    double framerate = 0.0;
    Ipp32u bitrate = 0;
    InterlaceType interlace_type = PROGRESSIVE;
    VideoStreamType stream_type = UNDEF_VIDEO;
    Ipp32u profile = 0;
    Ipp32u level = 0;
};

class VideoDecoderParams {
public:
    VideoDecoderParams() = default;
    virtual ~VideoDecoderParams() = default;

    VideoStreamInfo info;
    Ipp32u lFlags = 0;
    Ipp32u numThreads = 0;
    MediaData* m_pData = nullptr;                 // the first unit(s) of the stream for Init
    VideoProcessing* pPostProcessing = nullptr;   // not owned
    std::shared_ptr<MessageStore> messages;       // where the decoder's lines go; none: they are dropped
};

class H264VideoDecoderParams : public VideoDecoderParams {
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    virtual Status Init(VideoDecoderParams* params) = 0;
    // Decodes from in's data pointer and writes at most one picture into out
    // (a VideoData) through the post-processing.
    virtual Status GetFrame(MediaData* in, MediaData* out) = 0;
    virtual Status GetInfo(VideoDecoderParams* params) = 0;
    virtual Status Close() = 0;

protected:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
};

} // namespace UMC
