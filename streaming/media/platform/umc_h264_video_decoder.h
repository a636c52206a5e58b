// H.264 decoder of the codec platform: our own stream parsing, libavcodec below.
#pragma once

#include "umc_av_video_core.h"
#include "umc_h264_nal.h"
#include "umc_video_decoder.h"

namespace UMC {

class H264VideoDecoder : public VideoDecoder {
public:
    H264VideoDecoder();
    ~H264VideoDecoder() override;

    // Reads the parameter sets from the access unit at params->m_pData; fails for streams we do not
    // handle (other than 8-bit 4:2:0). The post-processing chain is kept, not owned.
    Status Init(VideoDecoderParams* params) override;
    // Hands the data of in to the decoder once (consuming it), then writes at most one picture into
    // out (a VideoData). UMC_ERR_NOT_ENOUGH_DATA: no picture ready; UMC_ERR_INVALID_STREAM: undecodable.
    Status GetFrame(MediaData* in, MediaData* out) override;
    // The stream as our own parsing sees it: cropped size, sample aspect ratio, interlace type.
    Status GetInfo(VideoDecoderParams* params) override;
    Status Close() override;

private:
    Status readStreamInfo(const MediaData& in_accessUnit);
    Status outputFrame(MediaData* out);

    AvVideoCore m_core;
    VideoProcessing* m_postProcessing = nullptr;
    VideoStreamInfo m_info;
    bool m_initialized = false;
};

} // namespace UMC
