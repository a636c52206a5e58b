/*
 * Describes a picture with Init, then lays every plane back to back in one buffer at Alloc, each
 * row's pitch rounded up to the alignment. The calls go SetAlignment, then Init, then Alloc. A
 * failed Init leaves no planes, so Alloc then returns UMC_ERR_NOT_INITIALIZED. The plane getters
 * return null or 0 until a buffer exists.
 */
#include "umc_video_data.h"

namespace UMC {

VideoData::VideoData() = default;
VideoData::~VideoData() = default;

Status VideoData::SetAlignment(Ipp32s alignment)
{
    // Only a power of 2 has no bit in common with itself minus 1: 64 & 63 is 0, but 48 & 47 is 32.
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || alignment > 4096)
        return UMC_ERR_INVALID_PARAMS;
    m_alignment = alignment;
    return UMC_OK;
}

Status VideoData::Init(Ipp32s width, Ipp32s height, ColorFormat format, Ipp32s bitDepth)
{
    ReleaseBuffer();
    // Cleared before the checks, so a rejected Init leaves no earlier description behind.
    m_width = m_height = m_numPlanes = 0;
    if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return UMC_ERR_INVALID_PARAMS;
    if (bitDepth != 8 || (format != RGB32 && format != YUV420))
        return UMC_ERR_UNSUPPORTED;
    m_width = width;
    m_height = height;
    m_format = format;
    m_numPlanes = format == RGB32 ? 1 : 3;
    return UMC_OK;
}

// Fills the plane table and returns the picture's byte count (64-bit arithmetic).
size_t VideoData::Layout()
{
    const size_t align = static_cast<size_t>(m_alignment);
    auto pitchOf = [align](size_t rowBytes) { return (rowBytes + align - 1) / align * align; };
    size_t offset = 0;
    for (Ipp32s i = 0; i < m_numPlanes; ++i) {
        Plane& p = m_planes[i];
        const bool chroma = i > 0;
        // Chroma planes round the halved size up, so a width of 7 gives chroma rows of 4 pixels.
        p.width = chroma ? (m_width + 1) / 2 : m_width;
        p.height = chroma ? (m_height + 1) / 2 : m_height;
        // For example, 100 RGB32 pixels with alignment 64 give 400 bytes, padded to a pitch of
        // 448.
        p.pitch = pitchOf(static_cast<size_t>(p.width) * (m_format == RGB32 ? 4 : 1));
        p.offset = offset;
        offset += p.pitch * static_cast<size_t>(p.height);
    }
    return offset;
}

Status VideoData::Alloc()
{
    if (m_numPlanes == 0)
        return UMC_ERR_NOT_INITIALIZED;
    const size_t bytes = Layout();
    if (bytes > MAX_PICTURE_BYTES)
        return UMC_ERR_ALLOC;
    // The slack is allocated but kept outside the data size set below.
    Status status = MediaData::Alloc(bytes + TAIL_SLACK);
    if (status != UMC_OK)
        return status;
    return SetDataSize(bytes);
}

Ipp8u* VideoData::GetPlanePointer(Ipp32s plane) const
{
    if (plane < 0 || plane >= m_numPlanes || GetBufferPointer() == nullptr)
        return nullptr;
    return GetBufferPointer() + m_planes[plane].offset;
}

size_t VideoData::GetPlanePitch(Ipp32s plane) const
{
    return plane < 0 || plane >= m_numPlanes || GetBufferPointer() == nullptr ? 0 : m_planes[plane].pitch;
}

Ipp32s VideoData::GetPlaneWidth(Ipp32s plane) const
{
    return plane < 0 || plane >= m_numPlanes || GetBufferPointer() == nullptr ? 0 : m_planes[plane].width;
}

Ipp32s VideoData::GetPlaneHeight(Ipp32s plane) const
{
    return plane < 0 || plane >= m_numPlanes || GetBufferPointer() == nullptr ? 0 : m_planes[plane].height;
}

} // namespace UMC
