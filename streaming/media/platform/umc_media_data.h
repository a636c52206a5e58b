// Byte container handed between the codec layer's pieces.
#pragma once

#include <cstddef>
#include <memory>

#include "umc_core.h"

namespace UMC {

enum FrameType {
    NONE_PICTURE = 0,
    I_PICTURE = 1,
    P_PICTURE = 2,
    B_PICTURE = 3,
    D_PICTURE = 4,
    VIDEO_FRAME = 0x7,
    AUDIO_FRAME = 0x8
};

// A buffer (owned, or borrowed through SetBufferPointer) with a window of valid
// data inside it: [GetDataPointer(), GetDataPointer() + GetDataSize()).
class MediaData {
public:
    // length 0 makes a container without a buffer.
    explicit MediaData(size_t length = 0);
    virtual ~MediaData();
    MediaData(const MediaData&) = delete;
    MediaData& operator=(const MediaData&) = delete;

    // A new owned buffer of length bytes, empty; the old one is released.
    virtual Status Alloc(size_t length);
    // Drops the data: data pointer back at the buffer's start, size 0.
    virtual Status Reset();
    // Borrows ptr (not owned, not freed); the data starts there, empty.
    Status SetBufferPointer(Ipp8u* ptr, size_t size);
    // Fails when the data would run past the buffer's end.
    Status SetDataSize(size_t bytes);
    // Consumes bytes from the front of the data.
    Status MoveDataPointer(Ipp32s bytes);

    Ipp8u* GetBufferPointer() const { return m_pBufferPointer; }
    Ipp8u* GetDataPointer() const { return m_pDataPointer; }
    size_t GetBufferSize() const { return m_nBufferSize; }
    size_t GetDataSize() const { return m_nDataSize; }

    Status SetFrameType(FrameType type)
    {
        m_frameType = type;
        return UMC_OK;
    }
    FrameType GetFrameType() const { return m_frameType; }

protected:
    // Releases the owned buffer and forgets a borrowed one.
    void ReleaseBuffer();

private:
    struct IppDeleter {
        void operator()(Ipp8u* p) const;
    };

    std::unique_ptr<Ipp8u, IppDeleter> m_owned;
    Ipp8u* m_pBufferPointer = nullptr;
    Ipp8u* m_pDataPointer = nullptr;
    size_t m_nBufferSize = 0;
    size_t m_nDataSize = 0;
    FrameType m_frameType = NONE_PICTURE;
};

} // namespace UMC
