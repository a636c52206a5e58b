// Frame header of an MPEG-1 audio stream (layers I, II and III).
#pragma once

#include "ipp_core.h"

namespace Vantrel {

class MPEGAudioHeader {
public:
    // Reads bytes 0 to 3: the caller passes at least 4 readable bytes.
    explicit MPEGAudioHeader(const Ipp8u* in_audioFrame);
    virtual ~MPEGAudioHeader() {}

    bool isValid;
    // Nominal length without the padding slot.
    Ipp32u frameSize;
    Ipp32u samplesPerFrame;
    Ipp32u sampleRate;
    Ipp32u bitRate;
    Ipp32u channels;
};

} // namespace Vantrel
