// What libswscale itself makes of a picture, for comparing the processing chain's output with.
#pragma once

#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "umc_video_data.h"
#include "video_media.h"

namespace qvtest {

// Noise in every sample of the frame's rows, padding included; with sameRows each plane repeats its first
// row, which the blend leaves as it is.
void fillNoise(AVFrame* frame, bool sameRows, std::mt19937& random);

// A new frame in buffers aligned to 64, filled by fillNoise.
FramePtr noiseFrame(AVPixelFormat format, int width, int height, bool sameRows, std::mt19937& random);

// The libswscale flags VideoProcessing converts with: point, bilinear, and bicubic for any other value.
int swsFlagsOf(Ipp32s interpolation);

// One fresh context for the frame's own format (a yuvj format as it comes) to width x height in RGB32
// (rows with room to spare, as FFmpeg converts for itself; fourth bytes 0) or YUV420; the planes' rows
// packed without padding.
std::vector<uint8_t> libswscaleOwn(const AVFrame* in, int width, int height, UMC::ColorFormat format, int flags);

// The picture's planes, rows packed without padding.
std::vector<uint8_t> packed(const UMC::VideoData& picture);

// The first pixel (column, row) that differs, or "" when none does; pixels of bytesPerPixel, rows of width.
std::string firstDifference(const uint8_t* actual, const std::vector<uint8_t>& expected, int width,
                            int bytesPerPixel = 4);

} // namespace qvtest
