/*
 * Marks an AC-3 frame valid, with 1536 samples per frame, only when bytes 0 and 1 hold the sync
 * word and the top two bits of byte 4 are not the reserved rate code; callers must supply at least
 * five bytes.
 */
#include "AC3AudioHeader.h"

namespace Vantrel {

namespace {

const Ipp8u AC3_SYNC_WORD_HIGH = 0x0B;
const Ipp8u AC3_SYNC_WORD_LOW = 0x77;
const Ipp32u AC3_RESERVED_FSCOD = 3;
// Six audio blocks of 256 samples.
const Ipp32u AC3_FRAME_SIZE = 1536;

} // namespace

AC3AudioHeader::AC3AudioHeader(const Ipp8u* in_audioFrame) : isValid(false), samplesPerFrame(0)
{
    if (in_audioFrame[0] != AC3_SYNC_WORD_HIGH || in_audioFrame[1] != AC3_SYNC_WORD_LOW)
        return;
    const Ipp32u fscod = in_audioFrame[4] >> 6;
    if (fscod == AC3_RESERVED_FSCOD)
        return;
    isValid = true;
    samplesPerFrame = AC3_FRAME_SIZE;
}

} // namespace Vantrel
