// JNI bridge of com.vantrel.qorvista.streaming.media.codec.Tavimbra.
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "IppAudioDecoder.h"
#include "IppCodec.h"
#include "IppCodecFactory.h"
#include "IppVideoDecoder.h"
#include "JNILogger.h"
#include "ipp_core.h"
#include "umc_core.h"
#include "vm_core.h"

using Vantrel::IppAudioDecoder;
using Vantrel::IppCodec;
using Vantrel::IppCodecFactory;
using Vantrel::IppVideoDecoder;
using Vantrel::JNILogger;
using Vantrel::LOG_DEBUG;
using Vantrel::LOG_ERROR;
using Vantrel::LOG_INFO;
using Vantrel::LOG_LEVEL;
using Vantrel::LOG_WARN;

// Keyed by the Java instance id. Each entry holds the owning reference that keeps a decoder alive
// while Java uses its raw handle.
typedef std::map<jint, IppCodec::ptr> MAP_CODEC;

namespace {

// Decoders still registered when the library's static data goes are destroyed here; the
// virtual machine may already be gone, so their last lines go to standard output.
struct CodecRegistry {
    MAP_CODEC codecs;
    ~CodecRegistry()
    {
        JNILogger::disableJava();
        codecs.clear();
    }
};

} // namespace

// Set to 1 by loadInitLibrary and reported by initClass.
static Ipp32u isLibIppCodecInitialised = 0;
static CodecRegistry global_registry_video;
static CodecRegistry global_registry_audio;
// The maps are reached through their registries, so static destruction clears them in
// ~CodecRegistry with Java logging already off.
static MAP_CODEC& global_map_codecs_video = global_registry_video.codecs;
static MAP_CODEC& global_map_codecs_audio = global_registry_audio.codecs;
static vm_mutex global_mutex_codecs; // zero-initialised: not valid until initClass
static std::atomic<bool> logPerformance(false); // written by every initClass while opens read it

static const jsize zeroBufferSize = 4096;
// Zeroed source for black bars. IntArrayWriter::zeros takes it in pieces of at most zeroBufferSize
// ints, so any bar length works.
static const jint zeroBuffer[zeroBufferSize] = {};

namespace {

class JniLine {
public:
    // Builds one log line prefixed with the method name, then sends it in a single call.
    explicit JniLine(const char* in_method) { m_text << "Tavimbra[" << in_method << "] - "; }
    template <typename T> JniLine& operator<<(const T& in_value)
    {
        m_text << in_value;
        return *this;
    }
    // The default target, global_cached_jvm, is set only at the end of JNI_OnLoad, so JNI_OnLoad
    // and JNI_OnUnload pass their vm explicitly.
    void send(LOG_LEVEL in_level, JavaVM* in_jvm = global_cached_jvm) const
    {
        JNILogger::logToJava(in_jvm, in_level, m_text.str());
    }

private:
    std::ostringstream m_text;
};

// Logging from inside a catch handler may itself throw, and swallowing that here keeps any C++
// exception from leaving a JNI entry point into Java.
void sendException(const char* in_method)
{
    try {
        (JniLine(in_method) << "Exception caught!").send(LOG_ERROR);
    } catch (...) {
    }
}

Ipp32u loadInitLibrary()
{
    // The flag is set before ippStaticInit runs, and startLibraryOnce ignores the return value.
    isLibIppCodecInitialised = 1;
    ippStaticInit();
    return isLibIppCodecInitialised;
}

// The registry lock and the platform start once in the life of the library, however often and from however
// many threads initClass runs: creating the lock again would pull it from under opens and closes that hold
// or wait for it. A failed creation is final, so opens and closes never change between locked and unlocked
// while they run. Gives the creation's status to the call that made it, 0 to every other call.
int startLibraryOnce()
{
    static std::once_flag started;
    int status = 0;
    // Only the first caller's lambda runs, so only that call can return a non-zero mutex status.
    std::call_once(started, [&status] {
        status = vm_mutex_init(&global_mutex_codecs);
        loadInitLibrary();
    });
    return status;
}

// A handle of 0 yields null, which every caller treats as no decoder. The pointer stays valid only
// while the registry entry for its codec exists.
template <typename Interface> Interface* decoderFromHandle(jlong in_handle)
{
    // Only the low bits that fit a pointer count on a 32-bit target.
    return reinterpret_cast<Interface*>(static_cast<uintptr_t>(static_cast<Ipp64u>(in_handle)));
}

template <typename Interface> jlong handleOf(Interface* in_decoder)
{
    return static_cast<jlong>(static_cast<Ipp64u>(reinterpret_cast<uintptr_t>(in_decoder)));
}

template <typename Interface>
jlong openDecoder(JNIEnv* poEnv, jclass poClass, jbyteArray aucCodecId, jint uiInstanceId, MAP_CODEC& registry,
                  const char* in_method)
{
    // The lock is held for the whole open, including creation, registration and the log line.
    UMC::AutomaticMutex lock(global_mutex_codecs);
    IppCodec::ptr codec = IppCodecFactory::createDecoder(poEnv, poClass, uiInstanceId, aucCodecId);
    if (!codec)
        return 0;
    // A codec of the wrong kind for this Interface yields 0 and is never registered, so it is
    // destroyed when codec goes out of scope.
    boost::shared_ptr<Interface> decoder = boost::dynamic_pointer_cast<Interface>(codec);
    if (!decoder)
        return 0;
    // The flag is read only at open, so a later initClass changes only decoders opened after it.
    if (logPerformance)
        decoder->enablePerformance();
    // The handle is taken from the cast pointer, not codec.get(), because a base and a derived
    // pointer to the same object may have different addresses.
    const jlong handle = handleOf(decoder.get());
    // A repeated instance id replaces the old entry, dropping the registry's reference to the
    // earlier codec while the lock is held.
    registry[uiInstanceId] = codec;
    (JniLine(in_method) << "Instance:" << uiInstanceId << ", ID:" << handle).send(LOG_INFO);
    return handle;
}

// The lookup uses the instance id alone; the handle is only tested for <= 0 and logged. Returns
// JNI_FALSE when the id is not registered, so a second close of the same id fails.
jboolean closeDecoder(jlong roIppCodecHandle, jint uiInstanceId, MAP_CODEC& registry, const char* in_method)
{
    bool result = true;
    // A zero or negative handle counts as already closed and leaves the registry untouched.
    if (roIppCodecHandle <= 0)
        return JNI_TRUE;
    IppCodec::ptr removed;
    size_t remaining = 0;
    {
        UMC::AutomaticMutex lock(global_mutex_codecs);
        MAP_CODEC::iterator entry = registry.find(uiInstanceId);
        if (entry != registry.end()) {
            // The codec is moved out of the map so that its destruction happens after the lock is
            // released.
            removed = entry->second;
            registry.erase(entry);
        } else {
            result = false;
        }
        // The size is read while still locked, so the logged count matches this erase.
        remaining = registry.size();
    }
    if (result) {
        (JniLine(in_method) << "Instance:" << uiInstanceId << ", JAVA ID:" << roIppCodecHandle
                            << ", MAP ID:" << static_cast<Ipp64u>(reinterpret_cast<uintptr_t>(removed.get()))
                            << ", REMOVED FROM INTERNAL MAP, SIZE: " << remaining)
            .send(LOG_INFO);
    } else {
        (JniLine(in_method) << "Instance:" << uiInstanceId << ", JAVA ID:" << roIppCodecHandle
                            << ", INSTANCE NOT FOUND INSIDE INTERNAL MAP")
            .send(LOG_ERROR);
    }
    removed.reset(); // destroyed after the line and outside the lock
    return result ? JNI_TRUE : JNI_FALSE;
}

// Java sees 1 for success, -1 for an invalid stream and 0 for every other status.
jint mapStatus(UMC::Status in_status)
{
    if (in_status == UMC::UMC_OK)
        return 1;
    if (in_status == UMC::UMC_ERR_INVALID_STREAM)
        return -1;
    return 0;
}

// Array elements held for the length of a decode call, released without copying back.
class PinnedBytes {
public:
    PinnedBytes(JNIEnv* poEnv, jbyteArray in_array) : m_env(poEnv), m_array(in_array)
    {
        jboolean isArrayCopy = JNI_FALSE;
        m_bytes = m_env->GetByteArrayElements(m_array, &isArrayCopy);
        // When pinning fails, the pending Java exception is cleared and data() returns null, which
        // decodeData turns into a 0 result.
        if (m_bytes == nullptr)
            m_env->ExceptionClear();
    }
    ~PinnedBytes() { release(); }
    PinnedBytes(const PinnedBytes&) = delete;
    PinnedBytes& operator=(const PinnedBytes&) = delete;

    Ipp8u* data() const { return reinterpret_cast<Ipp8u*>(m_bytes); }
    // Nulls the pointer after releasing, so an explicit release followed by the destructor
    // releases only once.
    void release()
    {
        if (m_bytes != nullptr)
            m_env->ReleaseByteArrayElements(m_array, m_bytes, JNI_ABORT);
        m_bytes = nullptr;
    }

private:
    JNIEnv* m_env;
    jbyteArray m_array;
    jbyte* m_bytes;
};

// The size Java states must lie within the array it passes.
bool checkDecodeSize(JNIEnv* poEnv, jbyteArray in_array, jint in_size, int in_instanceId, const char* in_method)
{
    const jsize length = poEnv->GetArrayLength(in_array);
    // Example: a stated size of 100 with a 64-element array is rejected, and so is any negative
    // size. This check runs before pinning.
    if (in_size >= 0 && in_size <= length)
        return true;
    (JniLine(in_method) << "Instance:" << in_instanceId << ", size " << in_size << " exceeds the array length "
                        << length)
        .send(LOG_ERROR);
    return false;
}

// Runs the checks in order: handle, null array, size against the real array length, then pinning.
// It then calls the decode lambda and releases the pin before forwarding platform messages. Any
// exception gives 0, unless it comes after the status is mapped, in which case that mapped value
// is returned.
template <typename Interface, typename DecodeCall>
jint decodeData(JNIEnv* poEnv, jlong roIppCodecHandle, jbyteArray in_byteDataSrc, jint in_byteDataSrcSize,
                const char* in_method, DecodeCall in_decode)
{
    jint result = 0;
    try {
        Interface* decoder = decoderFromHandle<Interface>(roIppCodecHandle);
        if (decoder == nullptr) {
            (JniLine(in_method) << "Instance: NULL").send(LOG_ERROR);
            return 0;
        }
        if (in_byteDataSrc == nullptr)
            return 0;
        if (!checkDecodeSize(poEnv, in_byteDataSrc, in_byteDataSrcSize, decoder->getID(), in_method))
            return 0;
        // If in_decode throws, the destructor still releases the elements without copying back.
        PinnedBytes bytes(poEnv, in_byteDataSrc);
        if (bytes.data() == nullptr)
            return 0;
        (JniLine(in_method) << "Instance:" << decoder->getID() << ", Decode...").send(LOG_DEBUG);
        // The cast is exact because checkDecodeSize has already rejected negative sizes.
        const UMC::Status umcResult = in_decode(decoder, bytes.data(), static_cast<Ipp32u>(in_byteDataSrcSize));
        bytes.release();
        result = mapStatus(umcResult);
        decoder->forwardPlatformMessages();
        (JniLine(in_method) << "Instance:" << decoder->getID() << ", Decode...done!").send(LOG_DEBUG);
    } catch (...) {
        sendException(in_method);
    }
    return result;
}

// Java code 0 selects RGB32 and 1 selects YUV420. Any other value logs a warning and uses RGB32.
UMC::ColorFormat outputFormatOf(jint in_videoOutFormat, int in_instanceId)
{
    if (in_videoOutFormat == 0)
        return UMC::RGB32;
    if (in_videoOutFormat == 1)
        return UMC::YUV420;
    (JniLine("decodeVideoData") << "Instance:" << in_instanceId << " specified VideoOutputFormat is unknown"
                                << in_videoOutFormat << ". Fall back to RGB32.")
        .send(LOG_WARN);
    return UMC::RGB32;
}

// Writes ints of one source into the Java array; black runs come from zeroBuffer in pieces.
class IntArrayWriter {
public:
    IntArrayWriter(JNIEnv* poEnv, jintArray in_array) : m_env(poEnv), m_array(in_array) {}

    // Example: 10000 ints are written as pieces of 4096, 4096 and 1808. The jsize casts hold
    // because placePicture checks the extent against the array length first.
    void zeros(Ipp64u in_offset, Ipp64u in_count) const
    {
        while (in_count > 0) {
            const jsize piece = static_cast<jsize>(std::min<Ipp64u>(in_count, zeroBufferSize));
            m_env->SetIntArrayRegion(m_array, static_cast<jsize>(in_offset), piece, zeroBuffer);
            in_offset += piece;
            in_count -= piece;
        }
    }
    void picture(Ipp64u in_offset, const jint* in_source, Ipp64u in_count) const
    {
        m_env->SetIntArrayRegion(m_array, static_cast<jsize>(in_offset), static_cast<jsize>(in_count), in_source);
    }

private:
    JNIEnv* m_env;
    jintArray m_array;
};

// All four sizes come from the decoder. degenerate, letterbox and pillarbox choose one of three
// layouts, and extent gives the array length that layout needs.
struct Placement {
    Ipp32u displayWidth, displayHeight, decodedWidth, decodedHeight;

    // A display left 0 on one side by a target no picture could take shows nothing; 0 x 0 is no display at all.
    bool degenerate() const { return (displayWidth == 0) != (displayHeight == 0); }
    // Compared in 64 bits: the margin must not wrap around.
    bool letterbox() const { return displayHeight > Ipp64u(decodedHeight) + 4; }
    // Letterbox wins whenever both sides exceed their margin.
    bool pillarbox() const { return !letterbox() && displayWidth > Ipp64u(decodedWidth) + 4; }
    // Letterbox with equal widths copies the picture as one block. Every other letterbox, and
    // every pillarbox, copies it row by row.
    bool rowWise() const { return letterbox() ? displayWidth != decodedWidth : pillarbox(); }

    // One past the last int the placement writes.
    Ipp64u extent(Ipp64u in_intArraySize) const
    {
        // A 0 x 0 display is neither letterbox nor pillarbox, so it takes the plain copy and
        // returns in_intArraySize.
        const Ipp64u displayArea = Ipp64u(displayWidth) * displayHeight;
        if (letterbox()) {
            // Example: display 1280 x 1080 and decoded 1280 x 720 give above = 180 and pictureEnd
            // = 180 * 1280 + 921600 = 1152000, so the display area 1382400 wins.
            const Ipp64u above = (displayHeight - decodedHeight) / 2;
            const Ipp64u pictureEnd = displayWidth == decodedWidth
                                          ? above * displayWidth + in_intArraySize
                                          : (above + decodedHeight - 1) * displayWidth + decodedWidth;
            return std::max(displayArea, pictureEnd);
        }
        if (pillarbox()) {
            const Ipp64u left = (displayWidth - decodedWidth) / 2;
            // Example: display 1920 x 1080 and decoded 1440 x 1080 give left = 240 and pictureEnd
            // = 1079 * 1920 + 1680 = 2073360, so the area 2073600 wins.
            const Ipp64u pictureEnd = decodedHeight == 0 ? 0 : (decodedHeight - 1) * Ipp64u(displayWidth) + left + decodedWidth;
            return std::max(displayArea, pictureEnd);
        }
        return in_intArraySize;
    }
};

void placeLetterbox(const IntArrayWriter& out, const Placement& p, const jint* picture, Ipp64u intArraySize)
{
    // Any odd row left over goes below the picture: a gap of 361 rows puts 180 above and 181
    // below.
    const Ipp32u rowsAbove = (p.displayHeight - p.decodedHeight) / 2;
    for (Ipp32u i = 0; i < rowsAbove; ++i)
        out.zeros(Ipp64u(i) * p.displayWidth, p.displayWidth);
    Ipp64u displayOffset = Ipp64u(p.displayWidth) * rowsAbove;
    if (p.displayWidth == p.decodedWidth) {
        // With equal widths, the whole decoded buffer goes in one block, including any ints beyond
        // width x height.
        out.picture(displayOffset, picture, intArraySize);
        displayOffset += Ipp64u(p.decodedHeight) * p.displayWidth;
    } else {
        for (Ipp32u j = 0; j < p.decodedHeight; ++j) {
            out.picture(displayOffset, picture + Ipp64u(j) * p.decodedWidth, p.decodedWidth);
            displayOffset += p.displayWidth;
        }
    }
    // The division is defined because letterbox needs displayHeight > 4 and degenerate already
    // rejected a zero width with a non-zero height. Example: rows 180 + 720 end at row 900,
    // leaving 180 rows to clear.
    const Ipp64u endClearLines = p.displayHeight - displayOffset / p.displayWidth;
    for (Ipp64u i = 0; i < endClearLines; ++i) {
        out.zeros(displayOffset, p.displayWidth);
        displayOffset += p.displayWidth;
    }
}

void placePillarbox(const IntArrayWriter& out, const Placement& p, const jint* picture)
{
    // Example: display width 1921 and decoded width 1440 give a left bar of 240, startOffset 1680
    // and a right bar of 241.
    const Ipp32u leftBar = (p.displayWidth - p.decodedWidth) / 2;
    const Ipp32u startOffset = p.decodedWidth + leftBar;
    const Ipp32u clearWidth = p.displayWidth - startOffset;
    // Both bars are cleared on every display row before any picture row is written.
    for (Ipp32u i = 0; i < p.displayHeight; ++i)
        out.zeros(Ipp64u(i) * p.displayWidth, leftBar);
    for (Ipp32u i = 0; i < p.displayHeight; ++i)
        out.zeros(Ipp64u(i) * p.displayWidth + startOffset, clearWidth);
    Ipp64u displayOffset = leftBar;
    for (Ipp32u j = 0; j < p.decodedHeight; ++j) {
        out.picture(displayOffset, picture + Ipp64u(j) * p.decodedWidth, p.decodedWidth);
        displayOffset += p.displayWidth;
    }
}

// The picture into the display-sized Java picture; 0 when it does not fit what Java gave.
jint placePicture(JNIEnv* poEnv, jintArray videoBuffer, jlong videoBufferSize, IppVideoDecoder* decoder)
{
    const Ipp8u* pbVideoData = decoder->getDecodeMemory();
    const Ipp32u sizeVideoData = decoder->getDecodeMemorySize();
    // Any trailing bytes that do not make a whole int are dropped. The return value is this int
    // count, not the display area.
    const Ipp64u intArraySize = sizeVideoData / 4;
    if (pbVideoData == nullptr || sizeVideoData == 0 || videoBuffer == nullptr)
        return 0;
    // The first check is against the size Java states. Later checks use the real array length.
    if (static_cast<jlong>(intArraySize) > videoBufferSize)
        return 0;

    Placement p;
    p.displayHeight = decoder->getDisplayHeight();
    p.displayWidth = decoder->getDisplayWidth();
    p.decodedHeight = decoder->getDecodedHeight();
    p.decodedWidth = decoder->getDecodedWidth();
    if (p.degenerate())
        return 0;
    // Row-wise placement reads decoded width x height ints: never more than the picture holds.
    if (p.rowWise() && Ipp64u(p.decodedWidth) * p.decodedHeight > intArraySize)
        return 0;
    // Every layout writes below this extent, so one comparison keeps all the jsize offsets inside
    // the array.
    if (p.extent(intArraySize) > static_cast<Ipp64u>(poEnv->GetArrayLength(videoBuffer)))
        return 0;

    const IntArrayWriter out(poEnv, videoBuffer);
    const jint* picture = reinterpret_cast<const jint*>(pbVideoData);
    if (p.letterbox())
        placeLetterbox(out, p, picture, intArraySize);
    else if (p.pillarbox())
        placePillarbox(out, p, picture);
    else
        out.picture(0, picture, intArraySize);
    return static_cast<jint>(intArraySize);
}

// Copies a block of bytes from index 0 when it fits both the stated and the real array size.
jint copyBytes(JNIEnv* poEnv, jbyteArray in_buffer, jlong in_bufferSize, const Ipp8u* in_data, Ipp32u in_size)
{
    if (in_data == nullptr || in_size == 0 || in_buffer == nullptr)
        return 0;
    // Only the byte count is checked against the buffer. The return value is that count, or 0 when
    // there is no data or the buffer is too small.
    const jlong byteArraySize = static_cast<jlong>(in_size);
    if (byteArraySize > in_bufferSize || byteArraySize > poEnv->GetArrayLength(in_buffer))
        return 0;
    poEnv->SetByteArrayRegion(in_buffer, 0, static_cast<jsize>(byteArraySize), reinterpret_cast<const jbyte*>(in_data));
    return static_cast<jint>(byteArraySize);
}

template <typename Fill> jint fillVideo(JNIEnv* poEnv, jlong roIppCodecHandle, const char* in_method, Fill in_fill)
{
    // A null handle returns 0 without flushing anything.
    IppVideoDecoder* decoder = decoderFromHandle<IppVideoDecoder>(roIppCodecHandle);
    if (decoder == nullptr)
        return 0;
    jint fillResult = 0;
    try {
        fillResult = in_fill(decoder);
    } catch (...) {
        sendException(in_method);
    }
    // A failed array write leaves a pending Java exception. It is cleared so that the JNI calls
    // made while flushing and logging are legal.
    if (poEnv->ExceptionCheck())
        poEnv->ExceptionClear();
    try {
        // The decode memory is flushed whether the fill succeeded, returned 0 or threw.
        decoder->flushLastDecodeMemory();
    } catch (...) {
        sendException(in_method);
    }
    return fillResult;
}

template <typename Interface, typename Query> jint query(jlong roIppCodecHandle, Query in_query)
{
    Interface* decoder = decoderFromHandle<Interface>(roIppCodecHandle);
    // A null handle reads as 0, which is indistinguishable from a real 0 value.
    return decoder == nullptr ? 0 : static_cast<jint>(in_query(decoder));
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    try {
        JNIEnv* env = nullptr;
        // Any other JNI version refusal makes the load fail with -1.
        if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
            (JniLine("JNI_OnLoad") << "JNI version is not supported").send(LOG_ERROR, vm);
            return -1;
        }
        (JniLine("JNI_OnLoad") << "JNI version supported").send(LOG_INFO, vm);
        // The JVM is cached only after the version check, so later log lines can reach Java from
        // calls that have no vm argument.
        global_cached_jvm = vm;
        return JNI_VERSION_1_4;
    } catch (...) {
        return -1;
    }
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*)
{
    try {
        (JniLine("JNI_OnUnload") << "Leaving dynamic library").send(LOG_INFO, vm);
    } catch (...) {
    }
}

// Builds the exported JNI symbol names from the Java class path. Renaming or moving that class
// requires changing this prefix.
#define TAVIMBRA_NATIVE(name) Java_com_vantrel_qorvista_streaming_media_codec_Tavimbra_##name

JNIEXPORT jboolean JNICALL TAVIMBRA_NATIVE(initClass)(JNIEnv* poEnv, jclass poClass)
{
    try {
        // Every call after the first gets status 0, so a mutex failure is logged only once.
        const int status = startLibraryOnce();
        if (status != 0)
            (JniLine("initClass") << "MUTEX INIT ERROR:" << status).send(LOG_INFO);
        jfieldID field = poEnv->GetStaticFieldID(poClass, "logNativePerformance", "Z");
        // A missing field leaves a NoSuchFieldError pending. It is cleared, and the flag keeps its
        // previous value.
        if (field == nullptr)
            poEnv->ExceptionClear();
        else
            logPerformance = poEnv->GetStaticBooleanField(poClass, field) != JNI_FALSE;
        (JniLine("initClass") << "Result:" << isLibIppCodecInitialised).send(LOG_INFO);
    } catch (...) {
        sendException("initClass");
    }
    // Returns JNI_TRUE even after a mutex failure or an exception.
    return JNI_TRUE;
}

JNIEXPORT jlong JNICALL TAVIMBRA_NATIVE(openVideoDecoder)(JNIEnv* poEnv, jclass poClass, jbyteArray aucCodecId,
                                                          jint uiInstanceId)
{
    try {
        return openDecoder<IppVideoDecoder>(poEnv, poClass, aucCodecId, uiInstanceId, global_map_codecs_video,
                                            "openVideoDecoder");
    } catch (...) {
        sendException("openVideoDecoder");
        // A failed open, whether by exception or inside openDecoder, gives handle 0.
        return 0;
    }
}

JNIEXPORT jlong JNICALL TAVIMBRA_NATIVE(openAudioDecoder)(JNIEnv* poEnv, jclass poClass, jbyteArray aucCodecId,
                                                          jint uiInstanceId)
{
    try {
        return openDecoder<IppAudioDecoder>(poEnv, poClass, aucCodecId, uiInstanceId, global_map_codecs_audio,
                                            "openAudioDecoder");
    } catch (...) {
        sendException("openAudioDecoder");
        return 0;
    }
}

JNIEXPORT jboolean JNICALL TAVIMBRA_NATIVE(closeVideoDecoder)(JNIEnv*, jclass, jlong roIppCodecHandle,
                                                              jint uiInstanceId)
{
    try {
        return closeDecoder(roIppCodecHandle, uiInstanceId, global_map_codecs_video, "closeVideoDecoder");
    } catch (...) {
        sendException("closeVideoDecoder");
        // An exception during close reports JNI_FALSE even if the entry may already be removed.
        return JNI_FALSE;
    }
}

JNIEXPORT jboolean JNICALL TAVIMBRA_NATIVE(closeAudioDecoder)(JNIEnv*, jclass, jlong roIppCodecHandle,
                                                              jint uiInstanceId)
{
    try {
        return closeDecoder(roIppCodecHandle, uiInstanceId, global_map_codecs_audio, "closeAudioDecoder");
    } catch (...) {
        sendException("closeAudioDecoder");
        return JNI_FALSE;
    }
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(decodeVideoData)(JNIEnv* poEnv, jclass, jlong roIppCodecHandle,
                                                        jbyteArray in_byteDataSrc, jint in_byteDataSrcSize,
                                                        jint in_videoOutFormat, jint in_targetWidth,
                                                        jint in_targetHeight)
{
    return decodeData<IppVideoDecoder>(
        poEnv, roIppCodecHandle, in_byteDataSrc, in_byteDataSrcSize, "decodeVideoData",
        [&](IppVideoDecoder* decoder, Ipp8u* pucVideoData, Ipp32u size) {
            // The output format is resolved on each decode, after the input has been pinned.
            const UMC::ColorFormat outputFormat = outputFormatOf(in_videoOutFormat, decoder->getID());
            return decoder->decode(pucVideoData, size, outputFormat, static_cast<Ipp32u>(in_targetWidth),
                                   static_cast<Ipp32u>(in_targetHeight));
        });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(decodeAudioData)(JNIEnv* poEnv, jclass, jlong roIppCodecHandle,
                                                        jbyteArray in_byteDataSrc, jint in_byteDataSrcSize)
{
    return decodeData<IppAudioDecoder>(
        poEnv, roIppCodecHandle, in_byteDataSrc, in_byteDataSrcSize, "decodeAudioData",
        [](IppAudioDecoder* decoder, Ipp8u* pucAudioData, Ipp32u size) { return decoder->decode(pucAudioData, size); });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(fillVideoBuffer)(JNIEnv* poEnv, jclass, jlong roIppCodecHandle,
                                                        jintArray videoBuffer, jlong videoBufferSize)
{
    // Writes the picture as ints laid out to the display size; the result is the decoded int
    // count.
    return fillVideo(poEnv, roIppCodecHandle, "fillVideoBuffer", [&](IppVideoDecoder* decoder) {
        return placePicture(poEnv, videoBuffer, videoBufferSize, decoder);
    });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(fillVideoByteBuffer)(JNIEnv* poEnv, jclass, jlong roIppCodecHandle,
                                                            jbyteArray videoBuffer, jlong videoBufferSize)
{
    // Copies the decoded memory as raw bytes from index 0, with no placement.
    return fillVideo(poEnv, roIppCodecHandle, "fillVideoByteBuffer", [&](IppVideoDecoder* decoder) {
        return copyBytes(poEnv, videoBuffer, videoBufferSize, decoder->getDecodeMemory(),
                         decoder->getDecodeMemorySize());
    });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(fillAudioBuffer)(JNIEnv* poEnv, jclass, jlong roIppCodecHandle,
                                                        jbyteArray audioBuffer, jlong audioBufferSize)
{
    IppAudioDecoder* decoder = decoderFromHandle<IppAudioDecoder>(roIppCodecHandle);
    if (decoder == nullptr)
        return 0;
    jint fillResult = 0;
    try {
        fillResult = copyBytes(poEnv, audioBuffer, audioBufferSize, decoder->getDecodeMemory(),
                               decoder->getDecodeMemorySize());
    } catch (...) {
        sendException("fillAudioBuffer");
    }
    // Unlike the video fills, the audio fill clears a pending exception but never flushes decode
    // memory.
    if (poEnv->ExceptionCheck())
        poEnv->ExceptionClear();
    return fillResult;
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getEncodedVideoWidth)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle, [](IppVideoDecoder* d) { return d->getEncodedWidth(); });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getEncodedVideoHeight)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle, [](IppVideoDecoder* d) { return d->getEncodedHeight(); });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getEncodedVideoInterlacingType)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle, [](IppVideoDecoder* d) { return d->getEncodedPolarity(); });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getDecodedVideoWidth)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle, [](IppVideoDecoder* d) {
        // Reports the larger of decoded and display width, the row length that fillVideoBuffer
        // lays out. Example: decoded 1440 with display 1920 reports 1920.
        return std::max(d->getDecodedWidth(), d->getDisplayWidth());
    });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getDecodedVideoHeight)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle, [](IppVideoDecoder* d) {
        // Reports the larger of decoded and display height, matching the row count of the
        // letterboxed layout.
        return std::max(d->getDecodedHeight(), d->getDisplayHeight());
    });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getDecodeVideoTimeAvg)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppVideoDecoder>(roIppCodecHandle,
                                  [](IppVideoDecoder* d) { return d->getDecodeTimeAvgInMicroSec(); });
}

JNIEXPORT jint JNICALL TAVIMBRA_NATIVE(getDecodeAudioTimeAvg)(JNIEnv*, jclass, jlong roIppCodecHandle)
{
    return query<IppAudioDecoder>(roIppCodecHandle,
                                  [](IppAudioDecoder* d) { return d->getDecodeTimeAvgInMicroSec(); });
}

} // extern "C"
