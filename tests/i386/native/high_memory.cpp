// Test-only: decoders placed above 2 GiB, where a 32-bit address has its top bit set.
// Preloaded (LD_PRELOAD), it also routes operator new of one thread to that region
// while asked to, so the library's own open puts its decoder there.
#include <jni.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "IppAudioDecoder.h"
#include "IppVideoDecoder.h"

namespace {

// 64 MiB.
const uintptr_t kRegionSize = 64u << 20;

// Maps the region at the first free candidate address at or above 2 GiB.
class HighRegion {
public:
    HighRegion()
    {
        const uintptr_t candidates[] = {0x90000000u, 0xA0000000u, 0x88000000u, 0x98000000u, 0xA8000000u,
                                        0xB0000000u, 0xC0000000u, 0xD0000000u};
        // Candidates are tried in order; MAP_FIXED_NOREPLACE fails where something is already
        // mapped, and a mapping placed elsewhere is given back before the next one is tried.
        for (uintptr_t address : candidates) {
            void* wanted = reinterpret_cast<void*>(address);
            void* got = mmap(wanted, kRegionSize, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (got == wanted) {
                m_base = address;
                break;
            }
            if (got != MAP_FAILED)
                munmap(got, kRegionSize);
        }
    }
    HighRegion(const HighRegion&) = delete;
    HighRegion& operator=(const HighRegion&) = delete;

    // Bump allocation: what is freed here stays used, which a test can afford.
    void* allocate(size_t in_size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Rounds up to 16 bytes, so 20 becomes 32.
        const uintptr_t size = (in_size + 15) & ~uintptr_t(15);
        // Returns null when no candidate could be mapped (base 0) or the rest of the region is too
        // small; comparing against the room left avoids overflowing m_used + size.
        if (m_base == 0 || size > kRegionSize - m_used)
            return nullptr;
        void* result = reinterpret_cast<void*>(m_base + m_used);
        m_used += size;
        return result;
    }
    bool contains(const void* in_pointer) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(in_pointer);
        return m_base != 0 && address >= m_base && address < m_base + kRegionSize;
    }
    uintptr_t base() const { return m_base; }

private:
    uintptr_t m_base = 0;
    uintptr_t m_used = 0;
    std::mutex m_lock;
};

HighRegion& region()
{
    // Built with malloc and placement new, so getting the region never goes through the replaced
    // operator new and the region is never destroyed.
    static HighRegion* instance = new (std::malloc(sizeof(HighRegion))) HighRegion; // lives as long as the process
    return *instance;
}

// Per thread, so only the thread that asks for it allocates in the region.
thread_local bool placeHigh = false;

void* allocate(size_t in_size)
{
    // A size of 0 is raised to 1 so each call still returns a distinct pointer; a null result
    // becomes bad_alloc as operator new requires.
    void* result = placeHigh ? region().allocate(in_size ? in_size : 1) : std::malloc(in_size ? in_size : 1);
    if (result == nullptr)
        throw std::bad_alloc();
    return result;
}

void release(void* in_pointer) noexcept
{
    // Pointers from the region are never handed to free; they were never taken from malloc.
    if (in_pointer != nullptr && !region().contains(in_pointer))
        std::free(in_pointer);
}

class HighVideo : public Vantrel::IppVideoDecoder {
public:
    HighVideo(Ipp32u decodedW, Ipp32u decodedH, Ipp32u displayW, Ipp32u displayH, Ipp32u pictureBytes)
        : m_picture(pictureBytes)
    {
        m_decodedWidth = decodedW;
        m_decodedHeight = decodedH;
        m_displayWidth = displayW;
        m_displayHeight = displayH;
        for (size_t i = 0; i < m_picture.size(); ++i)
            m_picture[i] = static_cast<Ipp8u>(i % 251 + 1);
    }
    UMC::Status decode(Ipp8u*, Ipp32u, UMC::ColorFormat, Ipp32u, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return m_picture.empty() ? nullptr : m_picture.data(); }
    Ipp32u getDecodeMemorySize() override { return static_cast<Ipp32u>(m_picture.size()); }
    void flushLastDecodeMemory() override {}

private:
    std::vector<Ipp8u> m_picture;
};

class HighAudio : public Vantrel::IppAudioDecoder {
public:
    // Fills the PCM buffer with 0x5A bytes.
    explicit HighAudio(Ipp32u pcmBytes) : m_pcm(pcmBytes, 0x5A) {}
    UMC::Status decode(Ipp8u*, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return m_pcm.data(); }
    Ipp32u getDecodeMemorySize() override { return static_cast<Ipp32u>(m_pcm.size()); }

private:
    std::vector<Ipp8u> m_pcm;
};

// The decoders of this file: built in the high region, never destroyed before the process ends.
template <typename Interface, typename Decoder, typename... Args> jlong placeDecoder(Args... args)
{
    // Only the decoder and what it allocates while being built land in the region.
    placeHigh = true;
    Interface* decoder = nullptr;
    // A full region makes construction throw bad_alloc, which is caught so the handle comes back
    // as 0.
    try {
        decoder = new Decoder(args...);
    } catch (...) {
    }
    placeHigh = false;
    // The address zero-extended, as the library forms its handles.
    return static_cast<jlong>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(decoder)));
}

} // namespace

// These replace the global operators for the whole process once the library is preloaded.
void* operator new(size_t in_size) { return allocate(in_size); }
void* operator new[](size_t in_size) { return allocate(in_size); }
void operator delete(void* in_pointer) noexcept { release(in_pointer); }
void operator delete[](void* in_pointer) noexcept { release(in_pointer); }
void operator delete(void* in_pointer, size_t) noexcept { release(in_pointer); }
void operator delete[](void* in_pointer, size_t) noexcept { release(in_pointer); }

#define HIGH_NATIVE(name) Java_com_vantrel_qorvista_test_target_HighMemory_##name

extern "C" {

JNIEXPORT jlong JNICALL HIGH_NATIVE(base)(JNIEnv*, jclass)
{
    // 0 when no candidate address could be mapped.
    return static_cast<jlong>(static_cast<uint64_t>(region().base()));
}

JNIEXPORT jlong JNICALL HIGH_NATIVE(size)(JNIEnv*, jclass) { return static_cast<jlong>(kRegionSize); }

JNIEXPORT jint JNICALL HIGH_NATIVE(pointerBits)(JNIEnv*, jclass) { return static_cast<jint>(sizeof(void*) * 8); }

JNIEXPORT void JNICALL HIGH_NATIVE(placeHigh)(JNIEnv*, jclass, jboolean on) { placeHigh = on == JNI_TRUE; }

JNIEXPORT jlong JNICALL HIGH_NATIVE(newVideo)(JNIEnv*, jclass, jint decodedW, jint decodedH, jint displayW,
                                              jint displayH, jint pictureBytes)
{
    return placeDecoder<Vantrel::IppVideoDecoder, HighVideo>(Ipp32u(decodedW), Ipp32u(decodedH), Ipp32u(displayW),
                                                              Ipp32u(displayH), Ipp32u(pictureBytes));
}

JNIEXPORT jlong JNICALL HIGH_NATIVE(newAudio)(JNIEnv*, jclass, jint pcmBytes)
{
    return placeDecoder<Vantrel::IppAudioDecoder, HighAudio>(Ipp32u(pcmBytes));
}

} // extern "C"
