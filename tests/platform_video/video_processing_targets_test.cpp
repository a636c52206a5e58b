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

// Every plane of a 4:2:0 or 4:2:2 picture, whole.
void paintPlanes(AVFrame* frame, int)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int p = 0; p < 3; ++p) {
        const int w = p ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
        const int h = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(p ? 128 + (x - y) / 2 : x + y);
    }
}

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
    const std::vector<qvtest::Packet> packets = qvtest::encodeVideo(options, paintPlanes);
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
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 3; ++p) {
        const int rows = p ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p];
            for (int x = 0; x < frame->linesize[p]; ++x)
                row[x] = y > 0 && sameRows ? frame->data[p][x] : static_cast<uint8_t>(random());
        }
    }
    return frame;
}

// A full-range picture as the H.264 decoder gives one: the yuvj format, marked full range.
void markFullRange(AVFrame* frame)
{
    frame->format = frame->format == AV_PIX_FMT_YUV420P ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUVJ422P;
    frame->color_range = AVCOL_RANGE_JPEG;
}

int swsFlagsOf(Ipp32s interpolation)
{
    return interpolation == IPPI_INTER_NN ? SWS_POINT : interpolation == IPPI_INTER_LINEAR ? SWS_BILINEAR : SWS_BICUBIC;
}

} // namespace

TEST(VideoProcessingTargets, NarrowAndTallTargetsSurviveAndMatchOneWholePictureCall)
{
    struct Source {
        int width, height;
    } sources[] = {{720, 576}, {1920, 1080}, {176, 144}};
    // The sizing rule gives multiples of 4 from 4 on; libswscale's band input failed at steep horizontal
    // downscales, below 16 columns, and only once a picture took more than one band.
    const int widths[] = {4, 8, 12, 16};
    const int heights[] = {4, 16, 1000, 3000, 6000};
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P};
    const Ipp32s interpolations[] = {IPPI_INTER_NN, IPPI_INTER_LINEAR, 3};
    std::mt19937 random(3000);
    for (const Source& source : sources)
        for (AVPixelFormat format : formats)
            for (bool fullRange : {false, true})
                for (DeinterlacingMethod deinterlacing : {NO_DEINTERLACING, DEINTERLACING_BLEND}) {
                    const std::string picture = std::to_string(source.width) + "x" + std::to_string(source.height) +
                                                " " + av_get_pix_fmt_name(format) + (fullRange ? " full range" : "") +
                                                (deinterlacing == DEINTERLACING_BLEND ? " blended" : "");
                    FramePtr frame = decodedPicture(source.width, source.height, format,
                                                    deinterlacing == DEINTERLACING_BLEND, random);
                    ASSERT_TRUE(frame) << picture;
                    if (fullRange)
                        markFullRange(frame.get());
                    std::vector<std::pair<int, int>> targets = {{source.width, source.height}, {640, 360}};
                    for (int w : widths)
                        for (int h : heights)
                            targets.emplace_back(w, h);
                    for (Ipp32s interpolation : interpolations) {
                        // One chain for every target, as a decoder that initialises again with a new one.
                        VideoProcessing processing;
                        VideoProcessingParams params;
                        params.m_DeinterlacingMethod = deinterlacing;
                        params.InterpolationMethod = interpolation;
                        ASSERT_EQ(UMC_OK, processing.SetParams(&params));
                        for (const auto& target : targets)
                            for (ColorFormat output : {RGB32, YUV420}) {
                                SCOPED_TRACE(picture + " to " + std::to_string(target.first) + "x" +
                                             std::to_string(target.second) + (output == RGB32 ? " RGB32" : " YUV420") +
                                             ", interpolation " + std::to_string(interpolation));
                                VideoData out;
                                ASSERT_EQ(UMC_OK, out.SetAlignment(1));
                                ASSERT_EQ(UMC_OK, out.Init(target.first, target.second, output));
                                ASSERT_EQ(UMC_OK, out.Alloc());
                                ASSERT_EQ(UMC_OK, processing.ProcessFrame(frame.get(), &out));
                                const std::vector<uint8_t> expected = qvtest::libswscaleOwn(
                                    frame.get(), target.first, target.second, output, swsFlagsOf(interpolation));
                                ASSERT_EQ("", qvtest::firstDifference(qvtest::packed(out).data(), expected,
                                                                      target.first, output == RGB32 ? 4 : 1));
                            }
                    }
                }
}
