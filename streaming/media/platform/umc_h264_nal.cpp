/*
 * Reads the H.264 syntax that access-unit assembly and picture setup need: sequence sets up to the
 * VUI aspect ratio, picture sets, slice headers up to redundant_pic_cnt, and the unit boundaries
 * of Annex B buffers. Each parser runs a BitReader over the payload. The reader strips
 * emulation-prevention bytes and latches a failure flag on overrun, so the parsers read straight
 * through, bound each ue and se value, and test for failure once before copying the parsed struct
 * out. On failure the output is left untouched. Fields that are not kept are still read, so that
 * the position stays right. A slice header can only be parsed with the sets it names, which
 * H264PeekSlicePictureSetId finds first.
 */
#include "umc_h264_nal.h"

namespace UMC {

namespace {

// Reads the bits of a unit's payload, dropping emulation-prevention bytes as it goes. Reading past
// the end yields zeros and marks the reader failed, so a parser checks once at the end.
class BitReader {
public:
    BitReader(const Ipp8u* in_data, size_t in_size) : m_data(in_data), m_size(in_size) {}

    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    // A new byte is loaded only after all eight bits of the current one are used. Past the end
    // this returns 0 and the reader stays failed.
    Ipp32u bit()
    {
        if (m_bitsLeft == 0 && !loadByte())
            return 0;
        --m_bitsLeft;
        return (m_current >> m_bitsLeft) & 1u;
    }

    // Bits are gathered most significant first, so bits(2) over 1 then 0 gives 2.
    Ipp32u bits(unsigned in_count)
    {
        Ipp32u value = 0;
        for (unsigned i = 0; i < in_count; ++i)
            value = (value << 1) | bit();
        return value;
    }

    // ue(v); values above in_max fail the reader.
    Ipp32u ue(Ipp32u in_max = 0xFFFFFFFEu)
    {
        unsigned leadingZeros = 0;
        while (bit() == 0) {
            // A failed reader returns 0 forever, so the failure test ends the loop. More than 31
            // zeros could not fit 32 bits.
            if (m_failed || ++leadingZeros > 31) {
                fail();
                return 0;
            }
        }
        // The sum is 64-bit: at n = 31 with all info bits set, 2^31 - 1 + 2^31 - 1 = 0xFFFFFFFE,
        // which is exactly the default bound.
        const Ipp64u value = (Ipp64u(1) << leadingZeros) - 1 + bits(leadingZeros);
        if (value > in_max) {
            fail();
            return 0;
        }
        return static_cast<Ipp32u>(value);
    }

    // se(v) limited to [in_min, in_max].
    Ipp32s se(Ipp32s in_min, Ipp32s in_max)
    {
        const Ipp32u code = ue();
        // Odd codes map to positive values and even codes to negative ones: 1 gives 1, 2 gives -1,
        // 3 gives 2, 4 gives -2.
        const Ipp64s value = (code & 1u) ? Ipp64s(code / 2) + 1 : -Ipp64s(code / 2);
        if (value < in_min || value > in_max) {
            fail();
            return 0;
        }
        return static_cast<Ipp32s>(value);
    }

private:
    bool loadByte()
    {
        // After two zero bytes a 03 is skipped and the zero run restarts, so 00 00 03 01 reads as
        // 00 00 01.
        if (m_pos < m_size && m_zeros >= 2 && m_data[m_pos] == 3) {
            ++m_pos;
            m_zeros = 0;
        }
        if (m_pos >= m_size) {
            m_failed = true;
            return false;
        }
        m_current = m_data[m_pos++];
        m_zeros = m_current == 0 ? m_zeros + 1 : 0;
        m_bitsLeft = 8;
        return true;
    }

    const Ipp8u* m_data;
    size_t m_size;
    size_t m_pos = 0;
    unsigned m_zeros = 0;
    Ipp32u m_current = 0;
    unsigned m_bitsLeft = 0;
    bool m_failed = false;
};

// This bound admits every value that se can reach through ue's default bound.
const Ipp32s SE_LIMIT = 0x7FFFFFFF;

// Table E-1, indices 1 to 16.
const Ipp32u SAR_TABLE[17][2] = {{0, 0},    {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                 {24, 11},  {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                 {64, 33},  {160, 99}, {4, 3},   {3, 2},   {2, 1}};
// The only idc that carries an explicit 16-bit width and height instead of a table entry.
const Ipp32u EXTENDED_SAR = 255;

// These profiles carry chroma format, bit depth and scaling-matrix syntax before
// log2_max_frame_num.
bool hasChromaFormatSyntax(Ipp32u in_profile)
{
    switch (in_profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
        return true;
    default:
        return false;
    }
}

// H264ParseSequenceSet rejects every other profile before any profile-dependent syntax is read.
bool isKnownProfile(Ipp32u in_profile)
{
    return in_profile == 66 || in_profile == 77 || in_profile == 88 || hasChromaFormatSyntax(in_profile);
}

// Reads a header byte: forbidden_zero_bit must be 0 and the type must be the one expected.
bool readHeader(BitReader& io_bits, Ipp32u in_type, Ipp32u* out_refIdc = nullptr)
{
    if (io_bits.bit() != 0)
        return false;
    const Ipp32u refIdc = io_bits.bits(2);
    if (out_refIdc != nullptr)
        *out_refIdc = refIdc;
    return io_bits.bits(5) == in_type && !io_bits.failed();
}

// Deltas are read only while nextScale is nonzero. Once a delta makes nextScale 0, the remaining
// entries repeat lastScale and read no bits.
void skipScalingList(BitReader& io_bits, unsigned in_size)
{
    Ipp32s lastScale = 8;
    Ipp32s nextScale = 8;
    for (unsigned j = 0; j < in_size && !io_bits.failed(); ++j) {
        if (nextScale != 0) {
            const Ipp32s delta = io_bits.se(-128, 127);
            nextScale = (lastScale + delta + 256) % 256;
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
}

// separate_colour_plane_flag exists only for chroma_format_idc 3. The first six scaling lists are
// 4x4 (16 entries), and the rest are 8x8 (64). 4:4:4 adds four more 8x8 lists, making 12.
void readChromaFormat(BitReader& io_bits, H264SequenceSetParse& io_sps)
{
    io_sps.chroma_format_idc = io_bits.ue(3);
    if (io_sps.chroma_format_idc == 3)
        io_sps.separate_colour_plane_flag = io_bits.bit();
    io_sps.bit_depth_luma_minus8 = io_bits.ue(6);
    io_sps.bit_depth_chroma_minus8 = io_bits.ue(6);
    io_bits.bit(); // qpprime_y_zero_transform_bypass_flag
    if (io_bits.bit()) {
        const unsigned lists = io_sps.chroma_format_idc != 3 ? 8 : 12;
        for (unsigned i = 0; i < lists && !io_bits.failed(); ++i)
            if (io_bits.bit())
                skipScalingList(io_bits, i < 6 ? 16 : 64);
    }
}

// Type 2 carries no further syntax. The cycle count is bounded by 255, so a corrupt set cannot
// spin the loop for long.
void readPictureOrder(BitReader& io_bits, H264SequenceSetParse& io_sps)
{
    io_sps.log2_max_frame_num_minus4 = io_bits.ue(12);
    io_sps.pic_order_cnt_type = io_bits.ue(2);
    if (io_sps.pic_order_cnt_type == 0) {
        io_sps.log2_max_pic_order_cnt_lsb_minus4 = io_bits.ue(12);
    } else if (io_sps.pic_order_cnt_type == 1) {
        io_sps.delta_pic_order_always_zero_flag = io_bits.bit();
        io_bits.se(-SE_LIMIT, SE_LIMIT); // offset_for_non_ref_pic
        io_bits.se(-SE_LIMIT, SE_LIMIT); // offset_for_top_to_bottom_field
        const Ipp32u cycle = io_bits.ue(255);
        for (Ipp32u i = 0; i < cycle && !io_bits.failed(); ++i)
            io_bits.se(-SE_LIMIT, SE_LIMIT);
    }
}

// Index 0 of the table is {0, 0}, and idc 17 to 254 leave both terms zero, so these cases keep the
// default 1:1.
void readAspectRatio(BitReader& io_bits, H264SequenceSetParse& io_sps)
{
    io_sps.aspect_ratio_info_present_flag = io_bits.bit();
    if (!io_sps.aspect_ratio_info_present_flag)
        return;
    io_sps.aspect_ratio_idc = io_bits.bits(8);
    Ipp32u width = 0;
    Ipp32u height = 0;
    if (io_sps.aspect_ratio_idc == EXTENDED_SAR) {
        width = io_bits.bits(16);
        height = io_bits.bits(16);
    } else if (io_sps.aspect_ratio_idc < 17) {
        width = SAR_TABLE[io_sps.aspect_ratio_idc][0];
        height = SAR_TABLE[io_sps.aspect_ratio_idc][1];
    }
    // Unspecified, reserved or a zero term: square samples.
    if (width != 0 && height != 0) {
        io_sps.sar_width = width;
        io_sps.sar_height = height;
    }
}

// The horizontal crop unit is 2 for chroma_format_idc 1 and 2 without separate planes, and 1
// otherwise.
Ipp32u cropUnitX(const H264SequenceSetParse& in_sps)
{
    return (in_sps.chroma_format_idc == 1 || in_sps.chroma_format_idc == 2) && !in_sps.separate_colour_plane_flag
               ? 2
               : 1;
}

// Both factors multiply: chroma_format_idc 1 with frame_mbs_only_flag 0 gives 2 * 2 = 4 rows per
// crop unit.
Ipp32u cropUnitY(const H264SequenceSetParse& in_sps)
{
    const Ipp32u subHeight = in_sps.chroma_format_idc == 1 && !in_sps.separate_colour_plane_flag ? 2 : 1;
    return subHeight * (2 - in_sps.frame_mbs_only_flag);
}

Ipp64u codedWidth(const H264SequenceSetParse& in_sps)
{
    return (Ipp64u(in_sps.pic_width_in_mbs_minus1) + 1) * 16;
}

Ipp64u codedHeight(const H264SequenceSetParse& in_sps)
{
    // Without frame_mbs_only_flag a map unit is a macroblock pair: minus1 = 33 gives 2 * 34 * 16 =
    // 1088 rows.
    return (2 - Ipp64u(in_sps.frame_mbs_only_flag)) * (Ipp64u(in_sps.pic_height_in_map_units_minus1) + 1) * 16;
}

// 64-bit arithmetic keeps the crop sums from wrapping. For 1920x1088 in 4:2:0 frames, a bottom
// offset of 4 is 8 rows, which leaves 1080.
bool sizeInRange(const H264SequenceSetParse& in_sps)
{
    const Ipp64u width = codedWidth(in_sps);
    const Ipp64u height = codedHeight(in_sps);
    if (width > H264_MAX_PICTURE_SIDE || height > H264_MAX_PICTURE_SIDE ||
        (width / 16) * (height / 16) > H264_MAX_FRAME_MBS)
        return false;
    const Ipp64u cropX = (Ipp64u(in_sps.frame_crop_left_offset) + in_sps.frame_crop_right_offset) * cropUnitX(in_sps);
    const Ipp64u cropY = (Ipp64u(in_sps.frame_crop_top_offset) + in_sps.frame_crop_bottom_offset) * cropUnitY(in_sps);
    return cropX < width && cropY < height;
}

void readFrameSize(BitReader& io_bits, H264SequenceSetParse& io_sps)
{
    // 8192 / 16 = 512 macroblocks per side, so ue caps each minus1 value at 511.
    const Ipp32u maxMbs = H264_MAX_PICTURE_SIDE / 16;
    io_sps.pic_width_in_mbs_minus1 = io_bits.ue(maxMbs - 1);
    io_sps.pic_height_in_map_units_minus1 = io_bits.ue(maxMbs - 1);
    io_sps.frame_mbs_only_flag = io_bits.bit();
    if (!io_sps.frame_mbs_only_flag)
        io_sps.mb_adaptive_frame_field_flag = io_bits.bit();
    io_bits.bit(); // direct_8x8_inference_flag
    io_sps.frame_cropping_flag = io_bits.bit();
    if (io_sps.frame_cropping_flag) {
        io_sps.frame_crop_left_offset = io_bits.ue(H264_MAX_PICTURE_SIDE);
        io_sps.frame_crop_right_offset = io_bits.ue(H264_MAX_PICTURE_SIDE);
        io_sps.frame_crop_top_offset = io_bits.ue(H264_MAX_PICTURE_SIDE);
        io_sps.frame_crop_bottom_offset = io_bits.ue(H264_MAX_PICTURE_SIDE);
    }
}

// in_groups is num_slice_groups_minus1. Map type 0 reads one run per group, and type 2 one
// rectangle per group but the last. ue(6) caps the type, and types 1 and 6 upward end here, with
// type 6 reading an id for each map unit.
void skipSliceGroups(BitReader& io_bits, Ipp32u in_groups)
{
    const Ipp32u mapType = io_bits.ue(6);
    const Ipp32u maxMapUnits = H264_MAX_FRAME_MBS;
    if (mapType == 0) {
        for (Ipp32u i = 0; i <= in_groups && !io_bits.failed(); ++i)
            io_bits.ue(maxMapUnits); // run_length_minus1
    } else if (mapType == 2) {
        for (Ipp32u i = 0; i < in_groups && !io_bits.failed(); ++i) {
            io_bits.ue(maxMapUnits); // top_left
            io_bits.ue(maxMapUnits); // bottom_right
        }
    } else if (mapType >= 3 && mapType <= 5) {
        io_bits.bit();           // slice_group_change_direction_flag
        io_bits.ue(maxMapUnits); // slice_group_change_rate_minus1
    } else if (mapType == 6) {
        const Ipp32u mapUnits = io_bits.ue(maxMapUnits - 1) + 1;
        unsigned idBits = 0;
        // The bit count is the smallest n with 2^n >= groups: num_slice_groups_minus1 = 2 means 3
        // groups and 2 bits per id.
        while ((1u << idBits) < in_groups + 1)
            ++idBits;
        for (Ipp32u i = 0; i < mapUnits && !io_bits.failed(); ++i)
            io_bits.bits(idBits);
    }
}

} // namespace

Status H264ParseSequenceSet(const Ipp8u* in_unit, size_t in_size, H264SequenceSetParse& out_sps)
{
    BitReader bits(in_unit, in_size);
    if (!readHeader(bits, NAL_UT_SPS))
        return UMC_ERR_INVALID_STREAM;
    H264SequenceSetParse sps;
    sps.profile_idc = bits.bits(8);
    sps.constraint_set_flags = bits.bits(8);
    sps.level_idc = bits.bits(8);
    // The id is bounded by the array size, so it can index m_sps directly.
    sps.seq_parameter_set_id = bits.ue(H264_MAX_SPS - 1);
    if (!isKnownProfile(sps.profile_idc))
        return UMC_ERR_INVALID_STREAM;
    if (hasChromaFormatSyntax(sps.profile_idc))
        readChromaFormat(bits, sps);
    readPictureOrder(bits, sps);
    sps.max_num_ref_frames = bits.ue(16);
    bits.bit(); // gaps_in_frame_num_value_allowed_flag
    readFrameSize(bits, sps);
    sps.vui_parameters_present_flag = bits.bit();
    if (sps.vui_parameters_present_flag)
        readAspectRatio(bits, sps);
    // Parsing stops after the aspect ratio. The rest of the VUI and the trailing bits are not
    // read, so they never make the set fail.
    if (bits.failed() || !sizeInRange(sps))
        return UMC_ERR_INVALID_STREAM;
    out_sps = sps;
    return UMC_OK;
}

Status H264ParsePictureSet(const Ipp8u* in_unit, size_t in_size, H264PictureSetParse& out_pps)
{
    BitReader bits(in_unit, in_size);
    if (!readHeader(bits, NAL_UT_PPS))
        return UMC_ERR_INVALID_STREAM;
    H264PictureSetParse pps;
    pps.pic_parameter_set_id = bits.ue(H264_MAX_PPS - 1);
    pps.seq_parameter_set_id = bits.ue(H264_MAX_SPS - 1);
    pps.entropy_coding_mode_flag = bits.bit();
    pps.bottom_field_pic_order_in_frame_present_flag = bits.bit();
    pps.num_slice_groups_minus1 = bits.ue(7);
    if (pps.num_slice_groups_minus1 > 0)
        skipSliceGroups(bits, pps.num_slice_groups_minus1);
    pps.num_ref_idx_l0_default_active_minus1 = bits.ue(31);
    pps.num_ref_idx_l1_default_active_minus1 = bits.ue(31);
    pps.weighted_pred_flag = bits.bit();
    pps.weighted_bipred_idc = bits.bits(2);
    // The lower bound leaves room for the largest QP offset from bit depth: 6 times the
    // bit_depth_luma_minus8 cap of 6 that readChromaFormat applies.
    pps.pic_init_qp_minus26 = bits.se(-26 - 6 * 6, 25);
    pps.pic_init_qs_minus26 = bits.se(-26, 25);
    pps.chroma_qp_index_offset = bits.se(-12, 12);
    pps.deblocking_filter_control_present_flag = bits.bit();
    pps.constrained_intra_pred_flag = bits.bit();
    pps.redundant_pic_cnt_present_flag = bits.bit();
    // weighted_bipred_idc 3 is outside the accepted 0 to 2.
    if (bits.failed() || pps.weighted_bipred_idc > 2)
        return UMC_ERR_INVALID_STREAM;
    out_pps = pps;
    return UMC_OK;
}

// The header byte is skipped unchecked. The same ue bounds as the full parse are applied, so both
// parses read the same id.
Status H264PeekSlicePictureSetId(const Ipp8u* in_unit, size_t in_size, Ipp32u& out_ppsId)
{
    BitReader bits(in_unit, in_size);
    bits.bits(8);
    bits.ue(H264_MAX_FRAME_MBS - 1);
    bits.ue(9);
    out_ppsId = bits.ue(H264_MAX_PPS - 1);
    return bits.failed() ? UMC_ERR_INVALID_STREAM : UMC_OK;
}

Status H264ParseSliceHeader(const Ipp8u* in_unit, size_t in_size, const H264SequenceSetParse& in_sps,
                            const H264PictureSetParse& in_pps, H264SliceHeaderParse& out_slice)
{
    BitReader bits(in_unit, in_size);
    H264SliceHeaderParse slice;
    if (bits.bit() != 0)
        return UMC_ERR_INVALID_STREAM;
    slice.nal_ref_idc = bits.bits(2);
    slice.nal_unit_type = bits.bits(5);
    slice.first_mb_in_slice = bits.ue(H264_MAX_FRAME_MBS - 1);
    slice.slice_type = bits.ue(9);
    slice.pic_parameter_set_id = bits.ue(H264_MAX_PPS - 1);
    // The caller looked up the sets by a peeked id, so a mismatch here means the sets do not
    // belong to this slice.
    if (slice.pic_parameter_set_id != in_pps.pic_parameter_set_id)
        return UMC_ERR_INVALID_STREAM;
    if (in_sps.separate_colour_plane_flag)
        bits.bits(2); // colour_plane_id
    // frame_num takes log2_max_frame_num_minus4 + 4 bits, that is 4 to 16 bits.
    slice.frame_num = bits.bits(in_sps.log2_max_frame_num_minus4 + 4);
    if (!in_sps.frame_mbs_only_flag) {
        slice.field_pic_flag = bits.bit();
        if (slice.field_pic_flag)
            slice.bottom_field_flag = bits.bit();
    }
    if (slice.nal_unit_type == NAL_UT_IDR_SLICE)
        slice.idr_pic_id = bits.ue(65535);
    const bool framePicture = !slice.field_pic_flag;
    // pic_order_cnt_type 2 adds no fields. Type 1 with the always-zero flag leaves both deltas 0.
    if (in_sps.pic_order_cnt_type == 0) {
        slice.pic_order_cnt_lsb = bits.bits(in_sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (in_pps.bottom_field_pic_order_in_frame_present_flag && framePicture)
            slice.delta_pic_order_cnt_bottom = bits.se(-SE_LIMIT, SE_LIMIT);
    } else if (in_sps.pic_order_cnt_type == 1 && !in_sps.delta_pic_order_always_zero_flag) {
        slice.delta_pic_order_cnt[0] = bits.se(-SE_LIMIT, SE_LIMIT);
        if (in_pps.bottom_field_pic_order_in_frame_present_flag && framePicture)
            slice.delta_pic_order_cnt[1] = bits.se(-SE_LIMIT, SE_LIMIT);
    }
    // redundant_pic_cnt is the last header field read, and the rest of the header is ignored.
    if (in_pps.redundant_pic_cnt_present_flag)
        slice.redundant_pic_cnt = bits.ue(127);
    if (bits.failed())
        return UMC_ERR_INVALID_STREAM;
    out_slice = slice;
    return UMC_OK;
}

// Width 1920 in 4:2:0 with a right offset of 8 crops 16 columns and gives 1904. A crop at or
// beyond the width gives 0.
Ipp32u H264CroppedWidth(const H264SequenceSetParse& in_sps)
{
    const Ipp64u crop = (Ipp64u(in_sps.frame_crop_left_offset) + in_sps.frame_crop_right_offset) * cropUnitX(in_sps);
    const Ipp64u width = codedWidth(in_sps);
    return static_cast<Ipp32u>(crop < width ? width - crop : 0);
}

Ipp32u H264CroppedHeight(const H264SequenceSetParse& in_sps)
{
    const Ipp64u crop = (Ipp64u(in_sps.frame_crop_top_offset) + in_sps.frame_crop_bottom_offset) * cropUnitY(in_sps);
    const Ipp64u height = codedHeight(in_sps);
    return static_cast<Ipp32u>(crop < height ? height - crop : 0);
}

bool H264IsNewPrimaryPicture(const H264SliceHeaderParse& in_previous, const H264SliceHeaderParse& in_slice,
                             const H264SequenceSetParse& in_sps)
{
    const bool previousIdr = in_previous.nal_unit_type == NAL_UT_IDR_SLICE;
    const bool idr = in_slice.nal_unit_type == NAL_UT_IDR_SLICE;
    // Any difference in frame_num, picture set, field flag or bottom flag starts a new picture.
    if (in_slice.frame_num != in_previous.frame_num || in_slice.pic_parameter_set_id != in_previous.pic_parameter_set_id ||
        in_slice.field_pic_flag != in_previous.field_pic_flag || in_slice.bottom_field_flag != in_previous.bottom_field_flag)
        return true;
    // nal_ref_idc matters only when exactly one of the two is zero: 1 against 3 is still the same
    // picture.
    if (in_slice.nal_ref_idc != in_previous.nal_ref_idc && (in_slice.nal_ref_idc == 0 || in_previous.nal_ref_idc == 0))
        return true;
    if (in_sps.pic_order_cnt_type == 0 && (in_slice.pic_order_cnt_lsb != in_previous.pic_order_cnt_lsb ||
                                           in_slice.delta_pic_order_cnt_bottom != in_previous.delta_pic_order_cnt_bottom))
        return true;
    if (in_sps.pic_order_cnt_type == 1 && (in_slice.delta_pic_order_cnt[0] != in_previous.delta_pic_order_cnt[0] ||
                                           in_slice.delta_pic_order_cnt[1] != in_previous.delta_pic_order_cnt[1]))
        return true;
    // Switching between IDR and non-IDR starts a new picture. Between two IDR slices only
    // idr_pic_id decides.
    if (idr != previousIdr)
        return true;
    return idr && in_slice.idr_pic_id != in_previous.idr_pic_id;
}

// For 00 00 00 01 67 .. 00 00 00 01 68, the scan finds 00 00 01 at offset 1, and the unit begins
// at 4. It ends where the next 00 00 01 begins, and its trailing zero, the first byte of the
// four-byte code, is dropped. *io_pos is set before the zeros are trimmed, so the next call scans
// from them. Without a further start code the unit runs to in_size.
bool H264NextUnit(const Ipp8u* in_data, size_t in_size, size_t* io_pos, const Ipp8u** out_unit, size_t* out_size)
{
    size_t pos = *io_pos;
    // Find the next 00 00 01.
    while (pos + 3 <= in_size && !(in_data[pos] == 0 && in_data[pos + 1] == 0 && in_data[pos + 2] == 1))
        ++pos;
    if (pos + 3 > in_size)
        return false;
    const size_t begin = pos + 3;
    size_t end = begin;
    while (end + 3 <= in_size && !(in_data[end] == 0 && in_data[end + 1] == 0 && in_data[end + 2] == 1))
        ++end;
    if (end + 3 > in_size)
        end = in_size;
    *io_pos = end;
    // Zero bytes in front of the next start code belong to it, not to this unit.
    while (end > begin && in_data[end - 1] == 0)
        --end;
    *out_unit = in_data + begin;
    *out_size = end - begin;
    return true;
}

} // namespace UMC
