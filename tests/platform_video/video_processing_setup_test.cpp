// The conversion is set up once per stream, and again only when what it depends on changes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "conversion_reference.h"
#include "umc_av_video_core.h"
#include "umc_video_processing.h"
#include "vm_messages.h"

using namespace UMC;

namespace {

using qvtest::FramePtr;

// While one is alive, every allocation of the codec libraries fails.
struct NoLibraryAllocations {
    // An allocation cap of 0 makes every av_malloc fail. The destructor raises the cap to INT_MAX
    // again.
    NoLibraryAllocations() { av_max_alloc(0); }
    ~NoLibraryAllocations() { av_max_alloc(INT_MAX); }
};

void setInterpolation(VideoProcessing& processing, Ipp32s interpolation)
{
    VideoProcessingParams params;
    params.InterpolationMethod = interpolation;
    // The parameters carry only the interpolation method. Every other field keeps its
    // VideoProcessingParams default.
    ASSERT_EQ(UMC_OK, processing.SetParams(&params));
}

// A picture with a pixel written nowhere by a conversion in every byte: RGB32's fourth byte is 0.
void allocate(VideoData& picture, int width, int height, ColorFormat format, Ipp32s alignment = 1)
{
    ASSERT_EQ(UMC_OK, picture.SetAlignment(alignment));
    ASSERT_EQ(UMC_OK, picture.Init(width, height, format));
    ASSERT_EQ(UMC_OK, picture.Alloc());
    // Every byte of the data size is filled, row padding included at larger alignments, so a byte
    // the conversion leaves untouched stays 0x7F.
    std::memset(picture.GetBufferPointer(), 0x7F, picture.GetDataSize());
}

std::string joined(const std::vector<std::string>& lines)
{
    // Lines are joined without separators, for failure messages and for the substring search
    // below.
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

} // namespace

TEST(VideoProcessingSetup, AFullRangeStreamConvertsAsBeforeWithoutLibswscaleLines)
{
    qvtest::EncodeOptions options;
    options.codecId = AV_CODEC_ID_H264;
    options.width = 286; // RGB32 rows of its own size end in columns libswscale leaves unwritten
    options.height = 160;
    options.pictures = 12;
    // The stream is coded as yuvj420p, so the decoder hands out full-range frames.
    options.pixelFormat = AV_PIX_FMT_YUVJ420P;
    options.options = "preset=ultrafast:x264-params=log=-1";
    const std::vector<qvtest::Packet> packets = qvtest::encodeVideo(options);

    struct Output {
        ColorFormat format;
        int width, height;
        Ipp32s interpolation;
    } outputs[] = {{RGB32, 286, 160, IPPI_INTER_NN}, {YUV420, 286, 160, IPPI_INTER_NN},
                   {RGB32, 640, 360, IPPI_INTER_LINEAR}, {YUV420, 200, 112, IPPI_INTER_LINEAR},
                   {RGB32, 160, 90, IPPI_INTER_NN}};
    // Each output has its own chain, so each chain keeps one setup across all twelve pictures.
    VideoProcessing chains[sizeof outputs / sizeof outputs[0]]; // one per stream and target
    // Where the chains' scaler lines go.
    const auto scalerLines = std::make_shared<MessageStore>();
    for (size_t o = 0; o < sizeof outputs / sizeof outputs[0]; ++o) {
        setInterpolation(chains[o], outputs[o].interpolation);
        // All chains write to one store, so their lines are counted together below.
        chains[o].SetMessages(scalerLines);
    }

    AvVideoCore core;
    AvVideoCoreParams params;
    params.codecId = AV_CODEC_ID_H264;
    ASSERT_EQ(UMC_OK, core.Open(params));
    int pictures = 0;
    auto convertReady = [&] {
        while (core.ReceiveFrame() == UMC_OK) {
            const AVFrame* frame = core.Frame();
            // What the H.264 decoder makes of a full-range stream.
            ASSERT_EQ(AV_PIX_FMT_YUVJ420P, frame->format);
            ASSERT_EQ(AVCOL_RANGE_JPEG, frame->color_range);
            for (size_t o = 0; o < sizeof outputs / sizeof outputs[0]; ++o) {
                const Output& out = outputs[o];
                SCOPED_TRACE("picture " + std::to_string(pictures) + (out.format == RGB32 ? " RGB32 " : " YUV420 ") +
                             std::to_string(out.width) + "x" + std::to_string(out.height));
                VideoData picture;
                allocate(picture, out.width, out.height, out.format);
                ASSERT_EQ(UMC_OK, chains[o].ProcessFrame(frame, &picture));
                // As FFmpeg converts the yuvj format it is given.
                const std::vector<Ipp8u> before =
                    qvtest::libswscaleOwn(frame, out.width, out.height, out.format, qvtest::swsFlagsOf(out.interpolation));
                // packed strips any row padding before the byte-for-byte comparison.
                ASSERT_EQ("", qvtest::firstDifference(qvtest::packed(picture).data(), before, out.width,
                                                      out.format == RGB32 ? 4 : 1));
            }
            ++pictures;
        }
    };
    for (const qvtest::Packet& packet : packets) {
        ASSERT_EQ(UMC_OK, core.SendPacket(packet.data(), packet.size()));
        convertReady();
    }
    ASSERT_EQ(UMC_OK, core.SendEndOfStream());
    // Pictures the decoder still holds are received after end of stream.
    convertReady();

    // Every coded picture must have come out and been checked against every output.
    EXPECT_EQ(options.pictures, pictures);
    const std::vector<std::string> lines = scalerLines->Take();
    // Across all chains and pictures, at most one scaler line is allowed, and none may mention
    // "deprecated".
    EXPECT_LE(lines.size(), 1u) << joined(lines);
    EXPECT_EQ(std::string::npos, joined(lines).find("deprecated")) << joined(lines);
}

TEST(VideoProcessingSetup, AReusedConversionGivesWhatAFreshOneGives)
{
    struct Step {
        const char* name;
        AVPixelFormat source;
        AVColorRange range;
        int sourceWidth, sourceHeight, width, height;
        ColorFormat format;
        Ipp32s alignment, interpolation;
    } steps[] = {
        {"rows with room for every step", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 286, 160, 286, 160, RGB32, 64, IPPI_INTER_NN},
        {"rows without padding", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 286, 160, 286, 160, RGB32, 1, IPPI_INTER_NN},
        {"full range, told by the frame", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 286, 160, 286, 160, RGB32, 1, IPPI_INTER_NN},
        {"full range, told by the format", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, 286, 160, 286, 160, RGB32, 1, IPPI_INTER_NN},
        {"limited range again", AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, 286, 160, 286, 160, RGB32, 1, IPPI_INTER_NN},
        {"scaled", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 286, 160, 640, 360, RGB32, 1, IPPI_INTER_NN},
        {"scaled, linear", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 286, 160, 640, 360, RGB32, 1, IPPI_INTER_LINEAR},
        {"another source size", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 358, 200, 640, 360, RGB32, 1, IPPI_INTER_LINEAR},
        {"another source format", AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG, 358, 200, 640, 360, RGB32, 1, IPPI_INTER_LINEAR},
        {"YUV420", AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG, 358, 200, 640, 360, YUV420, 1, IPPI_INTER_LINEAR},
        {"YUV420, full range", AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_JPEG, 358, 200, 640, 360, YUV420, 1, IPPI_INTER_LINEAR},
        {"back to the first size", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 286, 160, 286, 160, RGB32, 1, IPPI_INTER_NN},
    };
    std::mt19937 random(286);
    // One object runs through every step, and each step changes one thing it depends on.
    VideoProcessing reused;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        setInterpolation(reused, step.interpolation);
        // The first picture of a setup, then one that must find everything ready.
        for (int picture = 0; picture < 2; ++picture) {
            SCOPED_TRACE(picture == 0 ? "first picture" : "second picture");
            FramePtr frame = qvtest::noiseFrame(step.source, step.sourceWidth, step.sourceHeight, false, random);
            frame->color_range = step.range;
            VideoData fromFresh, fromReused;
            allocate(fromFresh, step.width, step.height, step.format, step.alignment);
            allocate(fromReused, step.width, step.height, step.format, step.alignment);
            VideoProcessing fresh;
            setInterpolation(fresh, step.interpolation);
            // The fresh object converts before any cap is set, so it may allocate freely.
            ASSERT_EQ(UMC_OK, fresh.ProcessFrame(frame.get(), &fromFresh));
            if (picture == 0) {
                ASSERT_EQ(UMC_OK, reused.ProcessFrame(frame.get(), &fromReused));
            } else {
                // The second picture of a step is converted while every library allocation fails,
                // so the reused object must succeed with what it set up for the first picture.
                NoLibraryAllocations none;
                ASSERT_EQ(UMC_OK, reused.ProcessFrame(frame.get(), &fromReused));
            }
            // Both pictures are packed, so the check compares only visible bytes at any alignment.
            ASSERT_EQ("", qvtest::firstDifference(qvtest::packed(fromReused).data(), qvtest::packed(fromFresh),
                                                  step.width, step.format == RGB32 ? 4 : 1));
        }
    }
}
