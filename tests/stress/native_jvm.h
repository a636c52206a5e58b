// Drives the real natives of libTavimbra.so from C++ threads: a stand-in Java virtual machine whose
// calls may come from any number of threads at once, Java arrays owned by the calling thread, the six
// codec kinds, and test streams made with ffmpeg and cut into the calls the Java application makes.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

struct Line {
    std::string text;
    int level;
};

// One process-wide stand-in: every JNI call it serves is safe from any thread.
class NativeJvm {
public:
    NativeJvm();
    ~NativeJvm();
    NativeJvm(const NativeJvm&) = delete;
    NativeJvm& operator=(const NativeJvm&) = delete;

    JavaVM* vm();
    JNIEnv* env();
    jclass cls() const;

    // What traceLogDebugEnabled() answers (the other levels are on); read when a decoder opens.
    void setDebug(bool on);
    // Lines at LOG_INFO and above; debug lines are only counted.
    std::vector<Line> lines() const;
    size_t debugLines() const;
    void clearLines();
    // Strings made by NewStringUTF and not deleted yet (must be 0 between calls).
    size_t liveStrings() const;

    // Called by the function tables.
    jstring newString(const char* text);
    void deleteRef(jobject ref);
    void trace(jstring message, jint level);
    bool debug() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A Java array as the natives see it; owned by the thread that uses it.
class ArrayBase {
public:
    virtual ~ArrayBase() = default;
    virtual size_t length() const = 0;
    jarray handle() { return reinterpret_cast<jarray>(static_cast<ArrayBase*>(this)); }
    static ArrayBase& of(jarray array) { return *reinterpret_cast<ArrayBase*>(array); }
};

template <typename T> class JavaArray : public ArrayBase {
public:
    explicit JavaArray(size_t length = 0) : m_data(length) {}
    explicit JavaArray(const std::vector<T>& data) : m_data(data) {}
    size_t length() const override { return m_data.size(); }
    std::vector<T>& data() { return m_data; }
    const std::vector<T>& data() const { return m_data; }
    // An array of another element type ends the test: a real virtual machine would not have let it through.
    static JavaArray& of(jarray array)
    {
        JavaArray* typed = dynamic_cast<JavaArray*>(&ArrayBase::of(array));
        if (typed == nullptr)
            std::abort();
        return *typed;
    }

private:
    std::vector<T> m_data;
};
typedef JavaArray<jbyte> ByteArray;
typedef JavaArray<jint> IntArray;

enum class Kind { H264, MPEG4, MPEG2, AAC, MPEG_AUDIO, AC3 };
const Kind ALL_KINDS[] = {Kind::H264, Kind::MPEG4, Kind::MPEG2, Kind::AAC, Kind::MPEG_AUDIO, Kind::AC3};
bool isVideo(Kind kind);
const char* codecId(Kind kind);
const char* kindName(Kind kind);

// The library loaded into a NativeJvm: JNI_OnLoad and initClass done.
class Library {
public:
    explicit Library(NativeJvm& jvm);
    NativeJvm& jvm() const { return m_jvm; }
    JNIEnv* env() const { return m_jvm.env(); }
    jclass cls() const { return m_jvm.cls(); }

    jlong open(Kind kind, jint id) const;
    bool close(Kind kind, jlong handle, jint id) const;

private:
    NativeJvm& m_jvm;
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
