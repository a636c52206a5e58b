// Test-only decoders with known pictures and sizes, handed to the real natives by handle.
#include <jni.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "IppAudioDecoder.h"
#include "IppVideoDecoder.h"

namespace {

// Video decoder with a fixed picture; decoding never fills it, so tests see the same bytes every
// time.
class FakeVideo : public Vantrel::IppVideoDecoder {
public:
    FakeVideo(Ipp32u decodedW, Ipp32u decodedH, Ipp32u displayW, Ipp32u displayH, int format)
    {
        m_decodedWidth = decodedW;
        m_decodedHeight = decodedH;
        m_displayWidth = displayW;
        m_displayHeight = displayH;
        // Only RGB32 gets the coordinate pattern; every other format gets a planar layout with one
        // full plane and two quarter planes.
        if (format == UMC::RGB32) {
            // Pixel (x, y) holds ((y + 1) << 16) | (x + 1): never black, and tells its place.
            picture.resize(size_t(decodedW) * decodedH * 4);
            uint32_t* pixels = reinterpret_cast<uint32_t*>(picture.data());
            for (Ipp32u y = 0; y < decodedH; ++y)
                for (Ipp32u x = 0; x < decodedW; ++x)
                    pixels[size_t(y) * decodedW + x] = ((y + 1) << 16) | (x + 1);
        } else {
            // Chroma planes round up on odd sizes: 5x3 gives 3*2=6 bytes each, so the buffer is
            // 15+12=27 bytes.
            const size_t chroma = size_t((decodedW + 1) / 2) * ((decodedH + 1) / 2);
            picture.resize(size_t(decodedW) * decodedH + 2 * chroma);
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<Ipp8u>(i % 251 + 1);
        }
    }
    // Ignores the input data and only records the requested format, then returns whatever status
    // setStatus last stored (UMC_OK by default).
    UMC::Status decode(Ipp8u*, Ipp32u, UMC::ColorFormat in_format, Ipp32u, Ipp32u) override
    {
        lastFormat = in_format;
        return status;
    }
    // An empty picture, from a zero width or height, is reported as null memory with size zero.
    Ipp8u* getDecodeMemory() override { return picture.empty() ? nullptr : picture.data(); }
    Ipp32u getDecodeMemorySize() override { return static_cast<Ipp32u>(picture.size()); }
    void flushLastDecodeMemory() override { ++flushes; }

    void setEncoded(Ipp32u w, Ipp32u h, Ipp32u polarity)
    {
        m_encodedWidth = w;
        m_encodedHeight = h;
        m_encodedPolarity = polarity;
    }
    void setTimeAvg(Ipp32u micros) { m_decodeTimeAvg = micros; }

    std::vector<Ipp8u> picture;
    int flushes = 0;
    UMC::Status status = UMC::UMC_OK;
    // Stays -1 until decode is first called, so a -1 from lastFormat also means no decode
    // happened.
    int lastFormat = -1;
};

class FakeAudio : public Vantrel::IppAudioDecoder {
public:
    // An empty PCM array makes getDecodeMemory return null.
    explicit FakeAudio(std::vector<Ipp8u> in_pcm) : pcm(std::move(in_pcm)) {}
    UMC::Status decode(Ipp8u*, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return pcm.empty() ? nullptr : pcm.data(); }
    Ipp32u getDecodeMemorySize() override { return static_cast<Ipp32u>(pcm.size()); }
    void setTimeAvg(Ipp32u micros) { m_decodeTimeAvg = micros; }
    std::vector<Ipp8u> pcm;
};

// Guards fakes, since the JNI entry points may be called from any Java thread.
std::mutex fakesLock;
std::map<jlong, Vantrel::IppCodec::ptr> fakes;

// Callers pick Interface so the pointer is converted to the decoder interface before its address
// becomes the handle; the map then holds the decoder under that handle until dispose erases it.
template <typename Interface> jlong keep(Interface* decoder)
{
    const jlong handle = static_cast<jlong>(reinterpret_cast<uintptr_t>(decoder));
    std::lock_guard<std::mutex> lock(fakesLock);
    fakes[handle] = Vantrel::IppCodec::ptr(decoder);
    return handle;
}

template <typename T> T* find(jlong handle)
{
    std::lock_guard<std::mutex> lock(fakesLock);
    auto entry = fakes.find(handle);
    // The dynamic_cast yields null when the handle holds the other kind of fake, so each setter
    // below quietly does nothing for a wrong or unknown handle.
    return entry == fakes.end() ? nullptr : dynamic_cast<T*>(entry->second.get());
}

} // namespace

#define FAKES_NATIVE(name) Java_com_vantrel_qorvista_test_FakeDecoders_##name

extern "C" {

JNIEXPORT jlong JNICALL FAKES_NATIVE(newVideo)(JNIEnv*, jclass, jint decodedW, jint decodedH, jint displayW,
                                               jint displayH, jint format)
{
    return keep<Vantrel::IppVideoDecoder>(new FakeVideo(decodedW, decodedH, displayW, displayH, format));
}

JNIEXPORT jlong JNICALL FAKES_NATIVE(newAudio)(JNIEnv* env, jclass, jbyteArray pcm)
{
    // Copies the Java bytes, so later changes to the Java array don't reach the decoder.
    std::vector<Ipp8u> bytes(env->GetArrayLength(pcm));
    env->GetByteArrayRegion(pcm, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    return keep<Vantrel::IppAudioDecoder>(new FakeAudio(std::move(bytes)));
}

JNIEXPORT jint JNICALL FAKES_NATIVE(flushes)(JNIEnv*, jclass, jlong handle)
{
    FakeVideo* video = find<FakeVideo>(handle);
    // -1 marks an unknown or audio handle.
    return video == nullptr ? -1 : video->flushes;
}

JNIEXPORT void JNICALL FAKES_NATIVE(setEncoded)(JNIEnv*, jclass, jlong handle, jint w, jint h, jint polarity)
{
    if (FakeVideo* video = find<FakeVideo>(handle))
        video->setEncoded(w, h, polarity);
}

JNIEXPORT void JNICALL FAKES_NATIVE(setTimeAvg)(JNIEnv*, jclass, jlong handle, jint micros)
{
    // Both lookups run, but the dynamic_cast lets only the one matching the handle's real type
    // succeed.
    if (FakeVideo* video = find<FakeVideo>(handle))
        video->setTimeAvg(micros);
    if (FakeAudio* audio = find<FakeAudio>(handle))
        audio->setTimeAvg(micros);
}

JNIEXPORT void JNICALL FAKES_NATIVE(setStatus)(JNIEnv*, jclass, jlong handle, jint status)
{
    if (FakeVideo* video = find<FakeVideo>(handle))
        video->status = status;
}

JNIEXPORT jint JNICALL FAKES_NATIVE(lastFormat)(JNIEnv*, jclass, jlong handle)
{
    FakeVideo* video = find<FakeVideo>(handle);
    // -1 covers an unknown handle, an audio handle and a video decoder never asked to decode.
    return video == nullptr ? -1 : video->lastFormat;
}

// Erasing an unknown handle is a no-op; after this, lookups of the handle return null.
JNIEXPORT void JNICALL FAKES_NATIVE(dispose)(JNIEnv*, jclass, jlong handle)
{
    std::lock_guard<std::mutex> lock(fakesLock);
    fakes.erase(handle);
}

} // extern "C"
