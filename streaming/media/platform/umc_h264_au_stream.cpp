/*
 * Gathers unit payloads one at a time into Annex B access units, writing a four-byte start code in
 * front of each, and keeps the latest sequence and picture sets by id. PutData sorts each unit by
 * type. Slices are parsed against the stored sets to decide whether they begin a new primary
 * picture. Other units close the current access unit when their type opens a new one, or after an
 * end of sequence or of stream. Completion swaps the assembling and ready buffers, so
 * LockOutputData keeps pointing at the finished access unit until the next one completes. Without
 * a successful Init both buffers are empty and the limit is zero, so every append is refused.
 */
#include "umc_h264_au_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "umc_media_data.h"

namespace UMC {

namespace {

const Ipp8u START_CODE[4] = {0, 0, 0, 1};

// Types 1 to 5 count as picture data, so the data partitions of types 3 and 4, which take the
// non-slice path in PutData, still mark the access unit as holding a picture.
bool isVcl(Ipp32u in_type)
{
    return in_type >= NAL_UT_SLICE && in_type <= NAL_UT_IDR_SLICE;
}

// Units that open a new access unit when they follow a picture's slices.
bool startsAccessUnit(Ipp32u in_type)
{
    return (in_type >= NAL_UT_SEI && in_type <= NAL_UT_AUD) || (in_type >= 14 && in_type <= 18);
}

} // namespace

H264_AU_Stream::H264_AU_Stream() {}

// The limit takes the larger of the two sizes, so a small in_limit never caps growth below the
// first reservation: Init(1 MiB, 512 KiB) yields a 1 MiB limit.
Status H264_AU_Stream::Init(Ipp32u in_maxAccessUnitSize, size_t in_limit)
{
    m_assemblingSize = m_readySize = 0;
    m_hasVcl = m_ended = m_truncated = false;
    m_limit = std::max<size_t>(in_maxAccessUnitSize, in_limit);
    try {
        // Both buffers get the full size because they trade places at every completion, and the
        // ready buffer becomes the next assembling buffer.
        m_assembling.assign(in_maxAccessUnitSize, 0);
        m_ready.assign(in_maxAccessUnitSize, 0);
    } catch (const std::bad_alloc&) {
        // After a failed allocation the limit is zeroed as well, so later units are refused
        // instead of growing a half-built buffer.
        m_assembling.clear();
        m_ready.clear();
        m_limit = 0;
        return UMC_ERR_ALLOC;
    }
    return UMC_OK;
}

Status H264_AU_Stream::PutData(MediaData* in_unit)
{
    if (in_unit == nullptr)
        return UMC_ERR_NULL_PTR;
    return PutData(in_unit->GetDataPointer(), in_unit->GetDataSize());
}

Status H264_AU_Stream::LockOutputData(MediaData* out_data)
{
    if (out_data == nullptr)
        return UMC_ERR_NULL_PTR;
    if (m_readySize == 0)
        return UMC_ERR_NOT_ENOUGH_DATA;
    // The MediaData aliases m_ready. Locking again before the next completion hands out the same
    // access unit.
    const Status status = out_data->SetBufferPointer(m_ready.data(), m_readySize);
    return status != UMC_OK ? status : out_data->SetDataSize(m_readySize);
}

Status H264_AU_Stream::PutData(const Ipp8u* in_unit, size_t in_size)
{
    // The top bit of the header byte is forbidden_zero_bit. Its type is in the low five bits.
    if (in_unit == nullptr || in_size == 0 || (in_unit[0] & 0x80) != 0)
        return UMC_ERR_INVALID_STREAM;
    const Ipp32u type = in_unit[0] & 0x1F;
    bool completed = false;
    Status status = UMC_OK;
    if (type == NAL_UT_SLICE || type == NAL_UT_DPA || type == NAL_UT_IDR_SLICE) {
        status = putSlice(in_unit, in_size, &completed);
    } else {
        // The previous access unit is closed before this unit is appended, so this unit becomes
        // the first of the next access unit.
        if (startsAccessUnit(type) || m_ended)
            completed = completeIfStarted();
        if (type == NAL_UT_SPS || type == NAL_UT_PPS)
            status = putParameterSet(type, in_unit, in_size);
        // A set we cannot read stays out of the access unit, so the decoder below never sees it.
        if (status == UMC_OK && !append(in_unit, in_size, isVcl(type)))
            status = UMC_ERR_NOT_ENOUGH_BUFFER;
        m_hasVcl = m_hasVcl || isVcl(type);
        m_ended = m_ended || type == NAL_UT_END_OF_SEQ || type == NAL_UT_END_OF_STREAM;
    }
    // A completion wins over this unit's own error: a unit that was refused but still closed the
    // previous access unit returns UMC_OK.
    if (completed)
        return UMC_OK;
    // UMC_ERR_NOT_ENOUGH_DATA means the unit was taken and no access unit is ready yet.
    return status == UMC_OK ? UMC_ERR_NOT_ENOUGH_DATA : status;
}

// A set is stored only when it parses, and a set that is sent again with the same id replaces the
// old one. m_freshSps records a sequence set that arrives after the last slice, and putSlice
// clears it.
Status H264_AU_Stream::putParameterSet(Ipp32u in_type, const Ipp8u* in_unit, size_t in_size)
{
    if (in_type == NAL_UT_SPS) {
        H264SequenceSetParse sps;
        const Status status = H264ParseSequenceSet(in_unit, in_size, sps);
        if (status != UMC_OK)
            return status;
        m_sps[sps.seq_parameter_set_id] = sps;
        m_spsKnown.set(sps.seq_parameter_set_id);
        m_freshSps = static_cast<int>(sps.seq_parameter_set_id);
        return UMC_OK;
    }
    H264PictureSetParse pps;
    const Status status = H264ParsePictureSet(in_unit, in_size, pps);
    if (status != UMC_OK)
        return status;
    m_pps[pps.pic_parameter_set_id] = pps;
    m_ppsKnown.set(pps.pic_parameter_set_id);
    m_lastPps = static_cast<int>(pps.pic_parameter_set_id);
    return UMC_OK;
}

// The lookup goes in order: peek the picture-set id, require that set, require its sequence set,
// then parse the full header. Any failure rejects the slice before anything is appended.
Status H264_AU_Stream::putSlice(const Ipp8u* in_unit, size_t in_size, bool* out_completed)
{
    Ipp32u ppsId = 0;
    if (H264PeekSlicePictureSetId(in_unit, in_size, ppsId) != UMC_OK || !m_ppsKnown.test(ppsId))
        return UMC_ERR_INVALID_STREAM;
    const H264PictureSetParse& pps = m_pps[ppsId];
    if (!m_spsKnown.test(pps.seq_parameter_set_id))
        return UMC_ERR_INVALID_STREAM;
    const H264SequenceSetParse& sps = m_sps[pps.seq_parameter_set_id];
    H264SliceHeaderParse slice;
    if (H264ParseSliceHeader(in_unit, in_size, sps, pps, slice) != UMC_OK)
        return UMC_ERR_INVALID_STREAM;

    // A redundant slice never begins a picture of its own.
    if (m_ended || (slice.redundant_pic_cnt == 0 && H264IsNewPrimaryPicture(m_lastSlice, slice, sps)))
        *out_completed = completeIfStarted();
    const bool appended = append(in_unit, in_size, true);
    m_hasVcl = true;
    // Redundant slices leave m_lastSlice alone, so later slices are compared against the primary
    // picture.
    if (slice.redundant_pic_cnt == 0)
        m_lastSlice = slice;
    m_activePps = static_cast<int>(ppsId);
    m_freshSps = -1;
    return appended ? UMC_OK : UMC_ERR_NOT_ENOUGH_BUFFER;
}

// Units gathered before any picture data are not delivered. They stay in the assembling buffer and
// lead the next access unit.
bool H264_AU_Stream::completeIfStarted()
{
    if (!m_hasVcl)
        return false;
    m_assembling.swap(m_ready);
    m_readySize = m_assemblingSize;
    m_assemblingSize = 0;
    m_hasVcl = m_ended = m_truncated = false;
    return true;
}

// Until a picture has begun, leading units may not grow the buffer. When the space left is too
// small, they restart at offset 0 and drop the earlier ones. With 100 bytes and 80 used, a 30-byte
// unit needs 34, so it is written at 0. A unit larger than the whole buffer is refused.
bool H264_AU_Stream::append(const Ipp8u* in_unit, size_t in_size, bool in_vcl)
{
    const size_t needed = sizeof(START_CODE) + in_size;
    if (!m_hasVcl && !in_vcl) {
        // Units that never reach a picture must neither fill the buffer for good nor grow it.
        if (m_assembling.size() < needed)
            return false;
        if (m_assembling.size() - m_assemblingSize < needed)
            m_assemblingSize = 0;
    } else if (m_truncated || !makeRoom(needed)) {
        // What was gathered stays a prefix of the access unit, without holes.
        m_truncated = true;
        return false;
    }
    std::memcpy(m_assembling.data() + m_assemblingSize, START_CODE, sizeof(START_CODE));
    std::memcpy(m_assembling.data() + m_assemblingSize + sizeof(START_CODE), in_unit, in_size);
    m_assemblingSize += needed;
    return true;
}

bool H264_AU_Stream::makeRoom(size_t in_needed)
{
    if (m_assembling.size() - m_assemblingSize >= in_needed)
        return true;
    if (m_limit - m_assemblingSize < in_needed)
        return false;
    // Doubling: a stream of large access units settles on its size after a few of them, and is not
    // shrunk again, so steady decoding allocates nothing.
    const size_t room = std::min(std::max(m_assemblingSize + in_needed, 2 * m_assembling.size()), m_limit);
    try {
        m_assembling.resize(room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The picture set of the last slice is used, otherwise the last one fed. A sequence set fed after
// that slice overrides the one the picture set names. Either output may be null to skip it.
Status H264_AU_Stream::GetDecodedSets(H264SequenceSetParse* out_sps, H264PictureSetParse* out_pps) const
{
    const int ppsId = m_activePps >= 0 ? m_activePps : m_lastPps;
    if (ppsId < 0 || !m_ppsKnown.test(ppsId))
        return UMC_ERR_NOT_ENOUGH_DATA;
    const H264PictureSetParse& pps = m_pps[ppsId];
    const int spsId = m_freshSps >= 0 ? m_freshSps : static_cast<int>(pps.seq_parameter_set_id);
    if (!m_spsKnown.test(spsId))
        return UMC_ERR_NOT_ENOUGH_DATA;
    if (out_sps != nullptr)
        *out_sps = m_sps[spsId];
    if (out_pps != nullptr)
        *out_pps = pps;
    return UMC_OK;
}

} // namespace UMC
