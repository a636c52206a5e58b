// Feeds fuzzer-chosen bytes to one decoder class the way the natives do: fuzzer-chosen chunking,
// colour format and target size, then the picture or PCM access of the fill natives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "IppAudioDecoder.h"
#include "IppCodecFactory.h"
#include "IppVideoDecoder.h"
#include "fake_jni.h"

extern "C" {
#include <libavutil/log.h>
}

#ifndef QV_FUZZ_ROW
#error "QV_FUZZ_ROW names the factory row of the decoder under test"
#endif

namespace {

qvtest::FakeJvm& jvm()
{
    static qvtest::FakeJvm* instance = [] {
        av_log_set_level(AV_LOG_QUIET); // libavcodec's complaints about bad input only slow the run down
        auto* fake = new qvtest::FakeJvm;
        fake->setSwitches(true, true, true, true); // build every log line too
        global_cached_jvm = fake->vm();
        return fake;
    }();
    return *instance;
}

struct Target {
    Ipp32u width, height;
};
const Target TARGETS[] = {{0, 0}, {64, 36}, {48, 48}, {160, 90}, {90, 160}, {17, 9}, {0xFFFFFFFFu, 2}, {4, 0xFFFFFFFFu}};

// The fill natives copy the whole picture or PCM block: all of it must be live memory. Asking the
// sanitizer about the range costs far less than reading it byte by byte after every call.
volatile Ipp8u sink;
void touch(const Ipp8u* data, Ipp32u size)
{
    if (data == nullptr || size == 0)
        return;
    const void* bad = __asan_region_is_poisoned(const_cast<Ipp8u*>(data), size);
    if (bad != nullptr) {
        std::fprintf(stderr, "decoded memory of %u bytes is not all live\n", size);
        sink = *static_cast<const volatile Ipp8u*>(bad); // the sanitizer reports what lies there
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    size_t left() const { return m_size - m_pos; }
    // The next call's bytes, copied so that reads past them are caught: at most maxChunk bytes,
    // or (maxChunk 0) up to the next sync pattern, as a unit or frame splitter would cut them.
    std::vector<Ipp8u> chunk(size_t maxChunk, bool video)
    {
        const size_t n = maxChunk != 0 ? std::min(left(), maxChunk) : untilSync(video);
        std::vector<Ipp8u> bytes(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return bytes;
    }

private:
    bool syncAt(size_t p, bool video) const
    {
        if (p + 3 > m_size)
            return false;
        const uint8_t* b = m_data + p;
        if (video)
            return b[0] == 0 && b[1] == 0 && b[2] == 1;
        return (b[0] == 0xFF && (b[1] & 0xF0) == 0xF0) || (b[0] == 0x0B && b[1] == 0x77);
    }
    size_t untilSync(bool video) const
    {
        size_t p = m_pos + 1;
        while (p < m_size && !syncAt(p, video))
            ++p;
        return p - m_pos;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

size_t chunkLimit(uint8_t selector)
{
    static const size_t LIMITS[] = {0, 0, 0, 1, 3, 4, 7, 64, 4096, 1 << 20};
    return LIMITS[selector % 10];
}

void fuzzVideo(Vantrel::IppVideoDecoder& decoder, Input& in)
{
    const UMC::ColorFormat format = (in.byte() & 1) ? UMC::YUV420 : UMC::RGB32;
    const Target target = TARGETS[in.byte() % (sizeof TARGETS / sizeof TARGETS[0])];
    const size_t limit = chunkLimit(in.byte());
    while (in.left() > 0) {
        std::vector<Ipp8u> bytes = in.chunk(limit, true);
        decoder.decode(bytes.data(), static_cast<Ipp32u>(bytes.size()), format, target.width, target.height);
        touch(decoder.getDecodeMemory(), decoder.getDecodeMemorySize());
        decoder.flushLastDecodeMemory();
    }
}

void fuzzAudio(Vantrel::IppAudioDecoder& decoder, Input& in)
{
    const size_t limit = chunkLimit(in.byte());
    while (in.left() > 0) {
        std::vector<Ipp8u> bytes = in.chunk(limit, false);
        decoder.decode(bytes.data(), static_cast<Ipp32u>(bytes.size()));
        touch(decoder.getDecodeMemory(), decoder.getDecodeMemorySize());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvtest::FakeJvm& fake = jvm();
    const IppFactoryTemplate& row = aoCodecTemplates[QV_FUZZ_ROW];
    const char* guid = reinterpret_cast<const char*>(row.pucCodecGuid);
    Vantrel::IppCodec::ptr codec = Vantrel::IppCodecFactory::createDecoder(fake.env(), nullptr, 1, fake.byteArray(guid));
    if (!codec)
        return 0;
    Input in(data, size);
    if (auto* video = dynamic_cast<Vantrel::IppVideoDecoder*>(codec.get()))
        fuzzVideo(*video, in);
    else if (auto* audio = dynamic_cast<Vantrel::IppAudioDecoder*>(codec.get()))
        fuzzAudio(*audio, in);
    codec.reset();
    fake.forgetAll();
    return 0;
}
