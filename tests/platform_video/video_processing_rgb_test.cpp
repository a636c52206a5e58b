// RGB32 at the source's own size: every column of every row, whatever the width.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "umc_video_processing.h"
#include "video_media.h"

using namespace UMC;

namespace {

using qvtest::FramePtr;

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Noise in every sample; with sameRows each plane repeats its first row, which the blend leaves as it is.
FramePtr noiseFrame(AVPixelFormat format, int width, int height, bool sameRows, std::mt19937& random)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(0, av_frame_get_buffer(frame.get(), 64));
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 3; ++p) {
        const int rows = p ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y) {
            Ipp8u* row = frame->data[p] + y * frame->linesize[p];
            for (int x = 0; x < frame->linesize[p]; ++x)
                row[x] = y > 0 && sameRows ? frame->data[p][x] : static_cast<Ipp8u>(random());
        }
    }
    return frame;
}

// libswscale's own conversion into rows with room to spare, as FFmpeg converts for itself; fourth bytes 0.
std::vector<Ipp8u> reference(const AVFrame* in, int flags)
{
    const int pitch = 4 * in->width + 128;
    std::vector<Ipp8u> padded(static_cast<size_t>(pitch) * in->height + 256);
    std::unique_ptr<SwsContext, SwsDeleter> ctx(sws_getContext(in->width, in->height, AVPixelFormat(in->format),
                                                                in->width, in->height, AV_PIX_FMT_BGR0, flags,
                                                                nullptr, nullptr, nullptr));
    Ipp8u* dst[4] = {padded.data()};
    int pitches[4] = {pitch};
    EXPECT_EQ(in->height, sws_scale(ctx.get(), in->data, in->linesize, 0, in->height, dst, pitches));
    std::vector<Ipp8u> rows(4 * static_cast<size_t>(in->width) * in->height);
    for (int y = 0; y < in->height; ++y)
        std::memcpy(&rows[4 * static_cast<size_t>(y) * in->width], &padded[static_cast<size_t>(y) * pitch],
                    4 * static_cast<size_t>(in->width));
    for (size_t i = 3; i < rows.size(); i += 4)
        rows[i] = 0;
    return rows;
}

// The first pixel (column, row) that differs, or "" when none does.
std::string firstDifference(const Ipp8u* actual, const std::vector<Ipp8u>& expected, int width)
{
    for (size_t i = 0; i < expected.size(); i += 4)
        if (std::memcmp(actual + i, &expected[i], 4) != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "column %zu row %zu: %02x%02x%02x%02x, expected %02x%02x%02x%02x",
                          i / 4 % width, i / 4 / width, actual[i], actual[i + 1], actual[i + 2], actual[i + 3],
                          expected[i], expected[i + 1], expected[i + 2], expected[i + 3]);
            return text;
        }
    return "";
}

// Every width over a period of 16 and more, wider ones, and 1366 again after 1920.
const int SWEEP_WIDTHS[] = {280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296,
                            297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 310, 326, 838, 854, 1366, 1920, 1366};

} // namespace

TEST(VideoProcessingRgb, EveryColumnOfEveryWidthIsLibswscalesOwn)
{
    struct Case {
        AVPixelFormat source;
        DeinterlacingMethod deinterlacing;
        int height;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, NO_DEINTERLACING, 6},
        {AV_PIX_FMT_YUV420P, NO_DEINTERLACING, 2},
        {AV_PIX_FMT_YUV422P, NO_DEINTERLACING, 4},
        // The blended planes have rows without padding.
        {AV_PIX_FMT_YUV420P, DEINTERLACING_BLEND, 6},
    };
    std::mt19937 random(1366);
    for (const Case& c : cases) {
        // One processing object for the whole sweep: the width changes from call to call as in a decoder's life.
        VideoProcessing processing;
        VideoProcessingParams params;
        params.m_DeinterlacingMethod = c.deinterlacing;
        params.InterpolationMethod = IPPI_INTER_NN;
        ASSERT_EQ(UMC_OK, processing.SetParams(&params));
        for (int width : SWEEP_WIDTHS) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.source)) + " " + std::to_string(width) + "x" +
                         std::to_string(c.height) + (c.deinterlacing == DEINTERLACING_BLEND ? " blended" : ""));
            FramePtr frame = noiseFrame(c.source, width, c.height, c.deinterlacing == DEINTERLACING_BLEND, random);
            VideoData out;
            ASSERT_EQ(UMC_OK, out.SetAlignment(1));
            ASSERT_EQ(UMC_OK, out.Init(width, c.height, RGB32));
            ASSERT_EQ(UMC_OK, out.Alloc());
            ASSERT_EQ(4u * width, out.GetPlanePitch(0));
            // No pixel written can look like this: its fourth byte is 0.
            std::memset(out.GetBufferPointer(), 0x7F, out.GetDataSize());
            ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame.get(), &out));
            EXPECT_EQ("", firstDifference(out.GetBufferPointer(), reference(frame.get(), SWS_POINT), width));
        }
    }
}
