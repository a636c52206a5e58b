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

class H264_AU_Stream {
public:
    H264_AU_Stream();
    H264_AU_Stream(const H264_AU_Stream&) = delete;
    H264_AU_Stream& operator=(const H264_AU_Stream&) = delete;

    // Reserves room for access units of up to in_maxAccessUnitSize bytes (in Annex B form).
    Status Init(Ipp32u in_maxAccessUnitSize);

    // One unit without its start code. UMC_OK only when this unit completed the access unit before
    // it, which is then ready for LockOutputData; the unit itself starts the next one.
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
    void append(const Ipp8u* in_unit, size_t in_size);

    std::vector<Ipp8u> m_assembling;
    size_t m_assemblingSize = 0;
    std::vector<Ipp8u> m_ready;
    size_t m_readySize = 0;
    bool m_hasVcl = false;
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
