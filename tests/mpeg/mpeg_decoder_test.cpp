// The MPEG-2 and MPEG-4 decoders as the factory makes them, with a fake Java side: the whole
// picture path in C++, so that the sanitizer build runs it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "IppVideoDecoderMPEG2.h"
#include "IppVideoDecoderMPEG4.h"
#include "audio_media.h"
#include "fake_jni.h"
#include "video_media.h"

using namespace Vantrel;
using qvtest::Packet;

namespace {

// The instance number given to init; every log line the tests match carries it in brackets, as in
// "...::decode[31] -> ".
const int ID = 31;
// One mebibyte: the Overflow test shows that a unit padded to exactly this size still decodes and
// that one byte more is refused.
const Ipp32u MIB = 1048576;

// name feeds the expected log prefixes, create is the factory call under test, and codecId picks
// both the test encoder and the cache slot in units().
struct Codec {
    const char* name;
    IppCodec::ptr (*create)();
    int codecId;
};

const Codec MPEG2 = {"IppVideoDecoderMPEG2", IppVideoDecoderMPEG2::create, AV_CODEC_ID_MPEG2VIDEO};
const Codec MPEG4 = {"IppVideoDecoderMPEG4", IppVideoDecoderMPEG4::create, AV_CODEC_ID_MPEG4};

// Encoder packets are the units the application hands over: each picture with the headers before it.
const std::vector<Packet>& units(const Codec& codec, int pictures = 13)
{
    // Indexed by [is MPEG-4][more than 13 pictures], so each slot is encoded once per run and the
    // returned reference stays valid for the whole program; every count above 13 shares one slot,
    // and this file asks only for 13 or 110.
    static std::vector<Packet> cache[2][2];
    std::vector<Packet>& slot = cache[codec.codecId == AV_CODEC_ID_MPEG4][pictures > 13];
    if (slot.empty()) {
        qvtest::EncodeOptions options;
        options.codecId = codec.codecId;
        // 96x64 is the size the picture-path cases expect back for a 0x0 target, and 96 * 64 * 4 =
        // 24576 is the RGB32 size in the performance log line.
        options.width = 96;
        options.height = 64;
        options.pictures = pictures;
        slot = qvtest::encodeVideo(options);
    }
    return slot;
}

// Owns one factory-made decoder and a fake JVM whose lines the tests read back; video is the same
// object seen as IppVideoDecoder, and the tests use it directly.
class Decoder {
public:
    explicit Decoder(const Codec& in_codec) : name(in_codec.name)
    {
        // All four switches on, so every level is recorded; the last test shows that with them off
        // nothing reaches the fake JVM.
        jvm.setSwitches(true, true, true, true);
        codec = in_codec.create();
        codec->init(JNILogger::create(jvm.vm()), ID);
        video = dynamic_cast<IppVideoDecoder*>(codec.get());
    }

    UMC::Status decode(const Packet& unit, UMC::ColorFormat format = UMC::RGB32, Ipp32u width = 0, Ipp32u height = 0)
    {
        // Clearing first makes logged() and textsAt() see only what this one call wrote.
        jvm.clearLines();
        Packet copy(unit); // exactly the unit's bytes, so that any read past them shows
        // An empty unit goes in as a null pointer with size 0.
        return video->decode(copy.empty() ? nullptr : copy.data(), static_cast<Ipp32u>(copy.size()), format, width,
                             height);
    }

    // Builds the exact text the decoder logs, e.g. "IppVideoDecoderMPEG2::decode[31] -> Data is
    // not aligned properly".
    std::string line(const std::string& text) const { return name + "::decode[" + std::to_string(ID) + "] -> " + text; }
    // Only a whole-line match at that level counts; a longer line with the same start does not.
    bool logged(int level, const std::string& text) const
    {
        for (const std::string& t : jvm.textsAt(level))
            if (t == line(text))
                return true;
        return false;
    }

    std::string name;
    qvtest::FakeJvm jvm;
    IppCodec::ptr codec;
    IppVideoDecoder* video;
};

// Appends zero bytes after the unit's own data, e.g. the first unit grown to MIB or MIB + 1 bytes.
Packet padded(Packet unit, size_t size)
{
    unit.resize(size, 0);
    return unit;
}

// targetW and targetH go to decode; decodedW and decodedH are what the decoder must report and lay
// out.
struct PathCase {
    const Codec* codec;
    UMC::ColorFormat format;
    Ipp32u targetW, targetH, decodedW, decodedH;
};

class PicturePath : public ::testing::TestWithParam<PathCase> {};

// Of the 13 units the first gives NOT_ENOUGH_DATA, since its picture is held for reordering, and
// every later one gives a picture, so 12 come out at indices 1 to 12.
TEST_P(PicturePath, EveryPictureButTheLastComesOutAtTheDecodedSize)
{
    const PathCase& c = GetParam();
    Decoder decoder(*c.codec);
    const std::vector<Packet>& stream = units(*c.codec);
    std::vector<size_t> deliveredAt;
    for (size_t i = 0; i < stream.size(); ++i) {
        const UMC::Status status = decoder.decode(stream[i], c.format, c.targetW, c.targetH);
        ASSERT_TRUE(status == UMC::UMC_OK || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) << status;
        if (status == UMC::UMC_OK)
            deliveredAt.push_back(i);
    }
    ASSERT_EQ(stream.size() - 1, deliveredAt.size());
    EXPECT_EQ(1u, deliveredAt[0]);
    EXPECT_EQ(96u, decoder.video->getEncodedWidth());
    EXPECT_EQ(c.decodedW, decoder.video->getDecodedWidth());
    EXPECT_EQ(c.decodedH, decoder.video->getDecodedHeight());
    const Ipp32u w = c.decodedW, h = c.decodedH;
    // RGB32 takes 4 bytes a pixel; YUV420 takes a full luma plane plus two chroma planes of half
    // width and height rounded up, e.g. 92x60 gives 5520 + 2 * 46 * 30 = 8280 bytes.
    const Ipp32u bytes = c.format == UMC::RGB32 ? 4 * w * h : w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    ASSERT_EQ(bytes, decoder.video->getDecodeMemorySize());
    const Ipp8u* picture = decoder.video->getDecodeMemory();
    ASSERT_NE(nullptr, picture);
    // Bytes 3, 7, 11 and so on, the fourth byte of each pixel, must all be zero.
    if (c.format == UMC::RGB32) {
        for (Ipp32u p = 3; p < bytes; p += 4)
            ASSERT_EQ(0, picture[p]) << p;
    }
}

// A 0x0 target keeps the encoded 96x64; the other rows fix the sizes the decoders choose for a
// target, for instance 93x61 comes back as 92x60 and 33x17 as 32x16.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PicturePath,
    ::testing::Values(PathCase{&MPEG2, UMC::RGB32, 0, 0, 96, 64}, PathCase{&MPEG2, UMC::YUV420, 0, 0, 96, 64},
                      PathCase{&MPEG2, UMC::RGB32, 854, 480, 640, 480}, PathCase{&MPEG2, UMC::YUV420, 93, 61, 92, 60},
                      PathCase{&MPEG4, UMC::RGB32, 0, 0, 96, 64}, PathCase{&MPEG4, UMC::YUV420, 0, 0, 96, 64},
                      PathCase{&MPEG4, UMC::RGB32, 480, 270, 360, 268}, PathCase{&MPEG4, UMC::YUV420, 33, 17, 32, 16}));

// Negative Java targets arrive as huge sizes: the picture then gets no buffer and nothing is written.
TEST(PicturePathLimits, TargetsNoPictureCanTakeGiveNoPicture)
{
    for (const Codec* codec : {&MPEG2, &MPEG4}) {
        Decoder decoder(*codec);
        const std::vector<Packet>& stream = units(*codec);
        // Units 1 to 3 then go in with the default 0x0 target, yet none gives a picture and no
        // picture memory exists afterwards.
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(stream[0], UMC::RGB32, 0xFFFFFFFFu, 0xFFFFFFFFu));
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(stream[i]));
        EXPECT_EQ(nullptr, decoder.video->getDecodeMemory());
        EXPECT_EQ(0u, decoder.video->getDecodeMemorySize());
    }
}

class Overflow : public ::testing::TestWithParam<const Codec*> {};

TEST_P(Overflow, FullBufferAcceptedOneByteMoreRefused)
{
    const Codec& codec = *GetParam();
    const std::string name = codec.codecId == AV_CODEC_ID_MPEG4 ? "MPEG4" : "MPEG2";
    const std::vector<Packet>& stream = units(codec);
    Decoder decoder(codec);
    // On a fresh decoder one byte over MIB is refused as NOT_INITIALIZED with a level-1 line
    // naming the codec, and no picture memory is made.
    EXPECT_EQ(UMC::UMC_ERR_NOT_INITIALIZED, decoder.decode(padded(stream[0], MIB + 1)));
    EXPECT_TRUE(decoder.logged(1, name + " input data overflow: UMC_ERR_NOT_INITIALIZED"));
    EXPECT_EQ(nullptr, decoder.video->getDecodeMemory());

    // Exactly MIB bytes is accepted: the padded first unit allocates picture memory and the padded
    // second one delivers a picture despite its trailing zeros.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(padded(stream[0], MIB)));
    EXPECT_NE(nullptr, decoder.video->getDecodeMemory());
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(padded(stream[1], MIB)));

    // The same overflow on a running decoder gives INVALID_STREAM instead, a level-3 line with
    // other text, and frees the picture memory.
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, decoder.decode(padded(stream[2], MIB + 1)));
    EXPECT_TRUE(decoder.logged(3, "NAL input data overflow: UMC_ERR_INVALID_STREAM"));
    EXPECT_EQ(nullptr, decoder.video->getDecodeMemory());
    EXPECT_EQ(0u, decoder.video->getDecodeMemorySize());
    // After that refusal a mid-stream unit gives nothing; feeding again from the first unit brings
    // pictures back.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(stream[3]));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(stream[0]));
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(stream[1]));
}

INSTANTIATE_TEST_SUITE_P(Codecs, Overflow, ::testing::Values(&MPEG2, &MPEG4));

class BadUnits : public ::testing::TestWithParam<const Codec*> {};

TEST_P(BadUnits, ShortAndBrokenUnitsInEveryStateAreStatusesOnly)
{
    const Codec& codec = *GetParam();
    // 0xB0 and 0xB3 are the start codes of an MPEG-4 visual object sequence and an MPEG-2 sequence
    // header, so some bad units begin like a real stream.
    const Ipp8u sync = codec.codecId == AV_CODEC_ID_MPEG4 ? 0xB0 : 0xB3;
    // 700 filler bytes from a fixed formula, given a 00 00 01 prefix so the decoder parses into
    // them.
    Packet garbage(700);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<Ipp8u>(i * 131 + 7);
    garbage[0] = garbage[1] = 0;
    garbage[2] = 1;
    const std::vector<Packet> bad = {{},
                                     {0, 0, 1},
                                     {0, 0, 1, sync},
                                     {0, 0, 1, sync, 0x2D, 0x02},
                                     {0, 0, 1, 0},
                                     {0, 0, 1, 0, 0, 0x10},
                                     [&] { Packet p(garbage); p[3] = sync; return p; }(),
                                     [&] { Packet p(garbage); p[3] = 0xB6; return p; }(),
                                     [&] { Packet p(garbage); p[3] = 0; return p; }()};
    const std::vector<Packet>& stream = units(codec);
    Decoder decoder(codec);
    // Round 0 meets a decoder that has seen nothing good; round 1 one that has already delivered a
    // picture.
    for (int state = 0; state < 2; ++state) {
        for (const Packet& unit : bad) {
            const UMC::Status status = decoder.decode(unit);
            EXPECT_TRUE(status == UMC::UMC_ERR_NOT_ENOUGH_DATA || status == UMC::UMC_ERR_NOT_INITIALIZED ||
                        status == UMC::UMC_OK)
                << status << " with " << unit.size() << " bytes";
            // Units under four bytes, too short for a prefix plus its code, must give
            // NOT_ENOUGH_DATA with the level-4 alignment line.
            if (unit.size() < 4) {
                EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, status);
                EXPECT_TRUE(decoder.logged(4, "Data is not aligned properly"));
            }
        }
        // Then a good start: a fresh decoder in the first round, a running one in the second.
        decoder.decode(stream[0]);
        // Only the second unit must give a picture; the first one's status after the bad units is
        // not checked.
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(stream[1]));
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, BadUnits, ::testing::Values(&MPEG2, &MPEG4));

// Xvid streams, made and decoded by ffmpeg at test time. MPEG quantisation puts matrices in the video
// object layer: libavcodec must read them again once the Xvid user data has changed its inverse DCT.
struct XvidCase {
    // Both the file stem and the test name.
    const char* name;
    // Extra flags for the ffmpeg encode.
    const char* options;
};

// Lets gtest print a case by its name.
void PrintTo(const XvidCase& c, std::ostream* out) { *out << c.name; }

class XvidStreams : public ::testing::TestWithParam<XvidCase> {};

// The units the application hands over: each picture with the headers before it.
std::vector<Packet> pictureUnits(const Packet& stream)
{
    // Splits at each 00 00 01 start code: once a unit holds a picture (0xB6), the next code up to
    // 0x2F, or 0xB0, 0xB3, 0xB5 or 0xB6, opens a new unit, while others such as 0xB2 stay. Codes
    // B0 B5 00 20 B6 B2 B6 give [B0 ... B2] and [B6]. Bytes before the first code are dropped.
    std::vector<Packet> units;
    // start equal to the size means no unit is open yet.
    size_t start = stream.size();
    bool holdsPicture = false;
    // i + 3 < size also needs the code byte, so a prefix in the last three bytes is never a
    // boundary.
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const Ipp8u value = stream[i + 3];
        if (start == stream.size()) {
            start = i;
        } else if (holdsPicture && (value <= 0x2F || value == 0xB0 || value == 0xB3 || value == 0xB5 || value == 0xB6)) {
            units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                               stream.begin() + static_cast<std::ptrdiff_t>(i));
            start = i;
            holdsPicture = false;
        }
        // Set after the split test, so a unit that opens with 0xB6 already holds a picture.
        holdsPicture |= value == 0xB6;
    }
    if (start < stream.size())
        units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.end());
    return units;
}

TEST_P(XvidStreams, PicturesAreFfmpegsOwnFromTheFirstOn)
{
    const XvidCase& c = GetParam();
    // yuv420p takes 1.5 bytes a pixel: 352 * 288 * 3 / 2 = 152064 bytes a picture.
    const Ipp32u w = 352, h = 288, pictureBytes = w * h * 3 / 2;
    const qvaudio::MediaDir dir; // the audio tests' media directory serves video as well
    const std::string name = std::string(c.name) + ".m4v";
    dir.run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -threads 1 -c:v libxvid -bf 2 " +
            std::string(c.options) + " -lumi_aq 1 -b:v 800k -f m4v " + name);
    // Passthrough timing keeps one reference picture per coded picture, with none duplicated or
    // dropped.
    dir.run("ffmpeg -nostdin -y -threads 1 -vsync passthrough -i " + name + " -f rawvideo -pix_fmt yuv420p ref.yuv");
    const Packet reference = qvaudio::readFile(dir.path() + "/ref.yuv");
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(0u, reference.size() % pictureBytes);

    Decoder decoder(MPEG4);
    std::vector<size_t> differing;
    size_t delivered = 0;
    for (const Packet& unit : pictureUnits(qvaudio::readFile(dir.path() + "/" + name))) {
        const UMC::Status status = decoder.decode(unit, UMC::YUV420);
        ASSERT_TRUE(status == UMC::UMC_OK || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) << status;
        if (status != UMC::UMC_OK)
            continue;
        ASSERT_EQ(pictureBytes, decoder.video->getDecodeMemorySize());
        // Checked first, so an extra picture fails instead of reading past the reference.
        ASSERT_LT(delivered, reference.size() / pictureBytes);
        const Ipp8u* expected = reference.data() + delivered * pictureBytes;
        if (!std::equal(expected, expected + pictureBytes, decoder.video->getDecodeMemory()))
            differing.push_back(delivered);
        ++delivered;
    }
    EXPECT_EQ(reference.size() / pictureBytes - 1, delivered) << "all but the picture held for reordering";
    EXPECT_EQ(std::vector<size_t>(), differing) << "pictures unlike ffmpeg's";
}

INSTANTIATE_TEST_SUITE_P(Quantisation, XvidStreams,
                         ::testing::Values(XvidCase{"mpegQuant", "-mpeg_quant 1"}, XvidCase{"h263Quant", ""},
                                           XvidCase{"mpegQuantOneGroup", "-mpeg_quant 1 -g 100"}),
                         [](const ::testing::TestParamInfo<XvidCase>& info) { return std::string(info.param.name); });

TEST(MpegPerformanceWindow, FrameNumbersAndAverageRestartEveryHundredPictures)
{
    // 110 pictures at 96x64; one stays held, so 109 come out and the count passes 100.
    const std::vector<Packet>& stream = units(MPEG2, 110);
    Decoder decoder(MPEG2);
    int delivered = 0;
    for (const Packet& unit : stream) {
        if (decoder.decode(unit) != UMC::UMC_OK)
            continue;
        // The frame number shown is the delivery count modulo 100.
        const std::string frame = "FRAME(" + std::to_string(delivered % 100) + "), DECODED SIZE(24576), TIME(";
        const std::vector<std::string> debug = decoder.jvm.textsAt(1);
        // rfind at position 0 is a starts-with test, as the time after "TIME(" varies.
        ASSERT_EQ(0u, debug.back().rfind(decoder.line(frame), 0)) << debug.back();
        ++delivered;
        // Through the first 99 deliveries the average must read 0; from the hundredth on the value
        // is compared with itself.
        EXPECT_EQ(delivered < 100 ? 0u : decoder.video->getDecodeTimeAvgInMicroSec(),
                  decoder.video->getDecodeTimeAvgInMicroSec());
    }
    EXPECT_EQ(109, delivered);
    EXPECT_GT(decoder.video->getDecodeTimeAvgInMicroSec(), 0u);
}

TEST(MpegLifecycle, DestructionWritesItsTwoLinesInAnyState)
{
    for (const Codec* codec : {&MPEG2, &MPEG4}) {
        qvtest::FakeJvm jvm;
        jvm.setSwitches(true, true, true, true);
        {
            // The decoder lives only in this block, so its destructor has run before the lines are
            // read, and clearLines leaves only what it wrote.
            IppCodec::ptr decoder = codec->create();
            decoder->init(JNILogger::create(jvm.vm()), ID);
            // The Packet temporary lives to the end of the full expression, so its data stays
            // valid during decode.
            dynamic_cast<IppVideoDecoder&>(*decoder).decode(Packet(units(*codec)[0]).data(),
                                                            static_cast<Ipp32u>(units(*codec)[0].size()), UMC::RGB32, 0, 0);
            jvm.clearLines();
        }
        const std::string prefix = std::string(codec->name) + "::~" + codec->name + "[" + std::to_string(ID) + "] -> ";
        EXPECT_EQ((std::vector<std::string>{prefix + "CLEANING DECODER...", prefix + "CLEANING DECODER DONE!"}),
                  jvm.texts());
    }
}

TEST(MpegLifecycle, InitLogsCodecReadyAndNothingWhenSwitchesAreOff)
{
    qvtest::FakeJvm jvm;
    // All switches off: init, a good first unit and four bytes with no start code must leave the
    // fake JVM empty.
    jvm.setSwitches(false, false, false, false);
    IppCodec::ptr decoder = MPEG2.create();
    decoder->init(JNILogger::create(jvm.vm()), ID);
    Packet unit(units(MPEG2)[0]);
    dynamic_cast<IppVideoDecoder&>(*decoder).decode(unit.data(), static_cast<Ipp32u>(unit.size()), UMC::RGB32, 0, 0);
    Packet bad = {1, 2, 3, 4};
    dynamic_cast<IppVideoDecoder&>(*decoder).decode(bad.data(), 4, UMC::RGB32, 0, 0);
    EXPECT_TRUE(jvm.texts().empty());
}

} // namespace
