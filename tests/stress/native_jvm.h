// Drives the real natives of libTavimbra.so from C++ threads through the stand-in Java virtual machine
// (fake_jni.h, Java arrays owned by the calling thread): the six codec kinds, and test streams made with
// ffmpeg and cut into the calls the Java application makes.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_jni.h"

extern "C" {
#define QV_NATIVE(name) Java_com_vantrel_qorvista_streaming_media_codec_Tavimbra_##name
jint JNI_OnLoad(JavaVM* vm, void* reserved);
jboolean QV_NATIVE(initClass)(JNIEnv*, jclass);
jlong QV_NATIVE(openVideoDecoder)(JNIEnv*, jclass, jbyteArray, jint);
jlong QV_NATIVE(openAudioDecoder)(JNIEnv*, jclass, jbyteArray, jint);
jboolean QV_NATIVE(closeVideoDecoder)(JNIEnv*, jclass, jlong, jint);
jboolean QV_NATIVE(closeAudioDecoder)(JNIEnv*, jclass, jlong, jint);
jint QV_NATIVE(decodeVideoData)(JNIEnv*, jclass, jlong, jbyteArray, jint, jint, jint, jint);
jint QV_NATIVE(decodeAudioData)(JNIEnv*, jclass, jlong, jbyteArray, jint);
jint QV_NATIVE(fillVideoBuffer)(JNIEnv*, jclass, jlong, jintArray, jlong);
jint QV_NATIVE(fillVideoByteBuffer)(JNIEnv*, jclass, jlong, jbyteArray, jlong);
jint QV_NATIVE(fillAudioBuffer)(JNIEnv*, jclass, jlong, jbyteArray, jlong);
jint QV_NATIVE(getDecodedVideoWidth)(JNIEnv*, jclass, jlong);
jint QV_NATIVE(getDecodedVideoHeight)(JNIEnv*, jclass, jlong);
}

namespace qvstress {

typedef std::vector<uint8_t> Bytes;
using qvtest::ByteArray;
using qvtest::FakeJvm;
using qvtest::IntArray;
using qvtest::TraceLine;

enum class Kind { H264, MPEG4, MPEG2, AAC, MPEG_AUDIO, AC3 };
const Kind ALL_KINDS[] = {Kind::H264, Kind::MPEG4, Kind::MPEG2, Kind::AAC, Kind::MPEG_AUDIO, Kind::AC3};
bool isVideo(Kind kind);
const char* codecId(Kind kind);
const char* kindName(Kind kind);

// The library loaded into a fake JVM: JNI_OnLoad and initClass done.
class Library {
public:
    explicit Library(FakeJvm& jvm);
    FakeJvm& jvm() const { return m_jvm; }
    JNIEnv* env() const { return m_jvm.env(); }
    jclass cls() const { return m_jvm.cls(); }

    jlong open(Kind kind, jint id) const;
    bool close(Kind kind, jlong handle, jint id) const;

private:
    FakeJvm& m_jvm;
};

// A stream cut into the calls the Java application makes: H.264 by access unit (every start code of 4
// bytes), MPEG-2 and MPEG-4 one picture unit with its headers per call, audio one frame per call.
struct Stream {
    Kind kind;
    std::vector<Bytes> calls;
};

// A directory of its own, removed with the object.
class MediaDir {
public:
    MediaDir();
    ~MediaDir();
    MediaDir(const MediaDir&) = delete;
    MediaDir& operator=(const MediaDir&) = delete;

    // A stream of kind made with ffmpeg: testsrc2 pictures of the size given, or a tone of the length given.
    Stream make(Kind kind, const std::string& size = "96x64", int pictures = 10, double seconds = 0.3) const;

private:
    std::string m_path;
};

// What one pass of a decoder delivers: a 64-bit hash of each filled picture or PCM block, in order.
struct Output {
    std::vector<uint64_t> hashes;
    int invalid = 0; // decode calls that returned -1
};

// How a video decoder is fed: output format and target size.
struct VideoSetup {
    jint format; // 0 RGB32 (filled as ints with bars), 1 YUV 4:2:0 (filled as bytes)
    jint targetWidth;
    jint targetHeight;
};

// Opens a decoder of the stream's kind under id, decodes every call, fills after each result 1, closes.
// Returns false if the open or the close failed.
bool decodePass(const Library& library, const Stream& stream, const VideoSetup& setup, jint id, Output& out);

uint64_t hashBytes(const void* data, size_t size);

} // namespace qvstress
