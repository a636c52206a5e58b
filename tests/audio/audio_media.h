// Test media for the audio decoders: encoded at test time with Debian's encoders, cut into
// frames the way the Java application hands them over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvaudio {

typedef std::vector<uint8_t> Bytes;

enum class Framing { ADTS, AC3, MPEG };

// Length of the frame starting at data (0: no frame starts there, or its length is unknown).
size_t frameLength(const uint8_t* data, size_t size, Framing framing);
// The frames of a stream, back to back; stops at the first byte that does not start a frame.
std::vector<Bytes> splitFrames(const Bytes& stream, Framing framing);

Bytes readFile(const std::string& path);

// A directory of its own for one test program's media, removed with the object.
class MediaDir {
public:
    MediaDir();
    ~MediaDir();
    MediaDir(const MediaDir&) = delete;
    MediaDir& operator=(const MediaDir&) = delete;

    const std::string& path() const { return m_path; }
    // Runs a shell command in the directory; throws with its text when it fails.
    void run(const std::string& command) const;
    // Encodes a test signal (sine and noise) of the given length with ffmpeg's audio options
    // into name, once; returns the file's path.
    std::string encode(const std::string& name, int rate, int channels, double seconds,
                       const std::string& options) const;
    // The same signal as 16-bit WAV, for lame and twolame.
    std::string wav(const std::string& name, int rate, int channels, double seconds) const;

private:
    std::string m_path;
};

} // namespace qvaudio
