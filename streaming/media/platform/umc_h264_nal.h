// H.264 unit headers, parameter sets and the slice-header fields that mark a new picture.
#pragma once

#include <cstddef>

#include "umc_core.h"

namespace UMC {

enum H264NalUnitType {
    NAL_UT_SLICE = 1,
    NAL_UT_DPA = 2,
    NAL_UT_DPB = 3,
    NAL_UT_DPC = 4,
    NAL_UT_IDR_SLICE = 5,
    NAL_UT_SEI = 6,
    NAL_UT_SPS = 7,
    NAL_UT_PPS = 8,
    NAL_UT_AUD = 9,
    NAL_UT_END_OF_SEQ = 10,
    NAL_UT_END_OF_STREAM = 11
};

enum {
    H264_MAX_SPS = 32,
    H264_MAX_PPS = 256,
    // Largest picture side we accept, in pixels, and largest frame in macroblocks (the top level's limit).
    H264_MAX_PICTURE_SIDE = 8192,
    H264_MAX_FRAME_MBS = 139264
};

struct H264SequenceSetParse {
    Ipp32u profile_idc = 0;
    Ipp32u constraint_set_flags = 0;
    Ipp32u level_idc = 0;
    Ipp32u seq_parameter_set_id = 0;
    Ipp32u chroma_format_idc = 1;
    Ipp32u separate_colour_plane_flag = 0;
    Ipp32u bit_depth_luma_minus8 = 0;
    Ipp32u bit_depth_chroma_minus8 = 0;
    Ipp32u log2_max_frame_num_minus4 = 0;
    Ipp32u pic_order_cnt_type = 0;
    Ipp32u log2_max_pic_order_cnt_lsb_minus4 = 0;
    Ipp32u delta_pic_order_always_zero_flag = 0;
    Ipp32u max_num_ref_frames = 0;
    Ipp32u pic_width_in_mbs_minus1 = 0;
    Ipp32u pic_height_in_map_units_minus1 = 0;
    Ipp32u frame_mbs_only_flag = 1;
    Ipp32u mb_adaptive_frame_field_flag = 0;
    Ipp32u frame_cropping_flag = 0;
    Ipp32u frame_crop_left_offset = 0;
    Ipp32u frame_crop_right_offset = 0;
    Ipp32u frame_crop_top_offset = 0;
    Ipp32u frame_crop_bottom_offset = 0;
    Ipp32u vui_parameters_present_flag = 0;
    Ipp32u aspect_ratio_info_present_flag = 0;
    Ipp32u aspect_ratio_idc = 0;
    // The sample aspect ratio in force: Table E-1, Extended_SAR, or 1:1 when none is signalled.
    Ipp32u sar_width = 1;
    Ipp32u sar_height = 1;
};

struct H264PictureSetParse {
    Ipp32u pic_parameter_set_id = 0;
    Ipp32u seq_parameter_set_id = 0;
    Ipp32u entropy_coding_mode_flag = 0;
    Ipp32u bottom_field_pic_order_in_frame_present_flag = 0;
    Ipp32u num_slice_groups_minus1 = 0;
    Ipp32u num_ref_idx_l0_default_active_minus1 = 0;
    Ipp32u num_ref_idx_l1_default_active_minus1 = 0;
    Ipp32u weighted_pred_flag = 0;
    Ipp32u weighted_bipred_idc = 0;
    Ipp32s pic_init_qp_minus26 = 0;
    Ipp32s pic_init_qs_minus26 = 0;
    Ipp32s chroma_qp_index_offset = 0;
    Ipp32u deblocking_filter_control_present_flag = 0;
    Ipp32u constrained_intra_pred_flag = 0;
    Ipp32u redundant_pic_cnt_present_flag = 0;
};

// The slice-header fields that tell whether a slice begins a new primary picture.
struct H264SliceHeaderParse {
    Ipp32u nal_unit_type = 0;
    Ipp32u nal_ref_idc = 0;
    Ipp32u first_mb_in_slice = 0;
    Ipp32u slice_type = 0;
    Ipp32u pic_parameter_set_id = 0;
    Ipp32u frame_num = 0;
    Ipp32u field_pic_flag = 0;
    Ipp32u bottom_field_flag = 0;
    Ipp32u idr_pic_id = 0;
    Ipp32u pic_order_cnt_lsb = 0;
    Ipp32s delta_pic_order_cnt_bottom = 0;
    Ipp32s delta_pic_order_cnt[2] = {0, 0};
    Ipp32u redundant_pic_cnt = 0;
};

// All parsers take a unit's payload from its header byte on, without a start code, and never read
// outside it. They fail with UMC_ERR_INVALID_STREAM on truncated or out-of-range syntax.
Status H264ParseSequenceSet(const Ipp8u* in_unit, size_t in_size, H264SequenceSetParse& out_sps);
Status H264ParsePictureSet(const Ipp8u* in_unit, size_t in_size, H264PictureSetParse& out_pps);
// The pic_parameter_set_id of a slice, to find the sets its header needs.
Status H264PeekSlicePictureSetId(const Ipp8u* in_unit, size_t in_size, Ipp32u& out_ppsId);
Status H264ParseSliceHeader(const Ipp8u* in_unit, size_t in_size, const H264SequenceSetParse& in_sps,
                            const H264PictureSetParse& in_pps, H264SliceHeaderParse& out_slice);

// Cropped picture size in the crop units of the set's own chroma format.
Ipp32u H264CroppedWidth(const H264SequenceSetParse& in_sps);
Ipp32u H264CroppedHeight(const H264SequenceSetParse& in_sps);

// ITU-T H.264 7.4.1.2.4: does in_slice begin a primary picture other than that of in_previous?
bool H264IsNewPrimaryPicture(const H264SliceHeaderParse& in_previous, const H264SliceHeaderParse& in_slice,
                             const H264SequenceSetParse& in_sps);

// Finds the next unit of an Annex B buffer (3- or 4-byte start codes) from *io_pos on; its payload
// (header byte on, trailing zero bytes dropped) in out_unit/out_size. False when no unit is left.
bool H264NextUnit(const Ipp8u* in_data, size_t in_size, size_t* io_pos, const Ipp8u** out_unit, size_t* out_size);

} // namespace UMC
