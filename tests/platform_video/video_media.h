// Small coded streams made with libavcodec's own encoders, one packet per picture in decoding order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVFrame;

namespace qvtest {

typedef std::vector<uint8_t> Packet;

// A frame made with av_frame_alloc, freed with it.
struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
typedef std::unique_ptr<AVFrame, FrameDeleter> FramePtr;

struct EncodeOptions {
    int codecId = 0; // an AVCodecID
    int width = 64;
    int height = 48;
    int pictures = 12;
    int bFrames = 2;
    int gop = 12;
    int flags = 0; // AV_CODEC_FLAG_*
    int pixelFormat = 0; // the AVPixelFormat coded: yuv420p by default, yuvj420p for a full-range stream
    const char* options = nullptr; // the encoder's private options ("preset=ultrafast"), or none
};

// Paints picture i (three planes, chroma as the frame's format has it) before it is coded.
typedef std::function<void(AVFrame* frame, int i)> Painter;

// A moving diagonal gradient.
void paintGradient(AVFrame* frame, int i);

std::vector<Packet> encodeVideo(const EncodeOptions& options, const Painter& paint = paintGradient);

} // namespace qvtest
