/*
 * Turns the accumulated tick count into an average decode time per frame in microseconds, then
 * restarts the count; with no frames counted nothing changes.
 */
#include "IppAudioDecoder.h"

#include "vm_core.h"

namespace Vantrel {

void IppAudioDecoder::resetPerformanceCounter()
{
    m_decodeTime = 0;
    m_framesProcessed = 0;
}

void IppAudioDecoder::logPerformance()
{
    if (m_framesProcessed == 0)
        return;
    const Ipp64s totalTime =
        static_cast<Ipp64s>((m_decodeTime * 1000000ull) / static_cast<Ipp64u>(vm_time_get_frequency()));
    m_decodeTimeAvg = static_cast<Ipp32u>(totalTime / static_cast<Ipp64s>(m_framesProcessed));
    resetPerformanceCounter();
}

} // namespace Vantrel
