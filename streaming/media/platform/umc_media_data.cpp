/*
 * Keeps a byte buffer, either owned through m_owned and freed with ippFree, or borrowed and only
 * forgotten. Inside it sits a data window that SetDataSize sizes and MoveDataPointer shrinks from
 * the front.
 */
#include "umc_media_data.h"

#include <climits>

namespace UMC {

void MediaData::IppDeleter::operator()(Ipp8u* p) const { ippFree(p); }

MediaData::MediaData(size_t length)
{
    if (length > 0)
        Alloc(length);
}

MediaData::~MediaData() = default;

void MediaData::ReleaseBuffer()
{
    m_owned.reset();
    m_pBufferPointer = m_pDataPointer = nullptr;
    m_nBufferSize = m_nDataSize = 0;
}

Status MediaData::Alloc(size_t length)
{
    ReleaseBuffer();
    // The INT_MAX limit matches the int length that ippMalloc is given. After any failure the
    // container is left empty.
    if (length == 0 || length > static_cast<size_t>(INT_MAX))
        return UMC_ERR_ALLOC;
    m_owned.reset(static_cast<Ipp8u*>(ippMalloc(static_cast<int>(length))));
    if (!m_owned)
        return UMC_ERR_ALLOC;
    m_pBufferPointer = m_pDataPointer = m_owned.get();
    m_nBufferSize = length;
    return UMC_OK;
}

Status MediaData::Reset()
{
    m_pDataPointer = m_pBufferPointer;
    m_nDataSize = 0;
    return UMC_OK;
}

Status MediaData::SetBufferPointer(Ipp8u* ptr, size_t size)
{
    ReleaseBuffer();
    if (ptr == nullptr)
        return size == 0 ? UMC_OK : UMC_ERR_NULL_PTR;
    m_pBufferPointer = m_pDataPointer = ptr;
    m_nBufferSize = size;
    return UMC_OK;
}

Status MediaData::SetDataSize(size_t bytes)
{
    const size_t offset = static_cast<size_t>(m_pDataPointer - m_pBufferPointer);
    // The limit counts from the data pointer: a 100-byte buffer whose data starts 30 bytes in
    // holds at most 70.
    if (bytes > m_nBufferSize - offset)
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    m_nDataSize = bytes;
    return UMC_OK;
}

Status MediaData::MoveDataPointer(Ipp32s bytes)
{
    // A negative or too large count changes nothing.
    if (bytes < 0 || static_cast<size_t>(bytes) > m_nDataSize)
        return UMC_ERR_NOT_ENOUGH_DATA;
    m_pDataPointer += bytes;
    m_nDataSize -= static_cast<size_t>(bytes);
    return UMC_OK;
}

} // namespace UMC
