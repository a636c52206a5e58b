/*
 * Builds the references the video processing tests compare against: noise-filled source frames,
 * the bytes a newly made libswscale context produces from them, and a UMC::VideoData's planes with
 * their row padding removed. noiseFrame allocates a frame and passes it to fillNoise.
 * libswscaleOwn converts into padded planes of its own and then keeps only each row's visible
 * bytes, the same way packed does for a picture, so that the two byte vectors line up.
 * firstDifference walks such a pair pixel by pixel and reports where they first differ.
 */
#include "conversion_reference.h"

#include "umc_video_processing.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qvtest {

namespace {

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

} // namespace

void fillNoise(AVFrame* frame, bool sameRows, std::mt19937& random)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int p = 0; p < 3; ++p) {
        // Plane 0 has the frame's full height, and planes 1 and 2 have the height shifted right by
        // log2_chroma_h, rounded up; for 4:2:0 at height 3 that gives 2 chroma rows. Only three
        // planes are visited.
        const int rows = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p];
            // The loop runs to linesize rather than to the width, so padding bytes get noise too.
            // With sameRows, each later row copies row 0 of its plane byte by byte.
            for (int x = 0; x < frame->linesize[p]; ++x)
                row[x] = y > 0 && sameRows ? frame->data[p][x] : static_cast<uint8_t>(random());
        }
    }
}

FramePtr noiseFrame(AVPixelFormat format, int width, int height, bool sameRows, std::mt19937& random)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // 64 is the buffer alignment that av_frame_get_buffer is given.
    EXPECT_EQ(0, av_frame_get_buffer(frame.get(), 64));
    fillNoise(frame.get(), sameRows, random);
    return frame;
}

int swsFlagsOf(Ipp32s interpolation)
{
    // Nearest neighbour maps to SWS_POINT and linear to SWS_BILINEAR; every other value maps to
    // SWS_BICUBIC.
    return interpolation == UMC::IPPI_INTER_NN ? SWS_POINT
           : interpolation == UMC::IPPI_INTER_LINEAR ? SWS_BILINEAR
                                                     : SWS_BICUBIC;
}

std::vector<uint8_t> libswscaleOwn(const AVFrame* in, int width, int height, UMC::ColorFormat format, int flags)
{
    // An RGB32 target is converted as BGR0, and any other format is converted to YUV420P.
    const bool rgb = format == UMC::RGB32;
    std::unique_ptr<SwsContext, SwsDeleter> ctx(sws_getContext(in->width, in->height, AVPixelFormat(in->format),
                                                                width, height,
                                                                rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P, flags,
                                                                nullptr, nullptr, nullptr));
    EXPECT_NE(nullptr, ctx);
    if (!ctx)
        return {};
    // Chroma sizes round up, so width 5 gives 3 chroma columns and height 3 gives 2 chroma rows.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // An RGB row counts bytes rather than pixels: width 286 gives 1144.
    const int widths[3] = {rgb ? 4 * width : width, chromaWidth, chromaWidth};
    const int heights[3] = {height, chromaHeight, chromaHeight};
    const int planes = rgb ? 1 : 3;
    uint8_t* dst[4] = {};
    int pitches[4] = {};
    std::vector<uint8_t> padded[3];
    for (int p = 0; p < planes; ++p) {
        // Each row gets 128 bytes beyond its visible width and each plane gets 256 bytes after its
        // last row, so libswscale has room to spare past what is compared.
        pitches[p] = widths[p] + 128;
        padded[p].resize(static_cast<size_t>(pitches[p]) * heights[p] + 256);
        dst[p] = padded[p].data();
    }
    // sws_scale returns the number of output rows it wrote, which must equal the target height.
    EXPECT_EQ(height, sws_scale(ctx.get(), in->data, in->linesize, 0, in->height, dst, pitches));
    std::vector<uint8_t> rows;
    // Only widths[p] bytes of each row are copied, which drops the 128 padding bytes and lays the
    // planes back to back.
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < heights[p]; ++y)
            rows.insert(rows.end(), dst[p] + static_cast<size_t>(y) * pitches[p],
                        dst[p] + static_cast<size_t>(y) * pitches[p] + widths[p]);
    // Every fourth byte of the BGR0 output is forced to 0, so the reference never depends on what
    // libswscale leaves there.
    if (rgb)
        for (size_t i = 3; i < rows.size(); i += 4)
            rows[i] = 0;
    return rows;
}

std::vector<uint8_t> packed(const UMC::VideoData& picture)
{
    // RGB32 has one plane of 4 bytes per pixel. Any other format is taken as 1 byte per sample,
    // per plane.
    const int bytesPerPixel = picture.GetColorFormat() == UMC::RGB32 ? 4 : 1;
    std::vector<uint8_t> rows;
    for (Ipp32s p = 0; p < picture.GetNumPlanes(); ++p)
        for (Ipp32s y = 0; y < picture.GetPlaneHeight(p); ++y) {
            const uint8_t* row = picture.GetPlanePointer(p) + static_cast<size_t>(y) * picture.GetPlanePitch(p);
            rows.insert(rows.end(), row, row + static_cast<size_t>(bytesPerPixel) * picture.GetPlaneWidth(p));
        }
    return rows;
}

std::string firstDifference(const uint8_t* actual, const std::vector<uint8_t>& expected, int width,
                            int bytesPerPixel)
{
    const size_t step = static_cast<size_t>(bytesPerPixel);
    // The walk advances one whole pixel at a time, and a trailing partial pixel is never compared.
    // actual must hold at least expected.size() bytes.
    for (size_t i = 0; i + step <= expected.size(); i += step)
        if (std::memcmp(actual + i, &expected[i], step) != 0) {
            // The index is counted in pixels. With width 286 and 4 bytes per pixel, i = 4·290 is
            // pixel 290, which is column 4, row 1.
            std::string text = "column " + std::to_string(i / step % width) + " row " +
                               std::to_string(i / step / width) + ":";
            // Four bytes hold " xx" plus the terminating NUL.
            char hex[4];
            for (size_t b = 0; b < step; ++b)
                text += (std::snprintf(hex, sizeof hex, " %02x", actual[i + b]), hex);
            text += ", expected";
            for (size_t b = 0; b < step; ++b)
                text += (std::snprintf(hex, sizeof hex, " %02x", expected[i + b]), hex);
            return text;
        }
    // An empty string means that every whole pixel matched, which lets the tests compare the
    // result with "".
    return "";
}

} // namespace qvtest
