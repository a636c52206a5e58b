// The platform audio decoders on their own: output room, parameters, ADIF headers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_media.h"
#include "umc_aac_decoder.h"
#include "umc_ac3_decoder.h"
#include "umc_mp3_decoder.h"
#include "vm_messages.h"

using qvaudio::Bytes;
using qvaudio::Framing;

namespace {

// Encodes the three test files once. The MediaDir member is built first, so it exists when the
// constructor body encodes into it, and it goes away with this object, taking the files with it.
struct Media {
    qvaudio::MediaDir dir;
    std::string aac, ac3, mp3;
    Media()
    {
        // ADTS output, so splitFrames can cut it with Framing::ADTS; half a second at 44100 Hz in
        // 1024-sample frames gives far more than the six frames the tests need.
        aac = dir.encode("s.aac", 44100, 2, 0.5, "-c:a aac -b:a 128k -f adts");
        // Six channels at 48 kHz. The AC-3 parameters below ask for the 2/0 mix, so the decoder
        // must downmix to stereo, which the 2-channel frameBytes assumes.
        ac3 = dir.encode("s.ac3", 48000, 6, 0.5, "-c:a ac3 -b:a 448k");
        // Both options keep non-audio data off the front of the file. splitFrames stops at the
        // first byte that does not start a frame, so a leading tag would leave no frames at all.
        mp3 = dir.encode("s.mp3", 44100, 2, 0.5, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
    }
};

// A function-local static, so the encoding runs on the first call only and every later call shares
// the same files; codecs() calls this each time it builds its table.
const Media& media()
{
    static const Media instance;
    return instance;
}

// One row per decoder: makers for the decoder and its parameters, the file to feed, how to cut it,
// and the exact PCM byte count one decoded frame yields.
struct Codec {
    const char* name;
    std::unique_ptr<UMC::AudioCodec> (*make)();
    std::unique_ptr<UMC::AudioCodecParams> (*params)();
    std::string file;
    Framing framing;
    // Samples per frame × 2 channels × 2 bytes of 16-bit PCM; for AAC that is 1024 × 2 × 2 = 4096.
    size_t frameBytes;
};

std::vector<Codec> codecs()
{
    return {
        {"AAC", [] { return std::unique_ptr<UMC::AudioCodec>(new UMC::AACDecoderInt); },
         [] { return std::unique_ptr<UMC::AudioCodecParams>(new UMC::AACDecoderParams); }, media().aac, Framing::ADTS,
         1024 * 2 * 2},
        {"AC-3", [] { return std::unique_ptr<UMC::AudioCodec>(new UMC::AC3Decoder); },
         [] {
             // Default AC-3 parameters are refused by Init (see InitRefusesWhatItCannotDo);
             // out_acmod = 2 selects the 2/0 mix, the one it accepts.
             std::unique_ptr<UMC::AC3DecoderParams> p(new UMC::AC3DecoderParams);
             p->out_acmod = 2;
             return std::unique_ptr<UMC::AudioCodecParams>(std::move(p));
         },
         media().ac3, Framing::AC3, 1536 * 2 * 2},
        {"Layer III", [] { return std::unique_ptr<UMC::AudioCodec>(new UMC::MP3DecoderInt); },
         [] { return std::unique_ptr<UMC::AudioCodecParams>(new UMC::MP3DecoderParams); }, media().mp3,
         Framing::MPEG, 1152 * 2 * 2},
    };
}

// Decodes one frame into an output of the given room; the PCM, or the status when it failed.
UMC::Status decodeInto(UMC::AudioCodec& decoder, const Bytes& frame, size_t room, Bytes& pcm)
{
    // The input holds exactly one frame, so GetFrame never sees the next one.
    UMC::MediaData in(frame.size());
    std::copy(frame.begin(), frame.end(), in.GetDataPointer());
    in.SetDataSize(frame.size());
    UMC::AudioData out;
    // The room under test is the allocated size of the output; callers pass frameBytes, or one
    // byte less to hit the boundary.
    out.Alloc(room);
    const UMC::Status status = decoder.GetFrame(&in, &out);
    // The PCM is copied even when GetFrame fails, so a refused frame shows whatever the decoder
    // wrote; the tests expect nothing.
    pcm.assign(out.GetDataPointer(), out.GetDataPointer() + out.GetDataSize());
    return status;
}

// Runs two decoders side by side over six frames. On frame 2 the tested one is first refused for
// lacking one byte, then given the same frame with enough room; its output must still match the
// reference for that frame and every later one.
TEST(PlatformAudioDecoders, TooLittleRoomDecodesNothing)
{
    for (const Codec& c : codecs()) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> frames = qvaudio::splitFrames(qvaudio::readFile(c.file), c.framing);
        // The loop below indexes frames 0 to 5.
        ASSERT_GE(frames.size(), 6u);
        std::unique_ptr<UMC::AudioCodec> reference = c.make(), tested = c.make();
        ASSERT_EQ(UMC::UMC_OK, reference->Init(c.params().get()));
        ASSERT_EQ(UMC::UMC_OK, tested->Init(c.params().get()));

        Bytes expected, actual;
        for (size_t i = 0; i < 6; ++i) {
            ASSERT_EQ(UMC::UMC_OK, decodeInto(*reference, frames[i], c.frameBytes, expected));
            if (i == 2) {
                // Frames carry state from one to the next: a refused frame must leave it as it was.
                EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_BUFFER, decodeInto(*tested, frames[i], c.frameBytes - 1, actual));
                EXPECT_TRUE(actual.empty());
            }
            ASSERT_EQ(UMC::UMC_OK, decodeInto(*tested, frames[i], c.frameBytes, actual));
            EXPECT_EQ(expected, actual) << "frame " << i;
        }
    }
}

// The output's data pointer is moved 10 bytes into its buffer before decoding. The decoder must
// write its PCM from there rather than from the buffer start, and report exactly frameBytes as the
// data size.
TEST(PlatformAudioDecoders, PcmGoesToTheOutputsDataPointer)
{
    for (const Codec& c : codecs()) {
        SCOPED_TRACE(c.name);
        const Bytes frame = qvaudio::splitFrames(qvaudio::readFile(c.file), c.framing).at(0);
        std::unique_ptr<UMC::AudioCodec> decoder = c.make();
        ASSERT_EQ(UMC::UMC_OK, decoder->Init(c.params().get()));
        UMC::MediaData in(frame.size());
        std::copy(frame.begin(), frame.end(), in.GetDataPointer());
        in.SetDataSize(frame.size());
        UMC::AudioData out;
        // frameBytes + 10, so exactly one frame fits after the 10-byte offset.
        out.Alloc(c.frameBytes + 10);
        out.SetDataSize(10);
        out.MoveDataPointer(10);
        ASSERT_EQ(UMC::UMC_OK, decoder->GetFrame(&in, &out));
        EXPECT_EQ(out.GetBufferPointer() + 10, out.GetDataPointer());
        EXPECT_EQ(c.frameBytes, out.GetDataSize());
        // Stereo 16-bit for all three decoders, including the six-channel AC-3 source.
        EXPECT_EQ(2, out.m_info.channels);
        EXPECT_EQ(16, out.m_info.bitPerSample);

        UMC::AudioData tight;
        // One byte smaller: after the 10-byte offset only frameBytes - 1 remain, so the decode
        // must be refused even though the whole buffer is larger than frameBytes.
        tight.Alloc(c.frameBytes + 9);
        tight.SetDataSize(10);
        tight.MoveDataPointer(10);
        // The input is reset and refilled, because the first GetFrame may have consumed it.
        in.Reset();
        std::copy(frame.begin(), frame.end(), in.GetDataPointer());
        in.SetDataSize(frame.size());
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_BUFFER, decoder->GetFrame(&in, &tight)) << "room counts from the data pointer";
    }
}

// What libavcodec (and the converter behind it) says about a damaged frame goes to the store the decoder was given, and to no other.
TEST(PlatformAudioDecoders, DamagedFramesAreReportedToTheirDecoder)
{
    // Splits first, then damages each frame: every third byte from offset 8 onward becomes 0x5A ^
    // k (k = 8 gives 0x52). The first eight bytes of each frame stay as they are, so the frame
    // headers are intact.
    for (const Codec& c : codecs()) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> frames = qvaudio::splitFrames(qvaudio::readFile(c.file), c.framing);
        for (Bytes& frame : frames)
            for (size_t k = 8; k < frame.size(); k += 3)
                frame[k] = static_cast<uint8_t>(0x5A ^ k);
        auto own = std::make_shared<UMC::MessageStore>();
        auto other = std::make_shared<UMC::MessageStore>();
        std::unique_ptr<UMC::AudioCodec> decoder = c.make();
        std::unique_ptr<UMC::AudioCodecParams> params = c.params();
        // The decoder's own store is handed over in the parameters before Init.
        params->messages = own;
        ASSERT_EQ(UMC::UMC_OK, decoder->Init(params.get()));
        // Another store is made current for the whole decoding loop; it must stay empty, so
        // messages follow the parameters' store and not this scope.
        UMC::MessageScope elsewhere(other.get());
        Bytes pcm;
        for (const Bytes& frame : frames)
            decodeInto(*decoder, frame, c.frameBytes, pcm);

        const std::vector<std::string> lines = own->Take();
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines)
            EXPECT_TRUE(line.find("libavcodec: [") == 0 || line.find("libswresample: [") == 0) << line;
        EXPECT_EQ(std::vector<std::string>(), other->Take());
    }
}

TEST(PlatformAudioDecoders, InitRefusesWhatItCannotDo)
{
    UMC::AC3DecoderParams ac3;
    EXPECT_EQ(UMC::UMC_ERR_UNSUPPORTED, UMC::AC3Decoder().Init(&ac3)) << "only the 2/0 mix";
    ac3.out_acmod = 2;
    ac3.outlfeon = 1;
    EXPECT_EQ(UMC::UMC_ERR_UNSUPPORTED, UMC::AC3Decoder().Init(&ac3)) << "never the LFE channel";
    ac3.outlfeon = 0;
    EXPECT_EQ(UMC::UMC_OK, UMC::AC3Decoder().Init(&ac3));

    // AAC refuses SBR support level 0, and it refuses another decoder's parameter type with
    // UMC_ERR_NULL_PTR rather than using it.
    UMC::AACDecoderParams aac;
    aac.flag_SBR_support_lev = 0;
    EXPECT_EQ(UMC::UMC_ERR_UNSUPPORTED, UMC::AACDecoderInt().Init(&aac));
    UMC::MP3DecoderParams wrongKind;
    EXPECT_EQ(UMC::UMC_ERR_NULL_PTR, UMC::AACDecoderInt().Init(&wrongKind));
    UMC::MediaData header(4);
    UMC::MP3DecoderParams withHeader;
    withHeader.m_pData = &header;
    // MP3 refuses any codec header passed in m_pData.
    EXPECT_EQ(UMC::UMC_ERR_UNSUPPORTED, UMC::MP3DecoderInt().Init(&withHeader));

    UMC::MediaData in(16);
    UMC::AudioData out;
    // GetFrame before Init reports the decoder as not initialised.
    EXPECT_EQ(UMC::UMC_ERR_NOT_INITIALIZED, UMC::MP3DecoderInt().GetFrame(&in, &out));
}

// An ADIF header (one program config element, one pair element) and the raw blocks of the ADTS frames.
Bytes adifStream(const std::vector<Bytes>& adts, size_t& headerBytes)
{
    // Bit writer. put writes the low count bits of value, highest first, and starts a new zero
    // byte whenever used reaches a byte boundary. After the 32 bits of "ADIF", put(1, 1) pushes a
    // byte and sets it to 0x80.
    Bytes out;
    int used = 0;
    auto put = [&](unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used % 8 == 0)
                out.push_back(0);
            out.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used % 8));
            ++used;
        }
    };
    for (char c : std::string("ADIF"))
        put(static_cast<unsigned>(c), 8);
    put(1, 1); // copyright_id_present
    for (int i = 0; i < 9; ++i)
        put(0x41, 8);
    put(0, 3);           // original_copy, home, bitstream_type (constant rate)
    put(128000, 23);     // bitrate
    put(0, 4);           // one program
    put(0, 20);          // adif_buffer_fullness
    put(0, 4);           // element_instance_tag
    // Copies the profile (the top two bits of ADTS byte 2) into the program config element's
    // object type.
    put(adts[0][2] >> 6, 2);
    // The next four bits of ADTS byte 2 are the sampling frequency index, copied as well.
    put((adts[0][2] >> 2) & 0xF, 4);
    put(1, 4);           // one front element
    // Zero counts for side, back, LFE, associated-data and coupling elements: 4 + 4 + 2 + 3 + 4 =
    // 17 bits.
    put(0, 4 + 4 + 2 + 3 + 4);
    put(0, 3);           // no mixdowns
    put(1, 1);           // a pair
    put(0, 4);           // its tag
    // Rounds the bit count up to a multiple of 8, so the next put starts a fresh byte; the partial
    // byte is already zero-padded.
    used = (used + 7) / 8 * 8;
    put(2, 8);           // comment bytes
    put(0x4142, 16);
    // Header size in bytes. The fields above total 194 bits, aligned to 200, plus 8 + 16 comment
    // bits, giving 224 bits = 28 bytes.
    headerBytes = out.size();
    for (const Bytes& frame : adts)
        out.insert(out.end(), frame.begin() + 7, frame.end());
    return out;
}

TEST(PlatformAudioDecoders, AdifHeaderCutShortIsAStatusNotACrash)
{
    const std::vector<Bytes> adts = qvaudio::splitFrames(qvaudio::readFile(media().aac), Framing::ADTS);
    size_t headerBytes = 0;
    const Bytes stream = adifStream(adts, headerBytes);
    // The first call carries the whole header plus the first raw block, which is the first ADTS
    // frame's size minus its 7 header bytes.
    const Bytes firstCall(stream.begin(), stream.begin() + headerBytes + adts[0].size() - 7);
    // Each prefix cut inside the header, from empty upward, goes to a fresh decoder and must give
    // a non-OK status.
    for (size_t cut = 0; cut < headerBytes; ++cut) {
        UMC::AACDecoderInt decoder;
        UMC::AACDecoderParams params;
        ASSERT_EQ(UMC::UMC_OK, decoder.Init(&params));
        Bytes pcm;
        EXPECT_NE(UMC::UMC_OK, decodeInto(decoder, Bytes(firstCall.begin(), firstCall.begin() + cut), 32768, pcm))
            << cut;
    }
    UMC::AACDecoderInt decoder;
    UMC::AACDecoderParams params;
    ASSERT_EQ(UMC::UMC_OK, decoder.Init(&params));
    Bytes pcm;
    EXPECT_EQ(UMC::UMC_OK, decodeInto(decoder, firstCall, 32768, pcm));
    // One decoded frame: 1024 samples × 2 channels × 2 bytes = 4096.
    EXPECT_EQ(4096u, pcm.size());
}

} // namespace
