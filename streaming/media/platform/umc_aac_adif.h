// ADIF header reading for the AAC decoder: libavcodec takes raw AAC only with an
// AudioSpecificConfig, so the header's program config element is rewritten as one.
#pragma once

#include <cstddef>
#include <vector>

#include "ipp_core.h"

namespace UMC {

struct AdifConfig {
    // AudioSpecificConfig carrying the first program config element.
    std::vector<Ipp8u> audioSpecificConfig;
    // Bytes of the ADIF header; the first raw data block follows.
    size_t headerBytes = 0;
    Ipp32u channels = 0;
};

bool IsAdif(const Ipp8u* data, size_t size);
// False when the header is cut short or malformed.
bool ParseAdifHeader(const Ipp8u* data, size_t size, AdifConfig& config);

} // namespace UMC
