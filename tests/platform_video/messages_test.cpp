// Where the codec libraries' own lines go: to the store of the decoder whose context wrote them, or nowhere.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "umc_av_video_core.h"
#include "umc_video_data.h"
#include "umc_video_processing.h"
#include "video_media.h"
#include "vm_messages.h"

using namespace UMC;
using qvtest::Packet;

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFree {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

// 1280x720 H.264 in which every picture after the first has a stretch of its data overwritten.
std::vector<Packet> h264At720p(bool damaged)
{
    qvtest::EncodeOptions options;
    options.codecId = AV_CODEC_ID_H264;
    options.width = 1280;
    options.height = 720;
    options.pictures = 10;
    options.bFrames = 0;
    std::vector<Packet> packets = qvtest::encodeVideo(options);
    for (size_t i = 1; damaged && i < packets.size(); ++i)
        for (size_t k = packets[i].size() / 2; k < packets[i].size() / 2 + 24 && k < packets[i].size(); ++k)
            packets[i][k] = static_cast<uint8_t>(0x5A ^ k);
    return packets;
}

void decode(AvVideoCore& core, const Packet& packet)
{
    core.SendPacket(packet.data(), packet.size());
    while (core.ReceiveFrame() == UMC_OK) {
    }
}

void drain(AvVideoCore& core)
{
    core.SendEndOfStream();
    while (core.ReceiveFrame() == UMC_OK) {
    }
    core.Close(); // joins the decoder's threads: nothing more to come
}

// Libraries' lines that do not begin with their library's name, or do not end as expected.
std::vector<std::string> unlike(const std::vector<std::string>& lines, const std::string& library,
                                const std::string& ending = "")
{
    std::vector<std::string> odd;
    for (const std::string& line : lines)
        if (line.rfind(library, 0) != 0 || line.size() < ending.size() ||
            line.compare(line.size() - ending.size(), ending.size(), ending) != 0)
            odd.push_back(line);
    return odd;
}

} // namespace

// From 960 wide the H.264 decoder works in frame threads, each with its own copy of the codec context.
TEST(PlatformMessages, FrameThreadLinesReachTheirDecoderAndNoOther)
{
    const std::vector<Packet> damaged = h264At720p(true);
    const std::vector<Packet> clean = h264At720p(false);
    auto brokenLines = std::make_shared<MessageStore>();
    auto soundLines = std::make_shared<MessageStore>();
    AvVideoCore broken, sound;
    AvVideoCoreParams params;
    params.codecId = AV_CODEC_ID_H264;
    params.numThreads = 2;
    params.messages = brokenLines;
    ASSERT_EQ(UMC_OK, broken.Open(params));
    params.messages = soundLines;
    ASSERT_EQ(UMC_OK, sound.Open(params));
    for (size_t i = 0; i < damaged.size(); ++i) {
        decode(broken, damaged[i]);
        decode(sound, clean[i]);
    }
    drain(broken);
    drain(sound);

    const std::vector<std::string> lines = brokenLines->Take();
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(std::vector<std::string>(), unlike(lines, "libavcodec: [h264 @ "));
    EXPECT_EQ(std::vector<std::string>(), soundLines->Take());
    EXPECT_EQ(std::vector<std::string>(), brokenLines->Take()) << "taking empties the store";
}

// A line's context names its decoder, or the line belongs to the platform call running on its thread; a
// codec context that names no live decoder never falls back to that call.
TEST(PlatformMessages, EachContextReachesItsOwnerOrNoOne)
{
    auto named = std::make_shared<MessageStore>();
    auto scoped = std::make_shared<MessageStore>();
    void* goneKey = nullptr;
    {
        MessageStore gone;
        goneKey = gone.Key();
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> namingContext(avcodec_alloc_context3(nullptr));
    std::unique_ptr<AVCodecContext, CodecContextFree> strayContext(avcodec_alloc_context3(nullptr));
    std::unique_ptr<AVCodecContext, CodecContextFree> goneContext(avcodec_alloc_context3(nullptr));
    std::unique_ptr<SwsContext, SwsFree> scaler(sws_alloc_context());
    std::unique_ptr<SwrContext, SwrFree> resampler(swr_alloc());
    ASSERT_TRUE(namingContext && strayContext && goneContext && scaler && resampler);
    namingContext->opaque = named->Key();
    int unrelated = 0;
    strayContext->opaque = &unrelated;
    goneContext->opaque = goneKey;

    enum Owner { NAMED, SCOPED, NO_ONE };
    const struct {
        const char* name;
        void* context;
        bool inScope;
        Owner owner;
        const char* library;
    } cases[] = {
        {"codec context naming a store", namingContext.get(), false, NAMED, "libavcodec: "},
        {"codec context naming a store, in another's call", namingContext.get(), true, NAMED, "libavcodec: "},
        {"codec context naming no store", strayContext.get(), true, NO_ONE, ""},
        {"codec context naming a store that is gone", goneContext.get(), true, NO_ONE, ""},
        {"scaler in a call", scaler.get(), true, SCOPED, "libswscale: "},
        {"scaler outside any call", scaler.get(), false, NO_ONE, ""},
        {"resampler in a call", resampler.get(), true, SCOPED, "libswresample: "},
        {"resampler outside any call", resampler.get(), false, NO_ONE, ""},
        {"no context in a call", nullptr, true, SCOPED, "libavcodec: "},
        {"no context outside any call", nullptr, false, NO_ONE, ""},
    };
    for (const auto& c : cases) {
        {
            std::optional<MessageScope> scope;
            if (c.inScope)
                scope.emplace(scoped.get());
            av_log(c.context, AV_LOG_ERROR, "%s\n", c.name);
        }
        const std::vector<std::string> toNamed = named->Take();
        const std::vector<std::string> toScoped = scoped->Take();
        EXPECT_EQ(c.owner == NAMED ? 1u : 0u, toNamed.size()) << c.name;
        EXPECT_EQ(c.owner == SCOPED ? 1u : 0u, toScoped.size()) << c.name;
        const std::vector<std::string>& kept = c.owner == NAMED ? toNamed : toScoped;
        EXPECT_EQ(std::vector<std::string>(), unlike(kept, c.library, c.name)) << c.name;
    }
}

// A message may come in pieces; one longer than a line can hold is cut, and the next begins afresh.
TEST(PlatformMessages, PiecesMakeOneLineAndAnOverlongLineEndsWhereItShould)
{
    auto store = std::make_shared<MessageStore>();
    MessageScope scope(store.get());
    av_log(nullptr, AV_LOG_ERROR, "first half, ");
    av_log(nullptr, AV_LOG_ERROR, "second half\n");
    av_log(nullptr, AV_LOG_ERROR, "%s\n", std::string(5000, 'x').c_str());
    av_log(nullptr, AV_LOG_ERROR, "after the long one\n");
    const std::vector<std::string> lines = store->Take();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("libavcodec: first half, second half", lines[0]);
    EXPECT_EQ(0u, lines[1].find("libavcodec: xxx"));
    EXPECT_LT(lines[1].size(), 5000u);
    EXPECT_EQ("libavcodec: after the long one", lines[2]);
}

// The scaler's complaint goes to the decoder whose post-processing it is, not to whatever call surrounds it.
TEST(PlatformMessages, ScalerLinesGoToTheirOwner)
{
    std::unique_ptr<AVFrame, qvtest::FrameDeleter> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_VDPAU; // no scaler takes it
    frame->width = 64;
    frame->height = 48;
    std::vector<Ipp8u> plane(64 * 48);
    frame->data[0] = plane.data();
    frame->linesize[0] = 64;
    VideoData picture;
    ASSERT_EQ(UMC_OK, picture.Init(64, 48, RGB32));
    ASSERT_EQ(UMC_OK, picture.Alloc());

    auto owner = std::make_shared<MessageStore>();
    auto surrounding = std::make_shared<MessageStore>();
    VideoProcessing owned, unowned;
    owned.SetMessages(owner);
    MessageScope scope(surrounding.get());
    EXPECT_NE(UMC_OK, owned.ProcessFrame(frame.get(), &picture));
    EXPECT_NE(UMC_OK, unowned.ProcessFrame(frame.get(), &picture));

    const std::vector<std::string> lines = owner->Take();
    EXPECT_EQ(1u, lines.size());
    EXPECT_EQ(std::vector<std::string>(), unlike(lines, "libswscale: [swscaler @ ", "not supported as input pixel format"));
    EXPECT_EQ(std::vector<std::string>(), surrounding->Take());
}
