// Sync-frame header of an AC-3 stream: is it AC-3, and how many samples does it give.
#pragma once

#include "ipp_core.h"

namespace Vantrel {

class AC3AudioHeader {
public:
    // Reads bytes 0, 1 and 4: the caller passes at least 5 readable bytes.
    explicit AC3AudioHeader(const Ipp8u* in_audioFrame);
    virtual ~AC3AudioHeader() {}

    bool isValid;
    Ipp32u samplesPerFrame;
};

} // namespace Vantrel
