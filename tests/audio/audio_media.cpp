/*
 * Test media comes from shell commands run in a private temporary directory, which is made on
 * construction and removed on destruction. Raw ADTS, AC3 and MPEG audio streams are cut into
 * frames by reading each frame's length from its own header, and encoding is skipped when the
 * named file already exists.
 */
#include "audio_media.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace qvaudio {

namespace {

// Bit rates in kbps are indexed by the frame-size code halved, so codes 38 and up are rejected
// below.
const unsigned AC3_KBPS[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
const unsigned MPEG_RATES[4] = {44100, 48000, 32000, 0};
// One row each for layers I, II and III; index 0 (free format) and index 15 give 0, which
// mpegLength refuses.
const unsigned MPEG_KBPS[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

size_t adtsLength(const uint8_t* p, size_t size)
{
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return 0;
    // The 13-bit frame length spans bytes 3 to 5 and counts the header.
    return (static_cast<size_t>(p[3] & 3) << 11) | (static_cast<size_t>(p[4]) << 3) | (p[5] >> 5);
}

size_t ac3Length(const uint8_t* p, size_t size)
{
    if (size < 5 || p[0] != 0x0B || p[1] != 0x77)
        return 0;
    const unsigned fscod = p[4] >> 6;
    const unsigned code = p[4] & 0x3F;
    if (fscod == 3 || code >= 38)
        return 0;
    const unsigned kbps = AC3_KBPS[code / 2];
    // The length is in 16-bit words: kbps × 2 at 48 kHz, kbps × 3 at 32 kHz, and at 44.1 kHz kbps
    // × 960 / 441 plus one for odd codes. For example, 192 kbps at 44.1 kHz gives 417 or 418
    // words, which is 834 or 836 bytes.
    const unsigned words = fscod == 0 ? kbps * 2 : fscod == 2 ? kbps * 3 : kbps * 960 / 441 + (code & 1);
    return words * 2;
}

size_t mpegLength(const uint8_t* p, size_t size)
{
    // Only MPEG-1 headers pass this sync and version check.
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xF8) != 0xF8)
        return 0;
    const int layer = 4 - ((p[1] >> 1) & 3);
    const unsigned rate = MPEG_RATES[(p[2] >> 2) & 3];
    if (layer == 4 || rate == 0)
        return 0;
    const unsigned bitRate = MPEG_KBPS[layer - 1][p[2] >> 4] * 1000;
    const unsigned padding = (p[2] >> 1) & 1;
    if (bitRate == 0)
        return 0;
    return layer == 1 ? (12 * bitRate / rate + padding) * 4 : 144 * bitRate / rate + padding;
}

} // namespace

size_t frameLength(const uint8_t* data, size_t size, Framing framing)
{
    switch (framing) {
    case Framing::ADTS:
        return adtsLength(data, size);
    case Framing::AC3:
        return ac3Length(data, size);
    case Framing::MPEG:
        return mpegLength(data, size);
    }
    return 0;
}

std::vector<Bytes> splitFrames(const Bytes& stream, Framing framing)
{
    std::vector<Bytes> frames;
    size_t position = 0;
    while (position < stream.size()) {
        const size_t length = frameLength(stream.data() + position, stream.size() - position, framing);
        // Splitting stops at an unsizable header or at a frame running past the end, dropping
        // whatever follows; an empty stream gives no frames.
        if (length == 0 || length > stream.size() - position)
            break;
        frames.emplace_back(stream.begin() + position, stream.begin() + position + length);
        position += length;
    }
    return frames;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MediaDir::MediaDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/qv-audio-XXXXXX";
    // mkdtemp replaces the XXXXXX in the string's own buffer with a unique name and creates the
    // directory.
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

MediaDir::~MediaDir()
{
    const std::string command = "rm -rf '" + m_path + "'";
    if (std::system(command.c_str()) != 0) {
        // Left behind in the temporary directory; nothing else to do in a destructor.
    }
}

void MediaDir::run(const std::string& command) const
{
    // All output is discarded, so a failure shows only as the exception naming the command.
    const std::string full = "cd '" + m_path + "' && " + command + " >/dev/null 2>&1";
    if (std::system(full.c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

namespace {

std::string signal(int rate, int channels, double seconds)
{
    std::ostringstream filter;
    // A 440 Hz tone is mixed with quiet noise of fixed seed, so each run encodes the same signal.
    filter << "-f lavfi -i 'sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds
           << "' -f lavfi -i 'anoisesrc=sample_rate=" << rate << ":duration=" << seconds
           << ":amplitude=0.05:seed=7' -filter_complex 'amix=inputs=2' -ac " << channels;
    return filter.str();
}

} // namespace

std::string MediaDir::encode(const std::string& name, int rate, int channels, double seconds,
                             const std::string& options) const
{
    const std::string path = m_path + "/" + name;
    struct stat info;
    // A file that exists is reused as it is, whatever parameters are passed now.
    if (stat(path.c_str(), &info) != 0)
        run("ffmpeg -nostdin -v error -y " + signal(rate, channels, seconds) + " " + options + " " + name);
    return path;
}

std::string MediaDir::wav(const std::string& name, int rate, int channels, double seconds) const
{
    // 16-bit PCM, with ffmpeg picking the container from the name's extension.
    return encode(name, rate, channels, seconds, "-c:a pcm_s16le");
}

} // namespace qvaudio
