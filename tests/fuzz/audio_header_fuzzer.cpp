// The frame-header parsers on any bytes: exactly the bytes they may read, nothing around them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "AC3AudioHeader.h"
#include "MPEGAudioHeader.h"

namespace {

volatile Ipp32u sink;

template <typename Header> void parse(const uint8_t* data, size_t size, size_t needed)
{
    if (size < needed)
        return;
    std::unique_ptr<Ipp8u[]> exact(new Ipp8u[needed]);
    for (size_t i = 0; i < needed; ++i)
        exact[i] = data[i];
    Header header(exact.get());
    sink = header.isValid ? header.samplesPerFrame : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parse<Vantrel::AC3AudioHeader>(data, size, 5);
    parse<Vantrel::MPEGAudioHeader>(data, size, 4);
    return 0;
}
