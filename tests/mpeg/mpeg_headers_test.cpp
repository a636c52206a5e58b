// The stream headers the MPEG-2 and MPEG-4 platform decoders read themselves at Init.
#include <gtest/gtest.h>

#include <vector>

#include "umc_mpeg2_decoder.h"
#include "umc_mpeg4_decoder.h"

using namespace UMC;

namespace {

// Packs bits most significant first: put writes the low `bits` bits of value from the top down,
// pushing a zero byte at each byte boundary, so put(5, 3) then put(1, 1) gives 0xB0.
class BitWriter {
public:
    BitWriter& put(Ipp32u value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<Ipp8u>(((value >> i) & 1) << (7 - m_used % 8));
            ++m_used;
        }
        return *this;
    }
    BitWriter& startCode(Ipp8u value)
    {
        // Start codes sit on byte boundaries, so align first, then 00 00 01 and the code.
        align();
        return put(0, 8).put(0, 8).put(1, 8).put(value, 8);
    }
    BitWriter& align()
    {
        // Rounds the bit count up to a multiple of 8 without writing; the skipped bits stay zero
        // because each byte was pushed as 0.
        m_used = (m_used + 7) / 8 * 8;
        return *this;
    }
    std::vector<Ipp8u> bytes()
    {
        align();
        return m_bytes;
    }
    // Counts a partly filled byte as whole.
    size_t size() const { return (m_used + 7) / 8; }

private:
    std::vector<Ipp8u> m_bytes;
    size_t m_used = 0;
};

// consumed is how far Init moved the input's data pointer.
struct Result {
    Status status;
    VideoStreamInfo info;
    size_t consumed;
};

// bytes is taken by value so the buffer lives through the call; on success the stream info is read
// back, on failure GetInfo must fail too and the pointer must not have moved.
Result initWith(VideoDecoder& decoder, std::vector<Ipp8u> bytes)
{
    MediaData in;
    in.SetBufferPointer(bytes.data(), bytes.size());
    in.SetDataSize(bytes.size());
    VideoDecoderParams params;
    params.m_pData = &in;
    params.numThreads = 1;
    Result r{decoder.Init(&params), VideoStreamInfo(), 0};
    VideoDecoderParams info;
    if (r.status == UMC_OK) {
        EXPECT_EQ(UMC_OK, decoder.GetInfo(&info));
        r.info = info.info;
    } else {
        EXPECT_NE(UMC_OK, decoder.GetInfo(&info));
        EXPECT_EQ(bytes.data(), in.GetDataPointer()) << "a failed Init consumes nothing";
    }
    r.consumed = static_cast<size_t>(in.GetDataPointer() - bytes.data());
    return r;
}

// pictureStructure 1, 2 and 3 are top field, bottom field and frame; chroma 1 is 4:2:0 and 0
// reserved; widthExt is the width's top two bits.
struct Mpeg2Case {
    const char* name;
    Ipp32u width, height, aspect, rate;
    bool extension;
    Ipp32u progressive, chroma, widthExt;
    int pictureStructure; // 0: no picture coding extension
    Ipp32u topFirst;
    Status status;
    Ipp32s clipWidth, clipHeight, sarW, sarH;
    InterlaceType interlace;
};

// Sequence header [+ sequence extension] + GOP + picture header [+ picture coding extension] + a slice.
std::vector<Ipp8u> mpeg2Stream(const Mpeg2Case& c, size_t* headerBytes)
{
    BitWriter w;
    // Sequence header: 12-bit width and height, 4-bit aspect and frame rate codes.
    w.startCode(0xB3).put(c.width, 12).put(c.height, 12).put(c.aspect, 4).put(c.rate, 4);
    // Bit rate, marker, buffer size, constrained flag, then 1: an intra matrix follows.
    w.put(20000, 18).put(1, 1).put(112, 10).put(0, 1).put(1, 1);
    for (int i = 0; i < 64; ++i)
        w.put(16 + i, 8); // an intra matrix
    w.put(0, 1);
    if (c.extension) {
        // Sequence extension (id 1): profile and level, progressive flag, chroma format, width
        // extension and height extension 0; the next line fills the fixed rest.
        w.startCode(0xB5).put(1, 4).put(0x48, 8).put(c.progressive, 1).put(c.chroma, 2).put(c.widthExt, 2).put(0, 2);
        w.put(0, 12).put(1, 1).put(0, 8).put(0, 1).put(0, 2).put(0, 5);
    }
    // headerBytes is where a successful Init must stop: just before the GOP header.
    w.align();
    *headerBytes = w.size();
    w.startCode(0xB8).put(0, 25).put(1, 1).put(0, 1);
    // GOP header, then the picture header of an I-picture (coding type 1).
    w.startCode(0x00).put(0, 10).put(1, 3).put(0xFFFF, 16).put(0, 3);
    if (c.pictureStructure) {
        // Picture coding extension (id 8): f_codes, DC precision, picture structure and
        // top_field_first.
        w.startCode(0xB5).put(8, 4).put(0xFFFF, 16).put(0, 2).put(static_cast<Ipp32u>(c.pictureStructure), 2);
        w.put(c.topFirst, 1).put(0, 15);
    }
    w.startCode(0x01).put(0xAAAA, 16);
    return w.bytes();
}

class Mpeg2Headers : public ::testing::TestWithParam<Mpeg2Case> {};

TEST_P(Mpeg2Headers, InitReadsSizeAspectAndFields)
{
    const Mpeg2Case& c = GetParam();
    size_t headerBytes = 0;
    MPEG2VideoDecoder decoder;
    Result r = initWith(decoder, mpeg2Stream(c, &headerBytes));
    // Any failure folds into INVALID_STREAM, so error rows check only that Init fails.
    ASSERT_EQ(c.status, r.status == UMC_OK ? UMC_OK : UMC_ERR_INVALID_STREAM) << r.status;
    if (c.status != UMC_OK)
        return;
    EXPECT_EQ(c.clipWidth, r.info.clip_info.width);
    EXPECT_EQ(c.clipHeight, r.info.clip_info.height);
    EXPECT_EQ(c.sarW, r.info.aspect_ratio_width);
    EXPECT_EQ(c.sarH, r.info.aspect_ratio_height);
    EXPECT_EQ(c.interlace, r.info.interlace_type);
    EXPECT_EQ(MPEG2_VIDEO, r.info.stream_type);
    EXPECT_EQ(headerBytes, r.consumed) << "the data pointer stops at the GOP header";
}

// Sample aspect follows from the code and the size: code 3 (16:9) at 720x576 gives 64/45, code 2
// (4:3) at 720x480 gives 8/9, code 4 gives 221/125. Width extension 1 adds 4096, so 256 becomes
// 4352. Without a sequence extension, code 8 yields 10000:9157. Non-progressive streams take field
// order from the picture extension, top first when absent.
const Mpeg2Case MPEG2_CASES[] = {
    {"wide576", 720, 576, 3, 3, true, 1, 1, 0, 3, 1, UMC_OK, 720, 576, 64, 45, PROGRESSIVE},
    {"narrow480", 720, 480, 2, 4, true, 1, 1, 0, 3, 1, UMC_OK, 720, 480, 8, 9, PROGRESSIVE},
    {"hd", 1920, 1080, 3, 3, true, 1, 1, 0, 0, 0, UMC_OK, 1920, 1080, 1, 1, PROGRESSIVE},
    {"square", 640, 480, 1, 3, true, 1, 1, 0, 0, 0, UMC_OK, 640, 480, 1, 1, PROGRESSIVE},
    {"wider221", 720, 576, 4, 3, true, 1, 1, 0, 0, 0, UMC_OK, 720, 576, 221, 125, PROGRESSIVE},
    {"sizeExtension", 256, 64, 1, 3, true, 1, 1, 1, 0, 0, UMC_OK, 4352, 64, 1, 1, PROGRESSIVE},
    {"topFirst", 720, 576, 2, 3, true, 0, 1, 0, 3, 1, UMC_OK, 720, 576, 16, 15, INTERLEAVED_TOP_FIELD_FIRST},
    {"bottomFirst", 720, 576, 2, 3, true, 0, 1, 0, 3, 0, UMC_OK, 720, 576, 16, 15, INTERLEAVED_BOTTOM_FIELD_FIRST},
    {"bottomField", 720, 576, 2, 3, true, 0, 1, 0, 2, 0, UMC_OK, 720, 576, 16, 15, INTERLEAVED_BOTTOM_FIELD_FIRST},
    {"topField", 720, 576, 2, 3, true, 0, 1, 0, 1, 0, UMC_OK, 720, 576, 16, 15, INTERLEAVED_TOP_FIELD_FIRST},
    {"noPictureExtension", 720, 576, 2, 3, true, 0, 1, 0, 0, 0, UMC_OK, 720, 576, 16, 15, INTERLEAVED_TOP_FIELD_FIRST},
    {"mpeg1", 352, 288, 8, 3, false, 1, 1, 0, 0, 0, UMC_OK, 352, 288, 10000, 9157, PROGRESSIVE},
    {"zeroWidth", 0, 576, 3, 3, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"zeroHeight", 720, 0, 3, 3, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"forbiddenAspect", 720, 576, 0, 3, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"reservedAspect", 720, 576, 5, 3, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"reservedMpeg1Aspect", 352, 288, 15, 3, false, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"forbiddenRate", 720, 576, 3, 0, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"reservedRate", 720, 576, 3, 9, true, 1, 1, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
    {"reservedChroma", 720, 576, 3, 3, true, 1, 0, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, 0, 0, PROGRESSIVE},
};

INSTANTIATE_TEST_SUITE_P(Streams, Mpeg2Headers, ::testing::ValuesIn(MPEG2_CASES),
                         [](const ::testing::TestParamInfo<Mpeg2Case>& info) { return std::string(info.param.name); });

TEST(Mpeg2HeadersCut, TruncatedOrMisplacedHeadersFail)
{
    size_t headerBytes = 0;
    const std::vector<Ipp8u> good = mpeg2Stream(MPEG2_CASES[0], &headerBytes);
    // The sequence header with its matrix fills 72 bytes (a 4-byte start code plus 576 bits), so
    // every cut falls inside it.
    for (size_t length : {size_t(3), size_t(4), size_t(6), size_t(11), size_t(40)}) {
        MPEG2VideoDecoder decoder;
        EXPECT_NE(UMC_OK, initWith(decoder, std::vector<Ipp8u>(good.begin(), good.begin() + length)).status)
            << length << " bytes";
    }
    // Starting at the GOP header leaves no sequence header.
    std::vector<Ipp8u> gopFirst(good.begin() + headerBytes, good.end());
    MPEG2VideoDecoder decoder;
    EXPECT_NE(UMC_OK, initWith(decoder, gopFirst).status);
}

// vol says whether a layer is written; parW and parH count only for aspect 15; shape 0 is
// rectangular, 1 binary.
struct Mpeg4Case {
    const char* name;
    bool vol;
    Ipp32u verid, aspect, parW, parH, shape, width, height, interlaced, topFirst;
    Status status;
    Ipp32s sarW, sarH;
    InterlaceType interlace;
};

// VOS + VO + VO start + [VOL] + user data + VOP (I) with its field order.
std::vector<Ipp8u> mpeg4Stream(const Mpeg4Case& c, size_t* headerBytes)
{
    BitWriter w;
    // Visual object sequence start with a profile byte, then a visual object header and video
    // object start 0x00.
    w.startCode(0xB0).put(0xF5, 8);
    w.startCode(0xB5).put(0, 1).put(1, 4).put(1, 4).put(0, 1).put(1, 1).put(0, 2);
    w.startCode(0x00);
    if (c.vol) {
        // Layer start 0x20; the identifier flag of 1 makes verid and priority follow before the
        // aspect code.
        w.startCode(0x20).put(0, 1).put(1, 8).put(1, 1).put(c.verid, 4).put(1, 3).put(c.aspect, 4);
        // Aspect 15 means an explicit 8-bit pixel width and height follow.
        if (c.aspect == 15)
            w.put(c.parW, 8).put(c.parH, 8);
        w.put(1, 1).put(1, 2).put(0, 1).put(0, 1); // control parameters: 4:2:0, not low delay, no vbv
        // Shape, a time increment resolution of 25 and no fixed rate.
        w.put(c.shape, 2).put(1, 1).put(25, 16).put(1, 1).put(0, 1);
        w.put(1, 1).put(c.width, 13).put(1, 1).put(c.height, 13).put(1, 1);
        // The sprite field is 1 bit for version 1 and 2 bits otherwise; a wrong width would shift
        // every later field.
        w.put(c.interlaced, 1).put(1, 1).put(0, c.verid == 1 ? 1 : 2).put(0, 1).put(0, 1);
        if (c.verid != 1)
            w.put(1, 1); // quarter_sample
        w.put(1, 1).put(1, 1).put(0, 1);
        if (c.verid != 1)
            w.put(0, 1).put(0, 1);
        w.put(0, 1).put(0, 1).put(0xF, 4);
    }
    // headerBytes is where a successful Init must leave the pointer: after the layer, before the
    // user data.
    w.align();
    *headerBytes = w.size();
    w.startCode(0xB2).put('L', 8);
    // I-picture: a time increment of 3 in 5 bits, enough for resolution 25; field-order bits
    // follow only for an interlaced layer.
    w.startCode(0xB6).put(0, 2).put(0, 1).put(1, 1).put(3, 5).put(1, 1).put(1, 1).put(0, 3);
    if (c.interlaced)
        w.put(c.topFirst, 1).put(0, 1);
    w.put(0x5555, 16);
    return w.bytes();
}

class Mpeg4Headers : public ::testing::TestWithParam<Mpeg4Case> {};

TEST_P(Mpeg4Headers, InitReadsTheVideoObjectLayer)
{
    const Mpeg4Case& c = GetParam();
    size_t headerBytes = 0;
    MPEG4VideoDecoder decoder;
    Result r = initWith(decoder, mpeg4Stream(c, &headerBytes));
    // Only success against failure is compared, so binaryShape's UMC_ERR_UNSUPPORTED is not
    // checked exactly.
    ASSERT_EQ(c.status == UMC_OK, r.status == UMC_OK) << r.status;
    if (c.status != UMC_OK)
        return;
    EXPECT_EQ(static_cast<Ipp32s>(c.width), r.info.clip_info.width);
    EXPECT_EQ(static_cast<Ipp32s>(c.height), r.info.clip_info.height);
    EXPECT_EQ(c.sarW, r.info.aspect_ratio_width);
    EXPECT_EQ(c.sarH, r.info.aspect_ratio_height);
    EXPECT_EQ(c.interlace, r.info.interlace_type);
    EXPECT_EQ(MPEG4_VIDEO, r.info.stream_type);
    EXPECT_EQ(headerBytes, r.consumed) << "the picture behind the headers is left for GetFrame";
}

// Code 2 gives 12:11 and code 3 10:11; code 15 passes its explicit pair through.
const Mpeg4Case MPEG4_CASES[] = {
    {"square", true, 1, 1, 0, 0, 0, 720, 576, 0, 0, UMC_OK, 1, 1, PROGRESSIVE},
    {"pal43", true, 1, 2, 0, 0, 0, 720, 576, 0, 0, UMC_OK, 12, 11, PROGRESSIVE},
    {"extended", true, 1, 15, 64, 45, 0, 720, 576, 0, 0, UMC_OK, 64, 45, PROGRESSIVE},
    {"topFirst", true, 1, 1, 0, 0, 0, 720, 576, 1, 1, UMC_OK, 1, 1, INTERLEAVED_TOP_FIELD_FIRST},
    {"bottomFirst", true, 1, 1, 0, 0, 0, 720, 576, 1, 0, UMC_OK, 1, 1, INTERLEAVED_BOTTOM_FIELD_FIRST},
    {"bottomFirstVersion5", true, 5, 3, 0, 0, 0, 352, 288, 1, 0, UMC_OK, 10, 11, INTERLEAVED_BOTTOM_FIELD_FIRST},
    {"noLayer", false, 1, 1, 0, 0, 0, 720, 576, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
    {"forbiddenAspect", true, 1, 0, 0, 0, 0, 720, 576, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
    {"reservedAspect", true, 1, 7, 0, 0, 0, 720, 576, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
    {"zeroPixelAspect", true, 1, 15, 0, 45, 0, 720, 576, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
    {"binaryShape", true, 1, 1, 0, 0, 1, 720, 576, 0, 0, UMC_ERR_UNSUPPORTED, 0, 0, PROGRESSIVE},
    {"zeroWidth", true, 1, 1, 0, 0, 0, 0, 576, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
    {"zeroHeight", true, 1, 1, 0, 0, 0, 720, 0, 0, 0, UMC_ERR_INVALID_STREAM, 0, 0, PROGRESSIVE},
};

INSTANTIATE_TEST_SUITE_P(Streams, Mpeg4Headers, ::testing::ValuesIn(MPEG4_CASES),
                         [](const ::testing::TestParamInfo<Mpeg4Case>& info) { return std::string(info.param.name); });

TEST(Mpeg4HeadersCut, TruncatedLayerFails)
{
    size_t headerBytes = 0;
    const std::vector<Ipp8u> good = mpeg4Stream(MPEG4_CASES[0], &headerBytes);
    // The layer header starts at byte 19; cut inside it.
    for (size_t length : {size_t(3), size_t(4), size_t(6), size_t(19), size_t(24)}) {
        MPEG4VideoDecoder decoder;
        EXPECT_NE(UMC_OK, initWith(decoder, std::vector<Ipp8u>(good.begin(), good.begin() + length)).status)
            << length << " bytes";
    }
}

TEST(PlatformMpegDecoders, GetFrameBeforeInitIsRefused)
{
    MPEG2VideoDecoder mpeg2;
    MPEG4VideoDecoder mpeg4;
    MediaData in;
    VideoData out;
    // GetFrame before Init is refused on both decoders, and Init without parameters is refused
    // too.
    EXPECT_EQ(UMC_ERR_NOT_INITIALIZED, mpeg2.GetFrame(&in, &out));
    EXPECT_EQ(UMC_ERR_NOT_INITIALIZED, mpeg4.GetFrame(&in, &out));
    EXPECT_NE(UMC_OK, mpeg2.Init(nullptr));
}

} // namespace
