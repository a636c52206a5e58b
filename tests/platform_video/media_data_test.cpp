/*
 * Checks the buffer rules of MediaData and VideoData. These are: a data window that cannot leave
 * its buffer, a borrowed buffer read in place, allocations and Init calls that fail and leave no
 * buffer, and the plane offsets and pitches VideoData gives for RGB32 and YUV420 at chosen
 * alignments. Each test builds its own object and observes it only through the getters after Init,
 * Alloc and the setters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "umc_media_data.h"
#include "umc_video_data.h"

using namespace UMC;

// A zero length allocates nothing, so even a data size of 1 is refused.
TEST(MediaData, LengthZeroHasNoBuffer)
{
    MediaData data(0);
    EXPECT_EQ(nullptr, data.GetBufferPointer());
    EXPECT_EQ(0u, data.GetBufferSize());
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_NE(UMC_OK, data.SetDataSize(1));
}

// The data window is data pointer plus data size, and it must stay inside the buffer. Reset puts
// the pointer back at the buffer start and clears the size.
TEST(MediaData, DataWindowStaysInsideTheBuffer)
{
    MediaData data;
    ASSERT_EQ(UMC_OK, data.Alloc(16));
    EXPECT_EQ(16u, data.GetBufferSize());
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_EQ(data.GetBufferPointer(), data.GetDataPointer());

    EXPECT_EQ(UMC_OK, data.SetDataSize(16));
    EXPECT_EQ(UMC_OK, data.MoveDataPointer(10));
    EXPECT_EQ(data.GetBufferPointer() + 10, data.GetDataPointer());
    EXPECT_EQ(6u, data.GetDataSize());
    // From the moved pointer only 6 bytes remain.
    EXPECT_NE(UMC_OK, data.SetDataSize(7));
    // From offset 10, moving 7 more would pass byte 16. A move of -1 is refused even though offset
    // 9 is still inside the buffer.
    EXPECT_NE(UMC_OK, data.MoveDataPointer(7));
    EXPECT_NE(UMC_OK, data.MoveDataPointer(-1));

    EXPECT_EQ(UMC_OK, data.Reset());
    EXPECT_EQ(data.GetBufferPointer(), data.GetDataPointer());
    EXPECT_EQ(0u, data.GetDataSize());
}

// SetBufferPointer replaces the 100-byte allocation with the caller's array. After moving 3 bytes
// the data pointer reads the array's fourth element, which is 4.
TEST(MediaData, BorrowedBufferIsUsedInPlace)
{
    Ipp8u bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MediaData data;
    ASSERT_EQ(UMC_OK, data.Alloc(100));
    ASSERT_EQ(UMC_OK, data.SetBufferPointer(bytes, sizeof bytes));
    EXPECT_EQ(bytes, data.GetBufferPointer());
    EXPECT_EQ(8u, data.GetBufferSize());
    EXPECT_EQ(UMC_OK, data.SetDataSize(8));
    EXPECT_EQ(UMC_OK, data.MoveDataPointer(3));
    EXPECT_EQ(4, *data.GetDataPointer());
    data.SetFrameType(B_PICTURE);
    EXPECT_EQ(B_PICTURE, data.GetFrameType());
}

TEST(MediaData, AbsurdAllocationFailsCleanly)
{
    MediaData data;
    // INT_MAX + 1 is refused, and the object is left with a null pointer and size 0.
    EXPECT_NE(UMC_OK, data.Alloc(size_t(INT_MAX) + 1));
    EXPECT_EQ(nullptr, data.GetBufferPointer());
    EXPECT_EQ(0u, data.GetBufferSize());
}

// bytes is the expected data size. planeOffsets are counted from the buffer start and pitches are
// in bytes. For RGB32 only entry 0 is used.
struct LayoutCase {
    Ipp32s width, height;
    ColorFormat format;
    size_t bytes;
    size_t planeOffsets[3];
    size_t pitches[3];
};

class VideoDataLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VideoDataLayout, PlanesBackToBackWithoutPadding)
{
    const LayoutCase& c = GetParam();
    VideoData picture;
    // With alignment 1 each pitch equals its row's byte width, so the planes follow one another
    // with no gap.
    ASSERT_EQ(UMC_OK, picture.SetAlignment(1));
    ASSERT_EQ(UMC_OK, picture.Init(c.width, c.height, c.format, 8));
    ASSERT_EQ(UMC_OK, picture.Alloc());
    EXPECT_EQ(c.bytes, picture.GetDataSize());
    EXPECT_LE(c.bytes, picture.GetBufferSize());
    for (Ipp32s p = 0; p < picture.GetNumPlanes(); ++p) {
        EXPECT_EQ(picture.GetBufferPointer() + c.planeOffsets[p], picture.GetPlanePointer(p)) << "plane " << p;
        EXPECT_EQ(c.pitches[p], picture.GetPlanePitch(p)) << "plane " << p;
    }
    // Asking for the plane one past the last gives null.
    EXPECT_EQ(nullptr, picture.GetPlanePointer(picture.GetNumPlanes()));
}

// At 640x360, RGB32 needs 2560·360 = 921600 bytes. YUV420 has Y = 230400, and each 320x180 chroma
// plane is 57600, so V starts at 288000 and the total is 345600. At 5x3, Y is 15 and each chroma
// plane is 3·2 = 6, giving offsets 15 and 21 and a total of 27.
INSTANTIATE_TEST_SUITE_P(Formats, VideoDataLayout,
                         ::testing::Values(LayoutCase{640, 360, RGB32, 921600, {0}, {2560}},
                                           LayoutCase{3, 3, RGB32, 36, {0}, {12}},
                                           LayoutCase{640, 360, YUV420, 345600, {0, 230400, 288000}, {640, 320, 320}},
                                           // Odd sizes: chroma is ceil(W/2) x ceil(H/2).
                                           LayoutCase{5, 3, YUV420, 27, {0, 15, 21}, {5, 3, 3}}));

TEST(VideoData, AlignmentPadsRows)
{
    VideoData picture;
    ASSERT_EQ(UMC_OK, picture.SetAlignment(16));
    ASSERT_EQ(UMC_OK, picture.Init(5, 3, YUV420));
    ASSERT_EQ(UMC_OK, picture.Alloc());
    EXPECT_EQ(16u, picture.GetPlanePitch(0));
    // At alignment 16, the 5-byte luma rows and 3-byte chroma rows are each padded to 16. That
    // gives 3 luma rows plus 2 rows in each of 2 chroma planes, or 112 bytes.
    EXPECT_EQ(16u * 3 + 16 * 2 * 2, picture.GetDataSize());
    // Alignment 3 is refused, while 1 and 16 were accepted above.
    EXPECT_NE(UMC_OK, picture.SetAlignment(3));
}

TEST(VideoData, AbsurdOrUnsupportedPicturesGetNoBuffer)
{
    struct Case {
        Ipp32s width, height;
        ColorFormat format;
        Ipp32s depth;
    } cases[] = {{0, 10, RGB32, 8},       {10, 0, RGB32, 8},         {-4, 10, YUV420, 8},
                 {100000, 4, RGB32, 8},   {4, 70000, YUV420, 8},     {0x7fffffff, 0x7fffffff, RGB32, 8},
                 {64, 64, RGB32, 10},     {64, 64, static_cast<ColorFormat>(7), 8}};
    for (const Case& c : cases) {
        VideoData picture;
        EXPECT_NE(UMC_OK, picture.Init(c.width, c.height, c.format, c.depth)) << c.width << "x" << c.height;
        // Alloc after a failed Init also fails, so a rejected picture never gets a buffer.
        EXPECT_NE(UMC_OK, picture.Alloc());
        EXPECT_EQ(nullptr, picture.GetBufferPointer());
        EXPECT_EQ(0u, picture.GetDataSize());
    }
}

TEST(VideoData, InitAgainReleasesTheOldPicture)
{
    VideoData picture;
    ASSERT_EQ(UMC_OK, picture.Init(64, 64, RGB32));
    ASSERT_EQ(UMC_OK, picture.Alloc());
    // Calling Init again drops the first buffer before Alloc. 32x16 YUV420 is 512 bytes of luma
    // plus two 16x8 chroma planes, or 768 bytes.
    ASSERT_EQ(UMC_OK, picture.Init(32, 16, YUV420));
    EXPECT_EQ(nullptr, picture.GetBufferPointer());
    ASSERT_EQ(UMC_OK, picture.Alloc());
    EXPECT_EQ(768u, picture.GetDataSize());
}
