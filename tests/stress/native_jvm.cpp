#include "native_jvm.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

namespace qvstress {

namespace {

const char* const CLASS_PATH = "com/vantrel/qorvista/streaming/media/codec/Tavimbra";
jclass const THE_CLASS = reinterpret_cast<jclass>(0x1000);
jfieldID const PERFORMANCE_FIELD = reinterpret_cast<jfieldID>(0x2000);
enum : uintptr_t { TRACE = 1, DEBUG_SWITCH, OTHER_SWITCH };

struct EnvBox {
    JNIEnv_ env;
    NativeJvm* owner;
};
struct VmBox {
    JavaVM_ vm;
    NativeJvm* owner;
};

NativeJvm& of(JNIEnv* env) { return *reinterpret_cast<EnvBox*>(env)->owner; }
NativeJvm& of(JavaVM* vm) { return *reinterpret_cast<VmBox*>(vm)->owner; }

// A write or read outside a Java array would throw in a real virtual machine: here it ends the test.
void outOfBounds(const char* call, jsize start, jsize length, size_t size)
{
    std::fprintf(stderr, "%s: region %d+%d outside an array of %zu\n", call, start, length, size);
    std::abort();
}

jclass JNICALL findClass(JNIEnv*, const char* name)
{
    return std::strcmp(name, CLASS_PATH) == 0 ? THE_CLASS : nullptr;
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass, const char* name, const char* sig)
{
    uintptr_t id = 0;
    if (std::strcmp(name, "trace") == 0 && std::strcmp(sig, "(Ljava/lang/String;I)V") == 0)
        id = TRACE;
    else if (std::strcmp(name, "traceLogDebugEnabled") == 0)
        id = DEBUG_SWITCH;
    else if (std::strncmp(name, "traceLog", 8) == 0)
        id = OTHER_SWITCH;
    return reinterpret_cast<jmethodID>(id);
}

jboolean JNICALL callStaticBooleanMethodV(JNIEnv* env, jclass, jmethodID id, va_list)
{
    if (reinterpret_cast<uintptr_t>(id) == DEBUG_SWITCH)
        return of(env).debug() ? JNI_TRUE : JNI_FALSE;
    return JNI_TRUE;
}

void JNICALL callStaticVoidMethodV(JNIEnv* env, jclass, jmethodID id, va_list args)
{
    jstring message = va_arg(args, jstring);
    jint level = va_arg(args, jint);
    if (reinterpret_cast<uintptr_t>(id) == TRACE)
        of(env).trace(message, level);
}

jstring JNICALL newStringUTF(JNIEnv* env, const char* text) { return of(env).newString(text); }
void JNICALL deleteLocalRef(JNIEnv* env, jobject ref) { of(env).deleteRef(ref); }
jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
void JNICALL exceptionClear(JNIEnv*) {}

jfieldID JNICALL getStaticFieldID(JNIEnv*, jclass, const char* name, const char* sig)
{
    return std::strcmp(name, "logNativePerformance") == 0 && std::strcmp(sig, "Z") == 0 ? PERFORMANCE_FIELD : nullptr;
}
jboolean JNICALL getStaticBooleanField(JNIEnv*, jclass, jfieldID) { return JNI_FALSE; }

jsize JNICALL getArrayLength(JNIEnv*, jarray array) { return static_cast<jsize>(ArrayBase::of(array).length()); }

jbyte* JNICALL getByteArrayElements(JNIEnv*, jbyteArray array, jboolean* isCopy)
{
    if (isCopy != nullptr)
        *isCopy = JNI_FALSE;
    std::vector<jbyte>& data = ByteArray::of(array).data();
    data.reserve(1); // a real virtual machine gives a pointer for an empty array too
    return data.data();
}

void JNICALL releaseByteArrayElements(JNIEnv*, jbyteArray, jbyte*, jint) {}

template <typename T> void setRegion(const char* call, jarray array, jsize start, jsize length, const T* from)
{
    std::vector<T>& data = JavaArray<T>::of(array).data();
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > data.size())
        outOfBounds(call, start, length, data.size());
    if (length > 0)
        std::memcpy(data.data() + start, from, static_cast<size_t>(length) * sizeof(T));
}

void JNICALL setIntArrayRegion(JNIEnv*, jintArray array, jsize start, jsize length, const jint* from)
{
    setRegion("SetIntArrayRegion", array, start, length, from);
}

void JNICALL setByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize length, const jbyte* from)
{
    setRegion("SetByteArrayRegion", array, start, length, from);
}

jint JNICALL attachCurrentThread(JavaVM* vm, void** penv, void*)
{
    *penv = of(vm).env();
    return JNI_OK;
}

jint JNICALL getEnv(JavaVM* vm, void** penv, jint)
{
    *penv = of(vm).env();
    return JNI_OK;
}

} // namespace

struct NativeJvm::Impl {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    EnvBox env{};
    VmBox vm{};
    std::atomic<bool> debug{false};
    mutable std::mutex mutex;
    std::vector<Line> lines;
    size_t debugLines = 0;
    std::map<const void*, std::unique_ptr<std::string>> strings;
};

NativeJvm::NativeJvm() : m_impl(new Impl)
{
    JNINativeInterface_& f = m_impl->functions;
    f.FindClass = findClass;
    f.GetStaticMethodID = getStaticMethodID;
    f.CallStaticBooleanMethodV = callStaticBooleanMethodV;
    f.CallStaticVoidMethodV = callStaticVoidMethodV;
    f.NewStringUTF = newStringUTF;
    f.DeleteLocalRef = deleteLocalRef;
    f.ExceptionCheck = exceptionCheck;
    f.ExceptionClear = exceptionClear;
    f.GetStaticFieldID = getStaticFieldID;
    f.GetStaticBooleanField = getStaticBooleanField;
    f.GetArrayLength = getArrayLength;
    f.GetByteArrayElements = getByteArrayElements;
    f.ReleaseByteArrayElements = releaseByteArrayElements;
    f.SetIntArrayRegion = setIntArrayRegion;
    f.SetByteArrayRegion = setByteArrayRegion;
    m_impl->invoke.AttachCurrentThread = attachCurrentThread;
    m_impl->invoke.GetEnv = getEnv;
    m_impl->env.env.functions = &m_impl->functions;
    m_impl->env.owner = this;
    m_impl->vm.vm.functions = &m_impl->invoke;
    m_impl->vm.owner = this;
}

NativeJvm::~NativeJvm() = default;

JavaVM* NativeJvm::vm() { return &m_impl->vm.vm; }
JNIEnv* NativeJvm::env() { return &m_impl->env.env; }
jclass NativeJvm::cls() const { return THE_CLASS; }
void NativeJvm::setDebug(bool on) { m_impl->debug = on; }
bool NativeJvm::debug() const { return m_impl->debug; }

std::vector<Line> NativeJvm::lines() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->lines;
}

size_t NativeJvm::debugLines() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->debugLines;
}

void NativeJvm::clearLines()
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->lines.clear();
    m_impl->debugLines = 0;
}

size_t NativeJvm::liveStrings() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->strings.size();
}

jstring NativeJvm::newString(const char* text)
{
    std::unique_ptr<std::string> value(new std::string(text));
    jstring ref = reinterpret_cast<jstring>(value.get());
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->strings[ref] = std::move(value);
    return ref;
}

void NativeJvm::deleteRef(jobject ref)
{
    if (ref == THE_CLASS)
        return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->strings.erase(ref);
}

void NativeJvm::trace(jstring message, jint level)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto entry = m_impl->strings.find(message);
    if (entry == m_impl->strings.end()) {
        std::fprintf(stderr, "trace with a string that is not alive\n");
        std::abort();
    }
    if (level == 1)
        ++m_impl->debugLines;
    else
        m_impl->lines.push_back({*entry->second, level});
}

bool isVideo(Kind kind) { return kind == Kind::H264 || kind == Kind::MPEG4 || kind == Kind::MPEG2; }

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
    static const char* const NAMES[] = {"h264", "mpeg4", "mpeg2", "aac", "mpeg_audio", "ac3"};
    return NAMES[static_cast<int>(kind)];
}

Library::Library(NativeJvm& jvm) : m_jvm(jvm)
{
    if (JNI_OnLoad(jvm.vm(), nullptr) != JNI_VERSION_1_4 || !QV_NATIVE(initClass)(env(), cls()))
        throw std::runtime_error("the library did not start");
}

jlong Library::open(Kind kind, jint id) const
{
    const std::string text = codecId(kind);
    ByteArray identifier(std::vector<jbyte>(text.begin(), text.end()));
    jbyteArray array = static_cast<jbyteArray>(identifier.handle());
    return isVideo(kind) ? QV_NATIVE(openVideoDecoder)(env(), cls(), array, id)
                         : QV_NATIVE(openAudioDecoder)(env(), cls(), array, id);
}

bool Library::close(Kind kind, jlong handle, jint id) const
{
    return (isVideo(kind) ? QV_NATIVE(closeVideoDecoder)(env(), cls(), handle, id)
                          : QV_NATIVE(closeAudioDecoder)(env(), cls(), handle, id)) == JNI_TRUE;
}

namespace {

std::string quote(const std::string& path) { return "'" + path + "'"; }

std::string encoderArgs(Kind kind, const std::string& size, int pictures, double seconds)
{
    std::ostringstream args;
    if (isVideo(kind)) {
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
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The packets ffprobe finds in the stream, as (position, size).
std::vector<std::pair<size_t, size_t>> packets(const std::string& path)
{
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
        if (havePos && haveSize) {
            result.emplace_back(pos, size);
            havePos = haveSize = false;
        }
    }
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
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvstress-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

MediaDir::~MediaDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

Stream MediaDir::make(Kind kind, const std::string& size, int pictures, double seconds) const
{
    std::ostringstream name;
    name << m_path << "/" << kindName(kind) << "-" << size << "-" << pictures << "-" << seconds;
    const std::string path = name.str();
    run("ffmpeg -nostdin -hide_banner -loglevel error -y " + encoderArgs(kind, size, pictures, seconds) + " " +
        quote(path));
    const Bytes bytes = readFile(path);
    Stream stream{kind, {}};
    for (const auto& packet : packets(path)) {
        if (packet.first + packet.second > bytes.size())
            throw std::runtime_error("packet beyond the end of " + path);
        Bytes call(bytes.begin() + packet.first, bytes.begin() + packet.first + packet.second);
        stream.calls.push_back(kind == Kind::H264 ? withLongStartCodes(call) : call);
    }
    return stream;
}

uint64_t hashBytes(const void* data, size_t size)
{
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
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (setup.format == 0) {
        IntArray picture(area);
        const jint n = QV_NATIVE(fillVideoBuffer)(env, library.cls(), handle,
                                                  static_cast<jintArray>(picture.handle()), static_cast<jlong>(area));
        return n > 0 ? hashBytes(picture.data().data(), area * sizeof(jint)) : 0;
    }
    ByteArray picture(area * 2);
    const jint n = QV_NATIVE(fillVideoByteBuffer)(env, library.cls(), handle,
                                                  static_cast<jbyteArray>(picture.handle()), static_cast<jlong>(area * 2));
    return n > 0 ? hashBytes(picture.data().data(), static_cast<size_t>(n)) : 0;
}

uint64_t fillAudio(const Library& library, jlong handle)
{
    ByteArray pcm(65536);
    const jint n = QV_NATIVE(fillAudioBuffer)(library.env(), library.cls(), handle,
                                              static_cast<jbyteArray>(pcm.handle()), 65536);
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
        jbyteArray array = static_cast<jbyteArray>(data.handle());
        const jint size = static_cast<jint>(call.size());
        jint result;
        if (isVideo(stream.kind))
            result = QV_NATIVE(decodeVideoData)(env, library.cls(), handle, array, size, setup.format,
                                                setup.targetWidth, setup.targetHeight);
        else
            result = QV_NATIVE(decodeAudioData)(env, library.cls(), handle, array, size);
        if (result == -1)
            ++out.invalid;
        if (result == 1)
            out.hashes.push_back(isVideo(stream.kind) ? fillVideo(library, handle, setup) : fillAudio(library, handle));
    }
    return library.close(stream.kind, handle, id);
}

} // namespace qvstress
