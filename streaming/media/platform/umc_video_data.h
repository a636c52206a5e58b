// A picture: one contiguous buffer holding every plane.
#pragma once

#include "umc_media_data.h"

namespace UMC {

class VideoData : public MediaData {
public:
    // Largest side and largest buffer a picture may have.
    static constexpr Ipp32s MAX_DIMENSION = 16384;
    static constexpr size_t MAX_PICTURE_BYTES = size_t(1) << 30;
    // Bytes behind the picture, outside its data: the scaler's vector code may
    // store a little past the last row.
    static constexpr size_t TAIL_SLACK = 256;

    VideoData();
    ~VideoData() override;

    // Row pitches become multiples of alignment (a power of 2); 1 means no padding.
    Status SetAlignment(Ipp32s alignment);
    // Describes the picture; releases any buffer. Only 8-bit RGB32 and YUV420.
    Status Init(Ipp32s width, Ipp32s height, ColorFormat format, Ipp32s bitDepth = 8);
    // One buffer for all planes; the data size is the whole picture.
    Status Alloc();
    using MediaData::Alloc;

    Ipp32s GetWidth() const { return m_width; }
    Ipp32s GetHeight() const { return m_height; }
    ColorFormat GetColorFormat() const { return m_format; }
    Ipp32s GetNumPlanes() const { return m_numPlanes; }
    // Null / 0 for a plane that does not exist or before Alloc.
    Ipp8u* GetPlanePointer(Ipp32s plane) const;
    size_t GetPlanePitch(Ipp32s plane) const;
    Ipp32s GetPlaneWidth(Ipp32s plane) const;
    Ipp32s GetPlaneHeight(Ipp32s plane) const;

private:
    struct Plane {
        Ipp32s width = 0;  // in pixels
        Ipp32s height = 0;
        size_t pitch = 0;  // in bytes
        size_t offset = 0; // from the buffer's start
    };

    size_t Layout();

    Ipp32s m_alignment = 1;
    Ipp32s m_width = 0;
    Ipp32s m_height = 0;
    ColorFormat m_format = YUV420;
    Ipp32s m_numPlanes = 0;
    Plane m_planes[3];
};

} // namespace UMC
