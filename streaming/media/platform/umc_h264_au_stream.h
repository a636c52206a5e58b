// Gathers H.264 units into access units (ITU-T H.264 7.4.1.2.3) and keeps the parameter sets.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <vector>

#include "umc_core.h"
#include "umc_h264_nal.h"

namespace UMC {

class MediaData;

// No access unit of a legal picture at the largest size we accept comes near this: a macroblock's
// data holds at most 128 bits more than its raw 384 bytes (the level limits), emulation prevention
// adds at most half again, 600 bytes; the rest of 1 KiB a macroblock is left for slice headers and
// parameter sets even when each macroblock is a slice of its own.
constexpr size_t H264_MAX_ACCESS_UNIT_SIZE = size_t(H264_MAX_FRAME_MBS) * 1024;

class H264_AU_Stream {
public:
    H264_AU_Stream();
    H264_AU_Stream(const H264_AU_Stream&) = delete;
    H264_AU_Stream& operator=(const H264_AU_Stream&) = delete;

    // Reserves room for access units of in_maxAccessUnitSize bytes (in Annex B form). A larger access
    // unit grows the room, up to in_limit bytes; its units beyond that are refused.
    Status Init(Ipp32u in_maxAccessUnitSize, size_t in_limit = H264_MAX_ACCESS_UNIT_SIZE);

    // One unit without its start code. UMC_OK only when this unit completed the access unit before
    // it, which is then ready for LockOutputData; the unit itself starts the next one.
    // UMC_ERR_NOT_ENOUGH_BUFFER: otherwise, when the unit's bytes did not fit. Once a picture has begun,
    // its access unit then takes no further units and is delivered without them.
    Status PutData(MediaData* in_unit);
    Status PutData(const Ipp8u* in_unit, size_t in_size);

    // The parameter sets in force: those of the last slice, or of a sequence set fed after it.
    Status GetDecodedSets(H264SequenceSetParse* out_sps, H264PictureSetParse* out_pps) const;

    // Points out_data at the completed access unit, without a copy; valid until the next one completes.
    Status LockOutputData(MediaData* out_data);
    const Ipp8u* GetAccessUnit() const { return m_readySize ? m_ready.data() : nullptr; }
    size_t GetAccessUnitSize() const { return m_readySize; }

private:
    Status putParameterSet(Ipp32u in_type, const Ipp8u* in_unit, size_t in_size);
    Status putSlice(const Ipp8u* in_unit, size_t in_size, bool* out_completed);
    bool completeIfStarted();
    bool append(const Ipp8u* in_unit, size_t in_size, bool in_vcl);
    bool makeRoom(size_t in_needed);

    // Two buffers, swapped when an access unit completes: growing the one being assembled never
    // moves the ready one, which the decoder may still read.
    std::vector<Ipp8u> m_assembling;
    size_t m_assemblingSize = 0;
    std::vector<Ipp8u> m_ready;
    size_t m_readySize = 0;
    size_t m_limit = 0;
    bool m_hasVcl = false;
    // A unit of this access unit did not fit: the rest of it is refused too.
    bool m_truncated = false;
    // An end of sequence or of stream closes the access unit it is in.
    bool m_ended = false;

    std::array<H264SequenceSetParse, H264_MAX_SPS> m_sps;
    std::bitset<H264_MAX_SPS> m_spsKnown;
    std::array<H264PictureSetParse, H264_MAX_PPS> m_pps;
    std::bitset<H264_MAX_PPS> m_ppsKnown;
    int m_freshSps = -1;
    int m_lastPps = -1;
    int m_activePps = -1;
    H264SliceHeaderParse m_lastSlice;
};

} // namespace UMC
