/*
 * Helpers for the stress and soak tests. They drive the library's JNI natives through a FakeJvm,
 * make test streams with ffmpeg, split them into per-call packets with ffprobe, and run decode
 * passes that hash every picture or audio block delivered. Library starts the library once on
 * construction; open and close then route each kind to the video or audio natives. MediaDir owns a
 * temporary directory, and make writes an encoded file there and returns its packets as a Stream.
 * decodePass opens a decoder, feeds each call, counts invalid results, hashes the outputs and
 * closes, so passes can be compared by their hash lists.
 */
#include "native_jvm.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace qvstress {

// Three kinds are video; every other kind is handled as audio.
bool isVideo(Kind kind) { return kind == Kind::H264 || kind == Kind::MPEG4 || kind == Kind::MPEG2; }

// Returns the identifier text the open natives receive for each kind; a value outside the cases
// gives an empty string.
const char* codecId(Kind kind)
{
    switch (kind) {
    case Kind::H264:
        return "49AD5275-DA0E-4684-8D8D-81EBE75BABFF";
    case Kind::MPEG4:
        return "7CE9522C-5B3D-48e9-99D6-6C99DBA784ED";
    case Kind::MPEG2:
        return "48060C24-3681-40c5-9450-DE0BE8AD0F98";
    case Kind::AAC:
        return "1C3C9FD0-3039-41b1-AA5E-0D6C5CAE78CD";
    case Kind::MPEG_AUDIO:
        return "5321840C-859E-4941-A852-ADF893CC1DBF";
    case Kind::AC3:
        return "1A8A1D6E-6C73-4fea-B645-411B9ADDC70A";
    }
    return "";
}

const char* kindName(Kind kind)
{
    // Indexed by the enum value, so this order must follow the order of Kind's enumerators.
    static const char* const NAMES[] = {"h264", "mpeg4", "mpeg2", "aac", "mpeg_audio", "ac3"};
    return NAMES[static_cast<int>(kind)];
}

Library::Library(FakeJvm& jvm) : m_jvm(jvm)
{
    // Construction throws unless JNI_OnLoad reports JNI 1.4 and initClass succeeds; the natives
    // are only called after both.
    if (JNI_OnLoad(jvm.vm(), nullptr) != JNI_VERSION_1_4 || !QV_NATIVE(initClass)(env(), cls()))
        throw std::runtime_error("the library did not start");
}

jlong Library::open(Kind kind, jint id) const
{
    const std::string text = codecId(kind);
    // The array holds the characters of the identifier without a terminating zero.
    ByteArray identifier(std::vector<jbyte>(text.begin(), text.end()));
    return isVideo(kind) ? QV_NATIVE(openVideoDecoder)(env(), cls(), identifier.handle(), id)
                         : QV_NATIVE(openAudioDecoder)(env(), cls(), identifier.handle(), id);
}

bool Library::close(Kind kind, jlong handle, jint id) const
{
    // Succeeds only when the native returns exactly JNI_TRUE.
    return (isVideo(kind) ? QV_NATIVE(closeVideoDecoder)(env(), cls(), handle, id)
                          : QV_NATIVE(closeAudioDecoder)(env(), cls(), handle, id)) == JNI_TRUE;
}

namespace {

std::string quote(const std::string& path) { return "'" + path + "'"; }

std::string encoderArgs(Kind kind, const std::string& size, int pictures, double seconds)
{
    std::ostringstream args;
    if (isVideo(kind)) {
        // Video is testsrc2 at 25 pictures a second with a GOP of 5 and one B-frame; audio is a
        // 440 Hz stereo sine at 48 kHz, lasting the given seconds.
        args << "-f lavfi -i testsrc2=size=" << size << ":rate=25 -frames:v " << pictures << " -g 5 -bf 1 ";
    } else {
        args << "-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t " << seconds << " ";
    }
    switch (kind) {
    case Kind::H264:
        args << "-c:v libx264 -f h264";
        break;
    case Kind::MPEG4:
        args << "-c:v mpeg4 -f m4v";
        break;
    case Kind::MPEG2:
        args << "-c:v mpeg2video -f mpeg2video";
        break;
    case Kind::AAC:
        args << "-c:a aac -f adts";
        break;
    case Kind::MPEG_AUDIO:
        // Turns off the Xing header and the ID3v2 tag, so the file holds only MP3 frames.
        args << "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3";
        break;
    case Kind::AC3:
        args << "-c:a ac3 -f ac3";
        break;
    }
    return args.str();
}

Bytes readFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path);
    Bytes bytes;
    uint8_t buffer[65536];
    size_t n;
    // Reads in 64 KiB chunks until fread returns 0.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

void run(const std::string& command)
{
    // Any nonzero exit status throws, naming the whole command.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The packets ffprobe finds in the stream, as (position, size).
std::vector<std::pair<size_t, size_t>> packets(const std::string& path)
{
    // ffprobe prints a pos= line and a size= line for each packet.
    const std::string command =
        "ffprobe -v error -show_entries packet=pos,size -of default=noprint_wrappers=1 " + quote(path);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run ffprobe");
    std::vector<std::pair<size_t, size_t>> result;
    size_t pos = 0, size = 0;
    bool havePos = false, haveSize = false;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        unsigned long long value = 0;
        if (std::sscanf(line, "pos=%llu", &value) == 1) {
            pos = value;
            havePos = true;
        } else if (std::sscanf(line, "size=%llu", &value) == 1) {
            size = value;
            haveSize = true;
        }
        // A packet is recorded once both values are seen, then both flags reset; the order of the
        // two lines does not matter.
        if (havePos && haveSize) {
            result.emplace_back(pos, size);
            havePos = haveSize = false;
        }
    }
    // A failing ffprobe or a stream with no packets throws, so a Stream never has an empty call
    // list from here.
    if (pclose(pipe) != 0 || result.empty())
        throw std::runtime_error("ffprobe found no packets in " + path);
    return result;
}

// The H.264 decoder takes only 4-byte start codes; x264 writes 3-byte ones inside an access unit.
Bytes withLongStartCodes(const Bytes& in)
{
    Bytes out;
    out.reserve(in.size() + 16);
    for (size_t i = 0; i < in.size(); ++i) {
        // A 00 00 01 not preceded by a zero gets an extra zero in front, e.g. 00 00 01 65 becomes
        // 00 00 00 01 65. An existing 00 00 00 01 is left alone, because at its second zero the
        // byte before is 0.
        const bool shortCode = i + 2 < in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 &&
                               (i == 0 || in[i - 1] != 0);
        if (shortCode)
            out.push_back(0);
        out.push_back(in[i]);
    }
    return out;
}

} // namespace

MediaDir::MediaDir()
{
    const char* tmp = std::getenv("TMPDIR");
    // Uses TMPDIR unless it is unset or empty.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvstress-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, so it needs this writable, zero-terminated copy.
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

MediaDir::~MediaDir()
{
    std::error_code ignored;
    // The error_code overload means the destructor never throws, even if removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

Stream MediaDir::make(Kind kind, const std::string& size, int pictures, double seconds) const
{
    std::ostringstream name;
    // The file name encodes every argument, so different requests get different files; an
    // identical request overwrites the old file because of -y.
    name << m_path << "/" << kindName(kind) << "-" << size << "-" << pictures << "-" << seconds;
    const std::string path = name.str();
    run("ffmpeg -nostdin -hide_banner -loglevel error -y " + encoderArgs(kind, size, pictures, seconds) + " " +
        quote(path));
    const Bytes bytes = readFile(path);
    Stream stream{kind, {}};
    for (const auto& packet : packets(path)) {
        // Each packet must lie wholly inside the file before it is copied.
        if (packet.first + packet.second > bytes.size())
            throw std::runtime_error("packet beyond the end of " + path);
        Bytes call(bytes.begin() + packet.first, bytes.begin() + packet.first + packet.second);
        stream.calls.push_back(kind == Kind::H264 ? withLongStartCodes(call) : call);
    }
    return stream;
}

uint64_t hashBytes(const void* data, size_t size)
{
    // FNV-1a over the bytes with the 64-bit offset basis and prime; the length is XORed in at the
    // end.
    uint64_t hash = 14695981039346656037ull;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash ^ size;
}

namespace {

uint64_t fillVideo(const Library& library, jlong handle, const VideoSetup& setup)
{
    JNIEnv* env = library.env();
    const jint width = QV_NATIVE(getDecodedVideoWidth)(env, library.cls(), handle);
    const jint height = QV_NATIVE(getDecodedVideoHeight)(env, library.cls(), handle);
    // The product is taken in size_t, so large sizes do not overflow jint.
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Format 0 fills one jint per pixel and hashes all area * 4 bytes. Other formats get a byte
    // buffer of 2 bytes per pixel and hash only the n bytes returned.
    if (setup.format == 0) {
        IntArray picture(area);
        const jint n =
            QV_NATIVE(fillVideoBuffer)(env, library.cls(), handle, picture.handle(), static_cast<jlong>(area));
        // A fill that returns nothing hashes as 0.
        return n > 0 ? hashBytes(picture.data().data(), area * sizeof(jint)) : 0;
    }
    ByteArray picture(area * 2);
    const jint n =
        QV_NATIVE(fillVideoByteBuffer)(env, library.cls(), handle, picture.handle(), static_cast<jlong>(area * 2));
    return n > 0 ? hashBytes(picture.data().data(), static_cast<size_t>(n)) : 0;
}

uint64_t fillAudio(const Library& library, jlong handle)
{
    // Each audio fetch offers at most 64 KiB.
    ByteArray pcm(65536);
    const jint n = QV_NATIVE(fillAudioBuffer)(library.env(), library.cls(), handle, pcm.handle(), 65536);
    return n > 0 ? hashBytes(pcm.data().data(), static_cast<size_t>(n)) : 0;
}

} // namespace

bool decodePass(const Library& library, const Stream& stream, const VideoSetup& setup, jint id, Output& out)
{
    const jlong handle = library.open(stream.kind, id);
    if (handle == 0)
        return false;
    JNIEnv* env = library.env();
    for (const Bytes& call : stream.calls) {
        ByteArray data(std::vector<jbyte>(call.begin(), call.end()));
        jbyteArray array = data.handle();
        const jint size = static_cast<jint>(call.size());
        jint result;
        if (isVideo(stream.kind))
            result = QV_NATIVE(decodeVideoData)(env, library.cls(), handle, array, size, setup.format,
                                                setup.targetWidth, setup.targetHeight);
        else
            result = QV_NATIVE(decodeAudioData)(env, library.cls(), handle, array, size);
        // A result of -1 counts as invalid; 1 means output is ready and is fetched and hashed at
        // once. Other results only move on to the next call.
        if (result == -1)
            ++out.invalid;
        if (result == 1)
            out.hashes.push_back(isVideo(stream.kind) ? fillVideo(library, handle, setup) : fillAudio(library, handle));
    }
    // A pass succeeds only if both the open and this close succeed.
    return library.close(stream.kind, handle, id);
}

} // namespace qvstress
