// RGB32 at the source's own size: every column of every row, whatever the width.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "conversion_reference.h"
#include "umc_video_processing.h"

using namespace UMC;

namespace {

using qvtest::FramePtr;
using qvtest::firstDifference;
using qvtest::noiseFrame;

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
            EXPECT_EQ("", firstDifference(out.GetBufferPointer(), qvtest::libswscaleOwn(frame.get(), width, c.height, RGB32, SWS_POINT), width));
        }
    }
}
