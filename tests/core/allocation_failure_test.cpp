// Every decoder with every log line switched on while the heap refuses: log lines that cannot be built are
// lost, but nothing escapes a destructor (which would end the process) or an operation that must not throw.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <new>
#include <vector>

#include "IppAudioDecoder.h"
#include "IppAudioDecoderAAC.h"
#include "IppAudioDecoderAC3.h"
#include "IppAudioDecoderMPG.h"
#include "IppVideoDecoder.h"
#include "IppVideoDecoderH264.h"
#include "IppVideoDecoderMPEG2.h"
#include "IppVideoDecoderMPEG4.h"
#include "fake_jni.h"

namespace {
std::atomic<bool> refuseAllocations(false);
}

void* operator new(std::size_t in_size)
{
    void* memory = refuseAllocations.load() ? nullptr : std::malloc(in_size != 0 ? in_size : 1);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
// The replacement pair: what the operator new above took from malloc goes back to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* in_memory) noexcept { std::free(in_memory); }
void operator delete(void* in_memory, std::size_t) noexcept { std::free(in_memory); }

namespace {

using namespace Vantrel;

// The heap refuses every operator new while this lives.
class RefusingHeap {
public:
    RefusingHeap() { refuseAllocations.store(true); }
    ~RefusingHeap() { refuseAllocations.store(false); }
    RefusingHeap(const RefusingHeap&) = delete;
    RefusingHeap& operator=(const RefusingHeap&) = delete;
};

struct Kind {
    const char* name;
    IppCodec::ptr (*create)();
    bool video;
};
const Kind KINDS[] = {{"H.264", IppVideoDecoderH264::create, true},  {"MPEG-2", IppVideoDecoderMPEG2::create, true},
                      {"MPEG-4", IppVideoDecoderMPEG4::create, true}, {"AAC", IppAudioDecoderAAC::create, false},
                      {"AC-3", IppAudioDecoderAC3::create, false},     {"MPEG audio", IppAudioDecoderMPG::create, false}};

// Bytes that look like the start of a stream of each kind, enough to reach the decoders' log lines.
std::vector<Ipp8u> startOfStream(bool in_video)
{
    if (in_video)
        return {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 1, 0xB3, 0, 0, 1, 0xB0, 1, 2, 3, 4};
    return {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0x0B, 0x77, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
}

class DecoderUnderRefusingHeap : public testing::TestWithParam<Kind> {
protected:
    DecoderUnderRefusingHeap()
    {
        jvm.setSwitches(true, true, true, true);
        codec = GetParam().create();
        codec->init(JNILogger::create(jvm.vm()), 5);
    }
    qvtest::FakeJvm jvm;
    IppCodec::ptr codec;
};

// What an operation did while the heap refused; checked once the heap works again.
struct Outcome {
    bool escaped = false;
    UMC::Status status = UMC::UMC_ERR_NOT_ENOUGH_DATA;
};

template <typename Call> Outcome underRefusingHeap(Call in_call)
{
    Outcome outcome;
    RefusingHeap refusing;
    try {
        outcome.status = in_call();
    } catch (...) {
        outcome.escaped = true;
    }
    return outcome;
}

TEST_P(DecoderUnderRefusingHeap, OperationsReturnNeutralValuesAndNothingEscapes)
{
    std::vector<Ipp8u> bytes = startOfStream(GetParam().video);
    const Ipp32u size = static_cast<Ipp32u>(bytes.size());
    IppVideoDecoder* video = dynamic_cast<IppVideoDecoder*>(codec.get());
    IppAudioDecoder* audio = dynamic_cast<IppAudioDecoder*>(codec.get());
    std::vector<Outcome> decodes, getters;
    Ipp64u sink = 0;
    for (int call = 0; call < 3; ++call) {
        decodes.push_back(underRefusingHeap([&] {
            return video != nullptr ? video->decode(bytes.data(), size, UMC::RGB32, 64, 36)
                                    : audio->decode(bytes.data(), size);
        }));
        // Picture or PCM access may give what the state allows; it must only not throw.
        getters.push_back(underRefusingHeap([&] {
            if (video != nullptr)
                sink += video->getDecodeMemorySize() + (video->getDecodeMemory() != nullptr);
            else
                sink += audio->getDecodeMemorySize() + (audio->getDecodeMemory() != nullptr);
            return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        }));
    }
    for (size_t i = 0; i < decodes.size(); ++i) {
        EXPECT_FALSE(decodes[i].escaped) << "decode " << i;
        EXPECT_NE(UMC::UMC_OK, decodes[i].status) << "decode " << i;
        EXPECT_FALSE(getters[i].escaped) << "access after decode " << i;
    }
}

TEST_P(DecoderUnderRefusingHeap, DestructorLosesItsLinesAndEndsNormally)
{
    const size_t linesBefore = jvm.lines().size();
    {
        RefusingHeap refusing;
        codec.reset(); // a destructor that let an exception out would end the test program here
    }
    EXPECT_EQ(linesBefore, jvm.lines().size());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DecoderUnderRefusingHeap, testing::ValuesIn(KINDS),
                         [](const testing::TestParamInfo<Kind>& kind) {
                             std::string name;
                             for (const char* c = kind.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
