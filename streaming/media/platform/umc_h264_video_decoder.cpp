/*
 * Decodes H.264 through AvVideoCore while describing the stream from its own parse of the headers.
 * Init has readStreamInfo scan the first access unit for parameter sets and a slice header and
 * fill m_info, and opens the core only after that succeeds, so m_initialized means both are ready.
 * GetFrame sends each input packet once, and outputFrame pulls at most one decoded picture through
 * the caller's post-processing into a VideoData. Close resets the core, the post-processing and
 * the flag, and runs from Init and the destructor.
 */
#include "umc_h264_video_decoder.h"

#include <array>
#include <bitset>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "umc_video_data.h"
#include "umc_video_processing.h"

namespace UMC {

namespace {

// The parameter sets of an access unit and its first slice.
struct AccessUnitSets {
    // Indexed by seq_parameter_set_id, with spsKnown marking the entries that hold a parsed set,
    // so a later set with the same id replaces the earlier one.
    std::array<H264SequenceSetParse, H264_MAX_SPS> sps;
    std::bitset<H264_MAX_SPS> spsKnown;
    H264PictureSetParse pps;
    bool ppsKnown = false;
    H264SliceHeaderParse slice;
    bool sliceKnown = false;
};

void scanAccessUnit(const Ipp8u* in_data, size_t in_size, AccessUnitSets& out_sets)
{
    size_t pos = 0;
    const Ipp8u* unit = nullptr;
    size_t unitSize = 0;
    // The scan stops at the end of the data or once a slice header has parsed, so parameter sets
    // after the first usable slice are never read. A slice that comes before its picture set or
    // sequence set is skipped, not retried.
    while (!out_sets.sliceKnown && H264NextUnit(in_data, in_size, &pos, &unit, &unitSize)) {
        if (unitSize == 0)
            continue;
        // The NAL unit type is the low five bits of the unit's first byte.
        const Ipp32u type = unit[0] & 0x1F;
        if (type == NAL_UT_SPS) {
            H264SequenceSetParse sps;
            if (H264ParseSequenceSet(unit, unitSize, sps) == UMC_OK) {
                out_sets.sps[sps.seq_parameter_set_id] = sps;
                out_sets.spsKnown.set(sps.seq_parameter_set_id);
            }
        } else if (type == NAL_UT_PPS && !out_sets.ppsKnown) {
            out_sets.ppsKnown = H264ParsePictureSet(unit, unitSize, out_sets.pps) == UMC_OK;
        } else if ((type == NAL_UT_SLICE || type == NAL_UT_IDR_SLICE) && out_sets.ppsKnown &&
                   out_sets.spsKnown.test(out_sets.pps.seq_parameter_set_id)) {
            out_sets.sliceKnown = H264ParseSliceHeader(unit, unitSize, out_sets.sps[out_sets.pps.seq_parameter_set_id],
                                                       out_sets.pps, out_sets.slice) == UMC_OK;
        }
    }
}

// Which field comes first: that of a field picture, or the one with the lower order count.
InterlaceType fieldOrder(const AccessUnitSets& in_sets, const H264SequenceSetParse& in_sps)
{
    if (in_sets.sliceKnown) {
        const H264SliceHeaderParse& slice = in_sets.slice;
        if (slice.field_pic_flag)
            return slice.bottom_field_flag ? INTERLEAVED_BOTTOM_FIELD_FIRST : INTERLEAVED_TOP_FIELD_FIRST;
        // For a frame picture, a negative delta gives the bottom field the lower order count. For
        // example, pic_order_cnt_type 0 with delta_pic_order_cnt_bottom of -1 means bottom field
        // first.
        const Ipp32s bottomDelta =
            in_sps.pic_order_cnt_type == 0 ? slice.delta_pic_order_cnt_bottom : slice.delta_pic_order_cnt[1];
        if (bottomDelta < 0)
            return INTERLEAVED_BOTTOM_FIELD_FIRST;
    }
    return INTERLEAVED_TOP_FIELD_FIRST;
}

// Only 4:2:0 chroma in one colour plane with 8-bit samples passes, which matches the YUV420 that
// readStreamInfo reports.
bool isSupported(const H264SequenceSetParse& in_sps)
{
    return in_sps.chroma_format_idc == 1 && in_sps.separate_colour_plane_flag == 0 &&
           in_sps.bit_depth_luma_minus8 == 0 && in_sps.bit_depth_chroma_minus8 == 0;
}

} // namespace

H264VideoDecoder::H264VideoDecoder() {}

H264VideoDecoder::~H264VideoDecoder()
{
    Close();
}

Status H264VideoDecoder::readStreamInfo(const MediaData& in_accessUnit)
{
    AccessUnitSets sets;
    scanAccessUnit(in_accessUnit.GetDataPointer(), in_accessUnit.GetDataSize(), sets);
    // Returns UMC_ERR_NOT_ENOUGH_DATA when no picture set parsed, or when its sequence set was not
    // seen before the scan ended.
    if (!sets.ppsKnown || !sets.spsKnown.test(sets.pps.seq_parameter_set_id))
        return UMC_ERR_NOT_ENOUGH_DATA;
    const H264SequenceSetParse& sps = sets.sps[sets.pps.seq_parameter_set_id];
    if (!isSupported(sps))
        return UMC_ERR_UNSUPPORTED;
    // Reset first so that no field from an earlier stream's description survives a new Init.
    m_info = VideoStreamInfo();
    m_info.clip_info.width = static_cast<Ipp32s>(H264CroppedWidth(sps));
    m_info.clip_info.height = static_cast<Ipp32s>(H264CroppedHeight(sps));
    m_info.aspect_ratio_width = static_cast<Ipp32s>(sps.sar_width);
    m_info.aspect_ratio_height = static_cast<Ipp32s>(sps.sar_height);
    m_info.interlace_type = sps.frame_mbs_only_flag ? PROGRESSIVE : fieldOrder(sets, sps);
    m_info.stream_type = H264_VIDEO;
    m_info.color_format = YUV420;
    m_info.profile = sps.profile_idc;
    m_info.level = sps.level_idc;
    return UMC_OK;
}

Status H264VideoDecoder::Init(VideoDecoderParams* params)
{
    // Closing first means a failed Init leaves the decoder uninitialized rather than still running
    // an older stream.
    Close();
    if (params == nullptr || params->m_pData == nullptr)
        return UMC_ERR_NULL_PTR;
    // readStreamInfo only reads params->m_pData and does not move its data pointer, so the access
    // unit is still there to be passed to GetFrame.
    const Status status = readStreamInfo(*params->m_pData);
    if (status != UMC_OK)
        return status;
    AvVideoCoreParams core;
    core.codecId = AV_CODEC_ID_H264;
    core.numThreads = params->numThreads > 0 ? params->numThreads : 1;
    // Frame cropping exactly as signalled, also on the left when not aligned.
    core.flags = AV_CODEC_FLAG_UNALIGNED;
    core.messages = params->messages;
    const Status opened = m_core.Open(core);
    if (opened != UMC_OK)
        return opened;
    m_postProcessing = params->pPostProcessing;
    m_initialized = true;
    return UMC_OK;
}

Status H264VideoDecoder::GetFrame(MediaData* in, MediaData* out)
{
    if (!m_initialized)
        return UMC_ERR_NOT_INITIALIZED;
    if (in != nullptr && in->GetDataSize() > 0) {
        const Status sent = m_core.SendPacket(in->GetDataPointer(), in->GetDataSize());
        // The decoder first wants a picture taken out; the data stays for the next call.
        if (sent == UMC_ERR_NOT_ENOUGH_BUFFER)
            return outputFrame(out);
        // Once the packet has been offered, the whole input counts as consumed, even when the send
        // failed. Every failure other than an allocation failure is reported as
        // UMC_ERR_INVALID_STREAM.
        in->MoveDataPointer(static_cast<Ipp32s>(in->GetDataSize()));
        if (sent != UMC_OK)
            return sent == UMC_ERR_ALLOC ? UMC_ERR_ALLOC : UMC_ERR_INVALID_STREAM;
    }
    return outputFrame(out);
}

Status H264VideoDecoder::outputFrame(MediaData* out)
{
    VideoData* picture = dynamic_cast<VideoData*>(out);
    if (picture == nullptr || m_postProcessing == nullptr)
        return UMC_ERR_NULL_PTR;
    // Never pull a picture that could not be written.
    if (picture->GetBufferPointer() == nullptr)
        return UMC_ERR_NOT_INITIALIZED;
    // Any status from the core other than UMC_OK goes back to the caller unchanged.
    const Status received = m_core.ReceiveFrame();
    if (received != UMC_OK)
        return received;
    return m_postProcessing->ProcessFrame(m_core.Frame(), picture);
}

Status H264VideoDecoder::GetInfo(VideoDecoderParams* params)
{
    if (params == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_initialized)
        return UMC_ERR_NOT_INITIALIZED;
    params->info = m_info;
    return UMC_OK;
}

Status H264VideoDecoder::Close()
{
    // Also runs on a decoder that was never opened, since Init calls it first.
    m_core.Close();
    m_postProcessing = nullptr;
    m_initialized = false;
    return UMC_OK;
}

} // namespace UMC
