// Post-processing of decoded pictures: deinterlacing, resizing, colour conversion.
#pragma once

#include <memory>

#include "umc_core.h"
#include "umc_video_data.h"

struct AVFrame;

namespace UMC {

class MessageStore;

enum DeinterlacingMethod {
    NO_DEINTERLACING = 0,
    DEINTERLACING_DUPLICATE = 1,
    DEINTERLACING_BLEND = 2
};

// Interpolation methods of the resize.
enum {
    IPPI_INTER_NN = 1,     // nearest neighbour
    IPPI_INTER_LINEAR = 2
};

class VideoProcessingParams {
public:
    VideoProcessingParams() = default;
    virtual ~VideoProcessingParams() = default;

    DeinterlacingMethod m_DeinterlacingMethod = NO_DEINTERLACING;
    Ipp32s InterpolationMethod = IPPI_INTER_LINEAR;
};

class VideoProcessing {
public:
    VideoProcessing();
    virtual ~VideoProcessing();
    VideoProcessing(const VideoProcessing&) = delete;
    VideoProcessing& operator=(const VideoProcessing&) = delete;

    Status SetParams(const VideoProcessingParams* params);
    Status GetParams(VideoProcessingParams* params) const;
    // Where the scaler's lines go; none: they are dropped.
    void SetMessages(std::shared_ptr<MessageStore> messages) { m_messages = std::move(messages); }

    // For the platform decoders: blends the fields when asked, then resizes to the
    // picture's size and converts to its format, writing straight into its buffer.
    Status ProcessFrame(const AVFrame* in, VideoData* out);

private:
    std::shared_ptr<MessageStore> m_messages;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace UMC
