// Every target size the decoders may ask for, from the narrowest the sizing rule gives to very tall: each
// conversion survives and gives what one libswscale call over the whole picture gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "conversion_reference.h"
#include "umc_av_video_core.h"
#include "umc_video_processing.h"

using namespace UMC;

namespace {

using qvtest::FramePtr;

// A picture in the buffers libavcodec's MPEG-2 decoder gives (its padding, its alignment, an HD picture's
// hidden rows), holding noise; with sameRows each plane repeats its first row, which the blend keeps as it is.
FramePtr decodedPicture(int width, int height, AVPixelFormat format, bool sameRows, std::mt19937& random)
{
    qvtest::EncodeOptions options;
    options.codecId = AV_CODEC_ID_MPEG2VIDEO;
    options.width = width;
    options.height = height;
    options.pictures = 1;
    options.bFrames = 0;
    options.gop = 1;
    options.pixelFormat = format;
    const std::vector<qvtest::Packet> packets = qvtest::encodeVideo(options);
    FramePtr frame;
    {
        AvVideoCore core;
        AvVideoCoreParams params;
        params.codecId = AV_CODEC_ID_MPEG2VIDEO;
        EXPECT_EQ(UMC_OK, core.Open(params));
        for (const qvtest::Packet& packet : packets)
            EXPECT_EQ(UMC_OK, core.SendPacket(packet.data(), packet.size()));
        EXPECT_EQ(UMC_OK, core.SendEndOfStream());
        EXPECT_EQ(UMC_OK, core.ReceiveFrame());
        frame.reset(av_frame_clone(core.Frame()));
    }
    if (!frame)
        return frame;
    // The decoder is gone: the buffers are this frame's alone, and stay where the decoder put them.
    const uint8_t* before = frame->data[0];
    EXPECT_EQ(0, av_frame_make_writable(frame.get()));
    EXPECT_EQ(before, frame->data[0]);
    qvtest::fillNoise(frame.get(), sameRows, random);
    return frame;
}

// A full-range picture as the H.264 decoder gives one: the yuvj format, marked full range.
void markFullRange(AVFrame* frame)
{
    frame->format = frame->format == AV_PIX_FMT_YUV420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUVJ422P;
    frame->color_range = AVCOL_RANGE_JPEG;
}

// Converts with bicubic interpolation.
const Ipp32s ANY_OTHER_INTERPOLATION = 3;

// The sizing rule gives multiples of 4 from 4 on. libswscale's band input failed at steep horizontal
// downscales, below 16 columns, once a picture took more than one band; its stores ran into the next plane
// of a YUV420 picture below 16 columns.
std::vector<std::pair<int, int>> targetsFor(const AVFrame* frame)
{
    std::vector<std::pair<int, int>> targets = {{frame->width, frame->height}, {640, 360}};
    for (int w : {4, 8, 12, 16})
        for (int h : {4, 16, 1000, 3000, 6000})
            targets.emplace_back(w, h);
    return targets;
}

// Every target in both outputs, one chain per interpolation as a decoder that initialises again with a new one.
void convertToEveryTarget(const AVFrame* frame, DeinterlacingMethod deinterlacing, const std::string& picture)
{
    for (Ipp32s interpolation : {Ipp32s(IPPI_INTER_NN), Ipp32s(IPPI_INTER_LINEAR), ANY_OTHER_INTERPOLATION}) {
        VideoProcessing processing;
        VideoProcessingParams params;
        params.m_DeinterlacingMethod = deinterlacing;
        params.InterpolationMethod = interpolation;
        ASSERT_EQ(UMC_OK, processing.SetParams(&params));
        for (const auto& target : targetsFor(frame))
            for (ColorFormat output : {RGB32, YUV420}) {
                SCOPED_TRACE(picture + " to " + std::to_string(target.first) + "x" + std::to_string(target.second) +
                             (output == RGB32 ? " RGB32" : " YUV420") + ", interpolation " +
                             std::to_string(interpolation));
                VideoData out;
                ASSERT_EQ(UMC_OK, out.SetAlignment(1));
                ASSERT_EQ(UMC_OK, out.Init(target.first, target.second, output));
                ASSERT_EQ(UMC_OK, out.Alloc());
                ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame, &out));
                const std::vector<uint8_t> expected =
                    qvtest::libswscaleOwn(frame, target.first, target.second, output, qvtest::swsFlagsOf(interpolation));
                ASSERT_EQ("", qvtest::firstDifference(qvtest::packed(out).data(), expected, target.first,
                                                      output == RGB32 ? 4 : 1));
            }
    }
}

} // namespace

TEST(VideoProcessingTargets, NarrowAndTallTargetsSurviveAndMatchOneWholePictureCall)
{
    std::mt19937 random(3000);
    for (const auto& size : {std::make_pair(720, 576), std::make_pair(1920, 1080), std::make_pair(176, 144)})
        for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P})
            for (bool fullRange : {false, true})
                for (DeinterlacingMethod deinterlacing : {NO_DEINTERLACING, DEINTERLACING_BLEND}) {
                    const std::string picture = std::to_string(size.first) + "x" + std::to_string(size.second) + " " +
                                                av_get_pix_fmt_name(format) + (fullRange ? " full range" : "") +
                                                (deinterlacing == DEINTERLACING_BLEND ? " blended" : "");
                    FramePtr frame = decodedPicture(size.first, size.second, format,
                                                    deinterlacing == DEINTERLACING_BLEND, random);
                    ASSERT_TRUE(frame) << picture;
                    if (fullRange)
                        markFullRange(frame.get());
                    convertToEveryTarget(frame.get(), deinterlacing, picture);
                    if (HasFatalFailure())
                        return;
                }
}
