// The three audio decoders through their Java-facing interface, with real frames.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "IppAudioDecoderAAC.h"
#include "IppAudioDecoderAC3.h"
#include "IppAudioDecoderMPG.h"
#include "audio_media.h"
#include "fake_jni.h"

using namespace Vantrel;
using qvaudio::Bytes;
using qvaudio::Framing;

namespace {

// Passed to each decoder's init; it appears inside the brackets of every expected log prefix, and
// the destruction test spells it out as [7].
const int ID = 7;

// Each file is encoded when a test first asks for it, once per test program.
namespace media {

const qvaudio::MediaDir& dir()
{
    // As a function-local static, the temporary directory is made on first use, and its destructor
    // removes it with everything encoded into it when the program exits.
    static const qvaudio::MediaDir instance;
    return instance;
}

// Runs in_command (which writes in_name) in the media directory once; the file's path.
std::string made(const std::string& in_name, const std::string& in_command)
{
    // The shell's test -e skips the command when the file is already there, so each file is made
    // once; run throws if the command exits nonzero.
    dir().run("test -e " + in_name + " || " + in_command);
    return dir().path() + "/" + in_name;
}

// Three seconds of 44.1 kHz AAC is about 129 frames of 1024 samples, enough for the averaging
// test's 102; frames() throws below 10.
std::string aac() { return dir().encode("stereo44.aac", 44100, 2, 3.0, "-c:a aac -b:a 128k -f adts"); }
std::string ac3Surround48() { return dir().encode("surround48.ac3", 48000, 6, 0.5, "-c:a ac3 -b:a 448k"); }
std::string ac3Stereo44() { return dir().encode("stereo44.ac3", 44100, 2, 0.5, "-c:a ac3 -b:a 192k"); }
std::string ac3Mono32() { return dir().encode("mono32.ac3", 32000, 1, 0.5, "-c:a ac3 -b:a 96k"); }
std::string mp3()
{
    // mp3 and mp2Stereo share stereo44.wav, which wav(), like encode(), writes only when it is
    // missing.
    dir().wav("stereo44.wav", 44100, 2, 1.0);
    return made("l3.mp3", "lame --quiet -t -b 128 -m j stereo44.wav l3.mp3");
}
std::string mp2Mono()
{
    dir().wav("mono44.wav", 44100, 1, 1.0);
    return made("mono.mp2", "twolame --quiet -b 32 -m m mono44.wav mono.mp2");
}
std::string mp2Stereo()
{
    dir().wav("stereo44.wav", 44100, 2, 1.0);
    return made("stereo.mp2", "twolame --quiet -b 192 -m s stereo44.wav stereo.mp2");
}

} // namespace media

std::vector<Bytes> frames(const std::string& path, Framing framing)
{
    // splitFrames stops at the first header it cannot size, so a short count means a broken
    // encode; tests index past [2].
    std::vector<Bytes> result = qvaudio::splitFrames(qvaudio::readFile(path), framing);
    if (result.size() < 10)
        throw std::runtime_error("too few frames in " + path);
    return result;
}

// One decoder made as the factory makes it, with a fake Java side.
class Decoder {
public:
    explicit Decoder(IppCodec::ptr (*in_create)(), bool in_logging = true)
    {
        // All four logging switches follow in_logging, so false gives a decoder that sends no
        // lines at all.
        jvm.setSwitches(in_logging, in_logging, in_logging, in_logging);
        codec = in_create();
        // init is what wires the logger to the fake JVM; the test of decoders without init skips
        // this step.
        codec->init(JNILogger::create(jvm.vm()), ID);
        audio = dynamic_cast<IppAudioDecoder*>(codec.get());
    }

    UMC::Status decode(Bytes in_frame)
    {
        // Cleared first, so lines() and lines(level) show only what this call wrote.
        jvm.clearLines();
        // An empty frame is passed as a null pointer with size 0.
        return audio->decode(in_frame.empty() ? nullptr : in_frame.data(), static_cast<Ipp32u>(in_frame.size()));
    }
    // The texts logged at in_level; the tests read level 1 for the trace each call writes.
    std::vector<std::string> lines(int in_level) const { return jvm.textsAt(in_level); }

    // Declared before codec, so it is built first and destroyed last, and a decoder's destructor
    // can still log into it when a Decoder goes out of scope.
    qvtest::FakeJvm jvm;
    IppCodec::ptr codec;
    IppAudioDecoder* audio;
};

Bytes padded(const Bytes& in_frame, size_t in_size)
{
    // Zero bytes are appended up to in_size; a smaller in_size would cut the frame.
    Bytes result(in_frame);
    result.resize(in_size, 0);
    return result;
}

std::string prefix(const std::string& in_class, const char* in_method)
{
    // For example, prefix("IppAudioDecoderAAC", "decode") gives "IppAudioDecoderAAC::decode[7] ->
    // ".
    return in_class + "::" + in_method + "[" + std::to_string(ID) + "] -> ";
}

TEST(AudioDecoderAAC, FirstFrameInitialisesDecodesAndLogs)
{
    Decoder decoder(IppAudioDecoderAAC::create);
    EXPECT_EQ(std::vector<std::string>{prefix("IppAudioDecoderAAC", "init") + "Codec ready"}, decoder.lines(1));
    // No output memory exists until the first decode.
    EXPECT_EQ(nullptr, decoder.audio->getDecodeMemory());

    const Bytes frame = frames(media::aac(), Framing::ADTS)[0];
    ASSERT_EQ(UMC::UMC_OK, decoder.decode(frame));
    // One AAC frame is 1024 samples × 2 channels × 2 bytes: 4096 bytes.
    EXPECT_EQ(1024u * 2 * 2, decoder.audio->getDecodeMemorySize());
    EXPECT_NE(nullptr, decoder.audio->getDecodeMemory());

    const std::string p = prefix("IppAudioDecoderAAC", "decode");
    const std::vector<std::string> debug = decoder.lines(1);
    ASSERT_EQ(4u, debug.size());
    EXPECT_EQ(p + "Entering with size = " + std::to_string(frame.size()), debug[0]);
    EXPECT_EQ(p + "State = DECODER_STATE_RUNNING", debug[1]);
    EXPECT_EQ(p + "DECODING AAC(" + std::to_string(frame.size()) + ")", debug[2]);
    // The brackets around the ID are escaped with a backslash ($& is the matched character) so the
    // prefix matches literally; TIME varies per run, so only its digits are checked.
    EXPECT_TRUE(std::regex_match(debug[3], std::regex(std::regex_replace(p, std::regex(R"([\[\]])"), R"(\$&)") +
                                                      R"(FRAME\(0\), DECODED PCM SIZE\(4096\), TIME\(\d+\))")))
        << debug[3];
    // lines() holds every level, so four lines in all means there are none at any other level.
    EXPECT_EQ(4u, decoder.jvm.lines().size()) << "nothing but debug lines";
}

TEST(AudioDecoderAAC, EmptyFirstInputInitialisesButDecodesNothing)
{
    Decoder decoder(IppAudioDecoderAAC::create);
    // An empty first input still starts the decoder: memory becomes non-null though nothing is
    // decoded.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(Bytes()));
    EXPECT_NE(nullptr, decoder.audio->getDecodeMemory()) << "running";
    EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize());
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(frames(media::aac(), Framing::ADTS)[0]));
}

TEST(AudioDecoderAAC, FrameSplitOverTwoCallsIsNotJoined)
{
    Decoder decoder(IppAudioDecoderAAC::create);
    const Bytes frame = frames(media::aac(), Framing::ADTS)[1];
    const size_t half = frame.size() / 2;
    // The decoder keeps no partial input: neither half decodes alone, yet the whole frame does
    // afterwards.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(Bytes(frame.begin(), frame.begin() + half)));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(Bytes(frame.begin() + half, frame.end())));
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(frame));
}

struct BoundaryCase {
    const char* name;
    IppCodec::ptr (*create)();
    std::string (*file)();
    Framing framing;
    // largest is the biggest input accepted; overflowWarning is the level-3 text expected for one
    // byte more, or null for none.
    size_t largest;
    const char* overflowWarning;
};

TEST(AudioDecoders, InputBufferBoundaries)
{
    const BoundaryCase cases[] = {
        {"IppAudioDecoderAAC", IppAudioDecoderAAC::create, media::aac, Framing::ADTS, 4096,
         "AAC input data overflow: UMC_ERR_INVALID_STREAM"},
        {"IppAudioDecoderAC3", IppAudioDecoderAC3::create, media::ac3Surround48, Framing::AC3, 32764,
         nullptr},
        {"IppAudioDecoderMPG", IppAudioDecoderMPG::create, media::mp2Stereo, Framing::MPEG, 32764,
         nullptr},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder(c.create);
        const std::vector<Bytes> all = frames(c.file(), c.framing);
        // Zero padding takes the first frame to exactly the limit, e.g. 4096 bytes for AAC.
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(padded(all[0], c.largest))) << "the largest frame fits";
        EXPECT_GT(decoder.audio->getDecodeMemorySize(), 0u);

        // One byte over the limit, e.g. 4097 for AAC, is refused and decodes nothing.
        EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, decoder.decode(padded(all[1], c.largest + 1)));
        EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize()) << "nothing decoded";
        std::vector<std::string> expectedWarnings;
        if (c.overflowWarning != nullptr)
            expectedWarnings.push_back(prefix(c.name, "decode") + c.overflowWarning);
        // Only AAC warns about the oversized input; AC3 and MPG refuse it with no level-3 line.
        EXPECT_EQ(expectedWarnings, decoder.lines(3));

        // A refused input leaves the decoder running, so the next unpadded frame decodes.
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(all[2])) << "the decoder goes on";
    }
}

TEST(AudioDecoderMPG, InputHoldsTheFrameAndItsHeaderAgain)
{
    Decoder decoder(IppAudioDecoderMPG::create);
    const Bytes largest = padded(frames(media::mp2Stereo(), Framing::MPEG)[0], 32764);
    ASSERT_EQ(UMC::UMC_OK, decoder.decode(largest));
    const std::vector<std::string> debug = decoder.lines(1);
    ASSERT_GE(debug.size(), 3u);
    // The input is 32764 bytes but the trace reports 32768, four more; rfind at position 0 checks
    // only that the line starts with this text.
    EXPECT_EQ(0u, debug[2].rfind(prefix("IppAudioDecoderMPG", "decode") + "DECODING MPG(32768), HDR SIZE(", 0))
        << debug[2];
}

struct RejectCase {
    const char* name;
    Bytes frame;
};

// A first frame without a usable header leaves the decoder idle; the next valid one starts it.
void expectFirstFrameRejectedThenRetried(IppCodec::ptr (*in_create)(), const std::string& in_class,
                                         const std::vector<RejectCase>& in_cases, const Bytes& in_valid,
                                         const std::vector<std::string>& in_errors)
{
    for (const RejectCase& c : in_cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder(in_create);
        // Each case gets a fresh decoder, since only a first frame is refused this way.
        EXPECT_EQ(UMC::UMC_ERR_NOT_INITIALIZED, decoder.decode(c.frame));
        // The level-4 lines must match exactly: none for AC3, one for MPG.
        EXPECT_EQ(in_errors, decoder.lines(4));
        // The entry line is the only trace line, so nothing past the header check wrote anything.
        EXPECT_EQ(std::vector<std::string>{prefix(in_class, "decode") + "Entering with size = " +
                                           std::to_string(c.frame.size())},
                  decoder.lines(1));
        EXPECT_EQ(nullptr, decoder.audio->getDecodeMemory());
        EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize());
        // A second bad frame is refused again, and the valid one then starts the decoder.
        EXPECT_EQ(UMC::UMC_ERR_NOT_INITIALIZED, decoder.decode(c.frame)) << "still idle";
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(in_valid));
        EXPECT_NE(nullptr, decoder.audio->getDecodeMemory());
    }
}

TEST(AudioDecoderAC3, FirstFrameWithoutValidHeaderIsRejectedThenRetried)
{
    const Bytes valid = frames(media::ac3Stereo44(), Framing::AC3)[0];
    Bytes reservedRate(valid);
    // This sets the sampling-rate code to 3, as the case name says, and leaves the sync word
    // intact.
    reservedRate[4] |= 0xC0;
    Bytes swapped(valid);
    // Swapping the first two bytes reverses the sync word.
    std::swap(swapped[0], swapped[1]);
    const std::vector<RejectCase> cases = {
        {"empty", Bytes()},
        {"four bytes of a valid frame", Bytes(valid.begin(), valid.begin() + 4)},
        {"one byte", Bytes(valid.begin(), valid.begin() + 1)},
        {"sampling-rate code 3", reservedRate},
        {"sync word byte-swapped", swapped},
    };
    expectFirstFrameRejectedThenRetried(IppAudioDecoderAC3::create, "IppAudioDecoderAC3", cases, valid, {});
}

TEST(AudioDecoderMPG, FirstFrameWithoutValidHeaderIsRejectedThenRetried)
{
    const Bytes valid = frames(media::mp3(), Framing::MPEG)[0];
    Bytes lowSamplingFrequency(valid);
    // Clearing this bit gives the low-sampling-frequency header named by the case.
    lowSamplingFrequency[1] &= ~0x08;
    Bytes freeFormat(valid);
    // Keeps the low half of byte 2, clearing the bit-rate index for free format.
    freeFormat[2] &= 0x0F;
    const std::vector<RejectCase> cases = {
        {"empty", Bytes()},
        {"three bytes of a valid frame", Bytes(valid.begin(), valid.begin() + 3)},
        {"MPEG-2 low sampling frequency", lowSamplingFrequency},
        {"free format", freeFormat},
        {"no sync word", Bytes(valid.size(), 0x55)},
    };
    expectFirstFrameRejectedThenRetried(IppAudioDecoderMPG::create, "IppAudioDecoderMPG", cases, valid,
                                        {prefix("IppAudioDecoderMPG", "decode") + "Failed init decoder - invalid MPEG data"});
}

TEST(AudioDecoderAC3, EveryChannelModeGivesExactly6144BytesPerFrame)
{
    // 6144 is 1536 samples at 4 bytes each; it is the same for the 6-, 2- and 1-channel files and
    // is checked on every frame.
    for (const std::string& file : {media::ac3Surround48(), media::ac3Stereo44(), media::ac3Mono32()}) {
        SCOPED_TRACE(file);
        Decoder decoder(IppAudioDecoderAC3::create);
        for (const Bytes& frame : frames(file, Framing::AC3)) {
            ASSERT_EQ(UMC::UMC_OK, decoder.decode(frame));
            ASSERT_EQ(6144u, decoder.audio->getDecodeMemorySize());
        }
    }
}

TEST(AudioDecoderMPG, TraceLineShowsEachFramesOwnHeader)
{
    // The expected header sizes truncate: 144 × 128000 / 44100 = 417.95 gives 417, and 144 × 32000
    // / 44100 = 104.49 gives 104; the PCM bytes are 1152 samples × channels × 2, so 4608 for
    // stereo and 2304 for mono.
    struct Case {
        const char* name;
        std::string file;
        const char* header;
        Ipp32u pcmBytes;
    } cases[] = {
        {"layer III 128k joint stereo", media::mp3(), "HDR SIZE(417), SAMPLES(1152), VALID = 1", 4608},
        {"layer II 32k mono", media::mp2Mono(), "HDR SIZE(104), SAMPLES(1152), VALID = 1", 2304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder(IppAudioDecoderMPG::create);
        const std::vector<Bytes> all = frames(c.file, Framing::MPEG);
        ASSERT_EQ(UMC::UMC_OK, decoder.decode(all[0]));
        EXPECT_EQ(c.pcmBytes, decoder.audio->getDecodeMemorySize());
        const std::string p = prefix("IppAudioDecoderMPG", "decode");
        // The traced input size is the frame's size plus 4, and the third level-1 line carries the
        // header.
        EXPECT_EQ(p + "DECODING MPG(" + std::to_string(all[0].size() + 4) + "), " + c.header, decoder.lines(1).at(2));
    }

    // Later headers are not refused: the trace shows what their parse had set.
    Decoder decoder(IppAudioDecoderMPG::create);
    const std::vector<Bytes> all = frames(media::mp3(), Framing::MPEG);
    ASSERT_EQ(UMC::UMC_OK, decoder.decode(all[0]));
    struct Later {
        Ipp8u byte2;
        const char* header;
    } later[] = {{0xF0, "HDR SIZE(0), SAMPLES(0), VALID = 0"}, {0x9C, "HDR SIZE(0), SAMPLES(1152), VALID = 0"}};
    for (const Later& l : later) {
        Bytes frame(all[1]);
        frame[2] = l.byte2;
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(frame));
        EXPECT_EQ(prefix("IppAudioDecoderMPG", "decode") + "DECODING MPG(" + std::to_string(frame.size() + 4) + "), " +
                      l.header,
                  decoder.lines(1).at(1));
    }
    // A good frame still decodes after both refusals.
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(all[2]));
}

TEST(AudioDecoderMPG, TwoChannelFramesAfterAOneChannelFirstFrameDoNotFit)
{
    Decoder decoder(IppAudioDecoderMPG::create);
    const std::vector<Bytes> mono = frames(media::mp2Mono(), Framing::MPEG);
    const std::vector<Bytes> stereo = frames(media::mp2Stereo(), Framing::MPEG);
    ASSERT_EQ(UMC::UMC_OK, decoder.decode(mono[0]));
    // 1152 samples × 1 channel × 2 bytes.
    EXPECT_EQ(2304u, decoder.audio->getDecodeMemorySize());
    for (int i = 0; i < 3; ++i) {
        // Stereo frames after a mono start decode to nothing, yet mono frames still decode
        // afterwards.
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(stereo[i]));
        EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize());
    }
    EXPECT_EQ(UMC::UMC_OK, decoder.decode(mono[1]));
}

// The TIME of every FRAME line, in microseconds.
long long frameTime(const std::string& in_line)
{
    std::smatch match;
    // The match is anchored at the line's end and the second group is TIME; a line without it
    // throws.
    if (!std::regex_search(in_line, match, std::regex(R"(FRAME\((\d+)\), DECODED PCM SIZE\(\d+\), TIME\((\d+)\)$)")))
        throw std::runtime_error("no frame line: " + in_line);
    return std::stoll(match[2]);
}

TEST(AudioDecoders, AverageOfEachWindowOfHundredDecodedFrames)
{
    Decoder decoder(IppAudioDecoderAAC::create);
    const std::vector<Bytes> all = frames(media::aac(), Framing::ADTS);
    // 100 frames fill one window, and a 101st shows the restart.
    ASSERT_GE(all.size(), 102u);
    long long sum = 0;
    for (int i = 0; i < 100; ++i) {
        // After 99 decodes no window is complete, so the average is still 0.
        if (i == 99) {
            EXPECT_EQ(0u, decoder.audio->getDecodeTimeAvgInMicroSec()) << "no window yet";
        }
        ASSERT_EQ(UMC::UMC_OK, decoder.decode(all[i]));
        const std::string line = decoder.lines(1).back();
        EXPECT_NE(std::string::npos, line.find("FRAME(" + std::to_string(i) + ")")) << line;
        sum += frameTime(line);
    }
    // The average is the integer mean of the 100 TIME values: a sum of 12345 gives 123.
    EXPECT_EQ(static_cast<Ipp32u>(sum / 100), decoder.audio->getDecodeTimeAvgInMicroSec());
    ASSERT_EQ(UMC::UMC_OK, decoder.decode(all[100]));
    // The 101st frame is numbered 0 again.
    EXPECT_NE(std::string::npos, decoder.lines(1).back().find("FRAME(0)")) << "a new window starts";
}

TEST(AudioDecoders, CorruptAndTruncatedFramesInMidStream)
{
    struct Case {
        IppCodec::ptr (*create)();
        std::string file;
        Framing framing;
    } cases[] = {
        {IppAudioDecoderAAC::create, media::aac(), Framing::ADTS},
        {IppAudioDecoderAC3::create, media::ac3Surround48(), Framing::AC3},
        {IppAudioDecoderMPG::create, media::mp3(), Framing::MPEG},
        {IppAudioDecoderMPG::create, media::mp2Stereo(), Framing::MPEG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // With logging off, only status and output size are checked.
        Decoder decoder(c.create, false);
        const std::vector<Bytes> all = frames(c.file, c.framing);
        // With a fixed seed, the same bytes are corrupted the same way on every run.
        unsigned seed = 12345;
        for (size_t i = 0; i < all.size(); ++i) {
            Bytes frame(all[i]);
            // Frames with i % 3 == 1 keep their first four bytes and get every third byte from 4
            // on replaced. Frames with i % 3 == 2 are cut, to 3 bytes when i is odd and to half
            // otherwise: i = 2 is halved, i = 5 keeps 3 bytes.
            if (i % 3 == 1) {
                for (size_t b = 4; b < frame.size(); b += 3) {
                    // This is a linear congruential step, and bits 16 to 23 of the state become
                    // the byte.
                    seed = seed * 1103515245u + 12345u;
                    frame[b] = static_cast<Ipp8u>(seed >> 16);
                }
            } else if (i % 3 == 2) {
                frame.resize(i % 2 ? 3 : frame.size() / 2);
            }
            const UMC::Status status = decoder.decode(frame);
            // A damaged frame may only be refused as UMC_ERR_NOT_ENOUGH_DATA, and a refusal must
            // leave no output.
            EXPECT_TRUE(status == UMC::UMC_OK || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) << "frame " << i;
            if (status != UMC::UMC_OK) {
                EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize()) << "frame " << i;
            }
        }
        // Unaltered frames must still decode after all the damage.
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(all[all.size() - 3]));
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(all.back()));
    }
}

TEST(AudioDecoders, EmptyInputOnARunningDecoderDecodesNothing)
{
    struct Case {
        IppCodec::ptr (*create)();
        std::string file;
        Framing framing;
    } cases[] = {
        {IppAudioDecoderAAC::create, media::aac(), Framing::ADTS},
        {IppAudioDecoderAC3::create, media::ac3Stereo44(), Framing::AC3},
        {IppAudioDecoderMPG::create, media::mp2Stereo(), Framing::MPEG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoder decoder(c.create);
        const std::vector<Bytes> all = frames(c.file, c.framing);
        ASSERT_EQ(UMC::UMC_OK, decoder.decode(all[0]));
        // Empty input on a running decoder decodes nothing but keeps the memory pointer.
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decoder.decode(Bytes()));
        EXPECT_EQ(0u, decoder.audio->getDecodeMemorySize());
        EXPECT_NE(nullptr, decoder.audio->getDecodeMemory()) << "still running";
        EXPECT_EQ(UMC::UMC_OK, decoder.decode(all[1]));
    }
}

TEST(AudioDecoders, WithoutInitNothingIsDecodedAndNothingBreaks)
{
    for (IppCodec::ptr (*create)() : {IppAudioDecoderAAC::create, IppAudioDecoderAC3::create, IppAudioDecoderMPG::create}) {
        IppCodec::ptr codec = create();
        IppAudioDecoder* audio = dynamic_cast<IppAudioDecoder*>(codec.get());
        // Any bytes serve, since nothing is decoded, so one MP2 frame goes to all three decoders.
        Bytes frame = frames(media::mp2Stereo(), Framing::MPEG)[0];
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, audio->decode(frame.data(), static_cast<Ipp32u>(frame.size())));
        EXPECT_EQ(nullptr, audio->getDecodeMemory());
        EXPECT_EQ(0u, audio->getDecodeMemorySize());
    }
}

TEST(AudioDecoders, NoLineIsSentWhileTheSwitchesAreOff)
{
    for (IppCodec::ptr (*create)() : {IppAudioDecoderAAC::create, IppAudioDecoderAC3::create, IppAudioDecoderMPG::create}) {
        Decoder decoder(create, false);
        // Return values are ignored; only the absence of lines is checked, for 5000 repeated bytes
        // and a 3-byte input.
        decoder.decode(Bytes(5000, 0x11));
        decoder.decode(Bytes(3, 0xFF));
        EXPECT_TRUE(decoder.jvm.lines().empty());
    }
}

TEST(AudioDecoders, DestructionLogsItsLineFirst)
{
    struct Case {
        IppCodec::ptr (*create)();
        const char* name;
    } cases[] = {{IppAudioDecoderAAC::create, "IppAudioDecoderAAC"},
                 {IppAudioDecoderAC3::create, "IppAudioDecoderAC3"},
                 {IppAudioDecoderMPG::create, "IppAudioDecoderMPG"}};
    for (const Case& c : cases) {
        Decoder decoder(c.create);
        decoder.jvm.clearLines();
        // Resetting the only owner destroys the decoder while the fake JVM lives on.
        decoder.codec.reset();
        const std::string name = c.name;
        // Exactly one level-1 line is expected, named with the destructor and the ID.
        EXPECT_EQ((std::vector<qvtest::TraceLine>{{name + "::~" + name + "[7] -> CLEANING DECODER DONE!", 1}}),
                  decoder.jvm.lines());
    }
}

} // namespace
