#include "IppVideoDecoder.h"

#include <cmath>
#include <limits>

namespace Vantrel {

namespace {

const double ASPECT_RATIO_DELTA = 0.05;

// Truncates toward zero; negative targets arrive as huge unsigned values, so saturate instead of overflowing.
Ipp32u toIpp32u(double in_value)
{
    if (!(in_value > 0.0))
        return 0;
    if (in_value >= static_cast<double>(std::numeric_limits<Ipp32u>::max()))
        return std::numeric_limits<Ipp32u>::max();
    return static_cast<Ipp32u>(in_value);
}

// A remainder of 1 goes down to the multiple of 4 below, 2 or 3 up to the one above.
Ipp32u alignTo4(Ipp32u in_value)
{
    if (in_value % 4 == 0)
        return in_value;
    double aligned = 4.0 * std::trunc(static_cast<double>(in_value) * 0.25 + 0.5);
    return toIpp32u(aligned);
}

// The aligned value, or the multiple of 4 below when aligning overshoots the limit.
Ipp32u alignTo4NotAbove(Ipp32u in_value, Ipp32u in_limit)
{
    if (in_value % 4 == 0)
        return in_value;
    Ipp32u aligned = alignTo4(in_value);
    if (aligned > in_limit)
        aligned -= 4;
    return aligned;
}

} // namespace

bool IppVideoDecoder::is_16_9(double in_aspectRatio)
{
    return std::fabs(16.0 / 9.0 - in_aspectRatio) < ASPECT_RATIO_DELTA;
}

void IppVideoDecoder::setDecodingSize(Ipp32u in_targetWidth, Ipp32u in_targetHeight, Ipp32u in_encodedWidth,
                                      Ipp32u in_encodedHeight, Ipp32u in_aspectWidth, Ipp32u in_aspectHeight)
{
    if (in_targetWidth == 0 || in_targetHeight == 0) {
        m_decodedWidth = in_encodedWidth;
        m_decodedHeight = in_encodedHeight;
        return;
    }

    const double aspectRatioTarget = static_cast<double>(in_targetWidth) / static_cast<double>(in_targetHeight);
    const double aspectRatioSrc = (static_cast<double>(in_encodedWidth) * static_cast<double>(in_aspectWidth)) /
                                  (static_cast<double>(in_encodedHeight) * static_cast<double>(in_aspectHeight));
    const bool target169 = is_16_9(aspectRatioTarget);
    const bool source169 = is_16_9(aspectRatioSrc);

    if (target169 == source169) {
        const Ipp32u alignedWidth = alignTo4(in_targetWidth);
        const Ipp32u alignedHeight = alignTo4(in_targetHeight);
        m_displayWidth = m_decodedWidth = alignedWidth;
        m_displayHeight = m_decodedHeight = alignedHeight;
        return;
    }

    m_displayWidth = in_targetWidth;
    m_displayHeight = in_targetHeight;
    if (target169) {
        // Pillarbox: a fixed 4:3 picture between bars.
        m_decodedWidth = alignTo4(toIpp32u(in_targetHeight * 4.0 / 3.0));
        m_decodedHeight = alignTo4NotAbove(in_targetHeight, m_displayHeight);
    } else {
        // Letterbox: the full width at the source's own shape.
        m_decodedWidth = alignTo4NotAbove(in_targetWidth, m_displayWidth);
        m_decodedHeight = alignTo4(toIpp32u(in_targetWidth / aspectRatioSrc));
    }
}

void IppVideoDecoder::resetPerformanceCounter()
{
    m_decodeTime = 0;
    m_framesProcessed = 0;
}

void IppVideoDecoder::logPerformance()
{
    if (m_framesProcessed == 0)
        return;
    const vm_tick totalTime = (m_decodeTime * 1000000) / vm_time_get_frequency();
    m_decodeTimeAvg = totalTime / static_cast<vm_tick>(m_framesProcessed);
    resetPerformanceCounter();
}

} // namespace Vantrel
