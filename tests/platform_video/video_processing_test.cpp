/*
 * Checks VideoProcessing on small hand-built yuv420p frames against values known in advance: the
 * byte order of RGB32, an exact YUV420 copy at the same size, nearest against linear scaling,
 * blend deinterlacing, a target size that changes from call to call, and refusal of bad input.
 * makeFrame builds each source with padded rows. picture prepares an output VideoData with
 * alignment 1, so the tests index its rows at exactly the picture width. chain applies the
 * deinterlacing and interpolation through SetParams before any ProcessFrame.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "umc_video_processing.h"
#include "video_media.h"

using namespace UMC;

namespace {

using qvtest::FramePtr;

// A yuv420p frame of one colour; the rows carry padding past the width.
FramePtr makeFrame(int width, int height, Ipp8u y, Ipp8u u, Ipp8u v)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // Alignment 64 makes linesize the width rounded up, so rows end in padding; the fill below
    // writes whole linesizes, so the padding carries the same colour.
    EXPECT_EQ(0, av_frame_get_buffer(frame.get(), 64));
    const Ipp8u values[3] = {y, u, v};
    for (int p = 0; p < 3; ++p) {
        // Chroma planes hold (height + 1) / 2 rows, e.g. 4 rows for a height of 7.
        const int h = p ? (height + 1) / 2 : height;
        for (int row = 0; row < h; ++row)
            std::fill_n(frame->data[p] + row * frame->linesize[p], frame->linesize[p], values[p]);
    }
    return frame;
}

Ipp8u lumaAt(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }
void setLuma(AVFrame* f, int x, int y, Ipp8u value) { f->data[0][y * f->linesize[0] + x] = value; }

// SetAlignment(1) must come before Init, so plane rows are exactly the width apart and plane p can
// be read at y * w + x.
VideoData& picture(VideoData& data, int width, int height, ColorFormat format)
{
    EXPECT_EQ(UMC_OK, data.SetAlignment(1));
    EXPECT_EQ(UMC_OK, data.Init(width, height, format));
    EXPECT_EQ(UMC_OK, data.Alloc());
    return data;
}

VideoProcessing& chain(VideoProcessing& processing, DeinterlacingMethod deinterlacing, Ipp32s interpolation)
{
    VideoProcessingParams params;
    params.m_DeinterlacingMethod = deinterlacing;
    params.InterpolationMethod = interpolation;
    EXPECT_EQ(UMC_OK, processing.SetParams(&params));
    return processing;
}

} // namespace

TEST(VideoProcessing, Rgb32IsBlueGreenRedZero)
{
    struct Case {
        Ipp8u y, u, v;
        int b, g, r;
    } cases[] = {{81, 90, 240, 0, 0, 255}, {145, 54, 34, 0, 255, 0}, {41, 240, 110, 255, 0, 0}, {16, 128, 128, 0, 0, 0}};
    VideoProcessing processing;
    chain(processing, NO_DEINTERLACING, IPPI_INTER_NN);
    for (const Case& c : cases) {
        FramePtr frame = makeFrame(8, 6, c.y, c.u, c.v);
        VideoData out;
        picture(out, 8, 6, RGB32);
        ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame.get(), &out));
        const Ipp8u* px = out.GetBufferPointer();
        for (int i = 0; i < 8 * 6; ++i, px += 4) {
            EXPECT_NEAR(c.b, px[0], 3) << "pixel " << i;
            EXPECT_NEAR(c.g, px[1], 3) << "pixel " << i;
            EXPECT_NEAR(c.r, px[2], 3) << "pixel " << i;
            // The fourth byte of each pixel must be exactly zero, not merely near it.
            ASSERT_EQ(0, px[3]) << "pixel " << i;
        }
    }
}

TEST(VideoProcessing, Yuv420AtTheSameSizeIsAnExactCopy)
{
    FramePtr frame = makeFrame(10, 7, 0, 0, 0);
    std::srand(7);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < frame->linesize[p] * (p ? 4 : 7); ++i)
            frame->data[p][i] = static_cast<Ipp8u>(std::rand());
    VideoProcessing processing;
    VideoData out;
    picture(out, 10, 7, YUV420);
    ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame.get(), &out));
    for (int p = 0; p < 3; ++p) {
        // The chroma of a 10x7 picture is 5x4.
        const int w = p ? 5 : 10, h = p ? 4 : 7;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(frame->data[p][y * frame->linesize[p] + x], out.GetPlanePointer(p)[y * w + x])
                    << "plane " << p << " at " << x << "," << y;
    }
}

TEST(VideoProcessing, NearestRepeatsPixelsLinearBlendsThem)
{
    FramePtr frame = makeFrame(4, 4, 0, 128, 128);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            setLuma(frame.get(), x, y, (x + y) % 2 ? 200 : 40);

    VideoProcessing nearest;
    chain(nearest, NO_DEINTERLACING, IPPI_INTER_NN);
    VideoData big;
    picture(big, 16, 16, YUV420);
    ASSERT_EQ(UMC_OK, nearest.ProcessFrame(frame.get(), &big));
    int between = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Ipp8u v = big.GetPlanePointer(0)[y * 16 + x];
            // At 4x upscaling, nearest maps output column x to source column x / 4, e.g. column 5
            // to column 1; rows map the same way.
            EXPECT_EQ(lumaAt(frame.get(), x / 4, y / 4), v) << x << "," << y;
        }

    VideoProcessing linear;
    chain(linear, NO_DEINTERLACING, IPPI_INTER_LINEAR);
    ASSERT_EQ(UMC_OK, linear.ProcessFrame(frame.get(), &big));
    for (int i = 0; i < 256; ++i) {
        const Ipp8u v = big.GetPlanePointer(0)[i];
        // Counts samples strictly between the checkerboard levels of 40 and 200; only blending
        // produces them, and more than 64 of 256 are required.
        between += v > 60 && v < 180;
    }
    EXPECT_GT(between, 64);
}

TEST(VideoProcessing, BlendAveragesEachLineWithItsNeighbours)
{
    const int w = 21, h = 8; // vector and scalar columns
    FramePtr frame = makeFrame(w, h, 0, 128, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setLuma(frame.get(), x, y, y % 2 ? 216 : 16);

    VideoProcessing woven;
    chain(woven, NO_DEINTERLACING, IPPI_INTER_LINEAR);
    VideoData out;
    picture(out, w, h, YUV420);
    ASSERT_EQ(UMC_OK, woven.ProcessFrame(frame.get(), &out));
    // Without deinterlacing the rows pass through unchanged: row 2 keeps 16 and row 3 keeps 216.
    EXPECT_EQ(16, out.GetPlanePointer(0)[2 * w]);
    EXPECT_EQ(216, out.GetPlanePointer(0)[3 * w]);

    VideoProcessing blended;
    chain(blended, DEINTERLACING_BLEND, IPPI_INTER_LINEAR);
    ASSERT_EQ(UMC_OK, blended.ProcessFrame(frame.get(), &out));
    for (int y = 0; y < h; ++y) {
        // avg(avg(above, below), line), each rounded up; the outer lines repeat themselves.
        const int expected = y == 0 ? 66 : y == h - 1 ? 166 : 116;
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(expected, out.GetPlanePointer(0)[y * w + x]) << x << "," << y;
    }
    // Flat chroma stays flat.
    EXPECT_EQ(128, out.GetPlanePointer(1)[0]);
}

TEST(VideoProcessing, FollowsThePictureSizeFromCallToCall)
{
    FramePtr frame = makeFrame(32, 16, 81, 90, 240);
    VideoProcessing processing;
    // The same VideoProcessing gets 8x4, then 64x32, then 8x4 again, so it must adapt to each new
    // target size.
    for (int size : {8, 64, 8}) {
        VideoData out;
        picture(out, size, size / 2, RGB32);
        ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame.get(), &out));
        // The last 4 bytes of the buffer are the bottom-right pixel; its red byte should be near
        // 255 for this colour.
        const Ipp8u* last = out.GetBufferPointer() + out.GetDataSize() - 4;
        EXPECT_NEAR(255, last[2], 3);
        EXPECT_EQ(0, last[3]);
    }
}

TEST(VideoProcessing, RefusesAPictureWithoutBuffer)
{
    FramePtr frame = makeFrame(8, 8, 16, 128, 128);
    VideoProcessing processing;
    VideoData none;
    // An output that was never initialised or allocated, a null frame and null params must each be
    // refused.
    EXPECT_NE(UMC_OK, processing.ProcessFrame(frame.get(), &none));
    EXPECT_NE(UMC_OK, processing.ProcessFrame(nullptr, &none));
    EXPECT_NE(UMC_OK, processing.SetParams(nullptr));
}
