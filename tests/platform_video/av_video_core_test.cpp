/*
 * Drives a decoder core that takes packets and gives AVFrame pictures, fed MPEG-2 packets from the
 * test encoder. Open takes a codec id and thread count, SendPacket is followed by ReceiveFrame
 * until it stops returning UMC_OK, and SendEndOfStream drains the rest; Flush drops held pictures
 * and Open again starts afresh. Each picture gets its own luma level, so the order pictures come
 * out can be read from their brightness.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "umc_av_video_core.h"
#include "video_media.h"

using namespace UMC;

namespace {

using qvtest::Packet;

// Luma level of picture i: the pictures differ enough to tell them apart after coding.
int levelOf(int i) { return 30 + 12 * i; }

// MPEG-2 packets in decoding order, two B-pictures between references.
std::vector<Packet> encodeMpeg2(int pictures)
{
    qvtest::EncodeOptions options;
    options.codecId = AV_CODEC_ID_MPEG2VIDEO;
    options.pictures = pictures;
    // Each picture is 64x48 luma with 32x24 chroma planes at 128; luma is the picture's level plus
    // an x % 8 ramp.
    return qvtest::encodeVideo(options, [](AVFrame* frame, int i) {
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 24 : 48); ++y)
                for (int x = 0; x < (p ? 32 : 64); ++x)
                    frame->data[p][y * frame->linesize[p] + x] = p ? 128 : static_cast<Ipp8u>(levelOf(i) + (x % 8));
    });
}

int meanLuma(const AVFrame* f)
{
    long sum = 0;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            sum += f->data[0][y * f->linesize[0] + x];
    // x % 8 averages 3.5 and integer division drops the half, so level 30 measures 33 and gives
    // back 30.
    return static_cast<int>(sum / (f->width * f->height)) - 3; // minus the texture's mean
}

AvVideoCoreParams mpeg2Params()
{
    AvVideoCoreParams params;
    params.codecId = AV_CODEC_ID_MPEG2VIDEO;
    params.numThreads = 1;
    return params;
}

} // namespace

TEST(AvVideoCore, DeliversPicturesInDisplayOrder)
{
    const int count = 12;
    std::vector<Packet> packets = encodeMpeg2(count);
    ASSERT_EQ(static_cast<size_t>(count), packets.size());

    AvVideoCore core;
    ASSERT_EQ(UMC_OK, core.Open(mpeg2Params()));
    std::vector<int> levels;
    std::vector<size_t> deliveredAfter;
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(UMC_OK, core.SendPacket(packets[i].data(), packets[i].size()));
        // Drains after each packet, since one packet can release no picture or several.
        while (core.ReceiveFrame() == UMC_OK) {
            levels.push_back(meanLuma(core.Frame()));
            deliveredAfter.push_back(i);
        }
    }
    ASSERT_EQ(UMC_OK, core.SendEndOfStream());
    while (core.ReceiveFrame() == UMC_OK)
        levels.push_back(meanLuma(core.Frame()));

    ASSERT_EQ(static_cast<size_t>(count), levels.size());
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(levelOf(i), levels[i], 3) << "picture " << i;
    // The first picture waits for the second reference picture (packet 1).
    ASSERT_FALSE(deliveredAfter.empty());
    EXPECT_EQ(1u, deliveredAfter[0]);
}

TEST(AvVideoCore, FlushDropsHeldPicturesAndDecodingGoesOn)
{
    std::vector<Packet> packets = encodeMpeg2(4);
    AvVideoCore core;
    ASSERT_EQ(UMC_OK, core.Open(mpeg2Params()));
    ASSERT_EQ(UMC_OK, core.SendPacket(packets[0].data(), packets[0].size()));
    // One I-picture alone gives nothing; after Flush, end of stream still gives nothing, so the
    // held picture is gone.
    EXPECT_EQ(UMC_ERR_NOT_ENOUGH_DATA, core.ReceiveFrame());
    core.Flush();
    ASSERT_EQ(UMC_OK, core.SendEndOfStream());
    EXPECT_EQ(UMC_ERR_NOT_ENOUGH_DATA, core.ReceiveFrame());

    // Reopening starts afresh.
    ASSERT_EQ(UMC_OK, core.Open(mpeg2Params()));
    // After reopening, two packets release the first picture, as in the order test.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(UMC_OK, core.SendPacket(packets[i].data(), packets[i].size()));
    EXPECT_EQ(UMC_OK, core.ReceiveFrame());
    EXPECT_EQ(64, core.Frame()->width);
}

TEST(AvVideoCore, RefusesWorkWhenNotOpenOrUnknown)
{
    AvVideoCore core;
    const Ipp8u bytes[4] = {0, 0, 1, 0xB3};
    EXPECT_EQ(UMC_ERR_NOT_INITIALIZED, core.SendPacket(bytes, sizeof bytes));
    EXPECT_EQ(UMC_ERR_NOT_INITIALIZED, core.ReceiveFrame());
    AvVideoCoreParams params;
    params.codecId = AV_CODEC_ID_NONE;
    // AV_CODEC_ID_NONE must fail Open and leave the core closed.
    EXPECT_NE(UMC_OK, core.Open(params));
    EXPECT_FALSE(core.IsOpen());
}

TEST(AvVideoCore, GarbageGivesNoPictureAndNoCrash)
{
    AvVideoCore core;
    ASSERT_EQ(UMC_OK, core.Open(mpeg2Params()));
    std::vector<Ipp8u> garbage(3000);
    // 3000 filler bytes from a fixed formula behind a 00 00 01 prefix, sent three times; each send
    // may be accepted or refused but must never yield a picture.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<Ipp8u>(i * 37 + 11);
    garbage[0] = garbage[1] = 0;
    garbage[2] = 1;
    for (int round = 0; round < 3; ++round) {
        Status s = core.SendPacket(garbage.data(), garbage.size());
        EXPECT_TRUE(s == UMC_OK || s == UMC_ERR_INVALID_STREAM) << s;
        EXPECT_NE(UMC_OK, core.ReceiveFrame());
    }
}
