/*
 * Checks the parameter set parsers H264ParseSequenceSet and H264ParsePictureSet and the Annex B
 * splitter H264NextUnit on units built by unit_builder.h. Table-driven cases set SpsFields or
 * PpsFields, build the unit, parse it, and compare the record and the picture size from
 * H264CroppedWidth and H264CroppedHeight. Other cases expect UMC_ERR_INVALID_STREAM for values
 * outside the accepted ranges, and a failure for each truncated prefix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "umc_h264_nal.h"
#include "unit_builder.h"

using namespace h264test;

namespace {

// Parses from a heap block of exactly the unit's size, so the sanitizer sees any read past it.
UMC::Status parseSps(const std::vector<uint8_t>& unit, UMC::H264SequenceSetParse& sps)
{
    // The parser is given unit.size(), so the extra byte an empty unit gets is never part of its
    // input.
    std::unique_ptr<uint8_t[]> exact = std::make_unique<uint8_t[]>(unit.size() ? unit.size() : 1);
    std::copy(unit.begin(), unit.end(), exact.get());
    return UMC::H264ParseSequenceSet(exact.get(), unit.size(), sps);
}

UMC::Status parsePps(const std::vector<uint8_t>& unit, UMC::H264PictureSetParse& pps)
{
    std::unique_ptr<uint8_t[]> exact = std::make_unique<uint8_t[]>(unit.size() ? unit.size() : 1);
    std::copy(unit.begin(), unit.end(), exact.get());
    return UMC::H264ParsePictureSet(exact.get(), unit.size(), pps);
}

struct SpsCase {
    const char* name;
    SpsFields fields;
    unsigned width, height, sarWidth, sarHeight;
};

// Default 120 by 68 macroblocks are 1920 by 1088; a bottom crop of 4 in 4:2:0 frames removes 8
// lines, giving 1080.
SpsFields hd()
{
    SpsFields f;
    f.cropping = true;
    f.cropBottom = 4;
    return f;
}

// Copy, change, return: each case stays one expression inside its table.
SpsFields with(SpsFields f, void (*change)(SpsFields&))
{
    change(f);
    return f;
}

} // namespace

TEST(H264SequenceSet, FieldsSizesAndAspectRatios)
{
    // 1080i: 34 map units of field pairs are 68 rows and the crop unit is 4, so 2*4 = 8 lines go.
    // For 4:2:2 the vertical crop unit is 1, so a crop of 4 leaves 1088 - 4 = 1084. A reserved
    // aspect ratio idc, a zero SAR term or a VUI without an aspect ratio are all reported as 1:1.
    const SpsCase cases[] = {
        {"1080p bottom crop", hd(), 1920, 1080, 1, 1},
        {"1080i", with(hd(), [](SpsFields& f) { f.frameMbsOnly = false; f.heightMapUnits = 34; f.cropBottom = 2; }),
         1920, 1080, 1, 1},
        {"high profile with scaling list",
         with(hd(), [](SpsFields& f) { f.profile = 100; f.scalingMatrix = true; f.id = 31; }), 1920, 1080, 1, 1},
        {"table sar 64:33", with(hd(), [](SpsFields& f) { f.vui = true; f.aspectIdc = 12; }), 1920, 1080, 64, 33},
        {"extended sar 64:45",
         with(SpsFields(), [](SpsFields& f) { f.widthMbs = 45; f.heightMapUnits = 36; f.vui = true;
                                              // 45 by 36 macroblocks are 720 by 576, and
                                              // aspect_ratio_idc 255 sends the SAR explicitly.
                                              f.aspectIdc = 255; f.sarWidth = 64; f.sarHeight = 45; }),
         720, 576, 64, 45},
        {"extended sar with a zero term",
         with(hd(), [](SpsFields& f) { f.vui = true; f.aspectIdc = 255; f.sarWidth = 0; f.sarHeight = 45; }),
         1920, 1080, 1, 1},
        {"reserved sar idc", with(hd(), [](SpsFields& f) { f.vui = true; f.aspectIdc = 100; }), 1920, 1080, 1, 1},
        {"vui without aspect", with(hd(), [](SpsFields& f) { f.vui = true; }), 1920, 1080, 1, 1},
        {"four-sided crop",
         with(SpsFields(), [](SpsFields& f) { f.widthMbs = 22; f.heightMapUnits = 18; f.cropping = true;
                                              // 22*16 = 352 less 2*(19+7) = 52 gives 300; 18*16 =
                                              // 288 less 2*(4+8) = 24 gives 264.
                                              f.cropLeft = 19; f.cropRight = 7; f.cropTop = 4; f.cropBottom = 8; }),
         300, 264, 1, 1},
        {"poc type 1 with a cycle", with(hd(), [](SpsFields& f) { f.pocType = 1; f.pocCycle = 3; }), 1920, 1080, 1, 1},
        {"poc type 2, 4:2:2", with(hd(), [](SpsFields& f) { f.pocType = 2; f.profile = 122; f.chroma = 2; }),
         1920, 1084, 1, 1},
    };
    for (const SpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        UMC::H264SequenceSetParse sps;
        ASSERT_EQ(UMC::UMC_OK, parseSps(makeSps(c.fields), sps));
        EXPECT_EQ(c.fields.profile, sps.profile_idc);
        EXPECT_EQ(c.fields.id, sps.seq_parameter_set_id);
        EXPECT_EQ(c.fields.widthMbs - 1, sps.pic_width_in_mbs_minus1);
        EXPECT_EQ(c.fields.heightMapUnits - 1, sps.pic_height_in_map_units_minus1);
        EXPECT_EQ(c.fields.frameMbsOnly ? 1u : 0u, sps.frame_mbs_only_flag);
        EXPECT_EQ(c.fields.cropBottom, sps.frame_crop_bottom_offset);
        EXPECT_EQ(c.fields.cropLeft, sps.frame_crop_left_offset);
        EXPECT_EQ(c.fields.pocType, sps.pic_order_cnt_type);
        EXPECT_EQ(c.width, UMC::H264CroppedWidth(sps));
        EXPECT_EQ(c.height, UMC::H264CroppedHeight(sps));
        EXPECT_EQ(c.sarWidth, sps.sar_width);
        EXPECT_EQ(c.sarHeight, sps.sar_height);
    }
}

TEST(H264SequenceSet, EmulationPreventionBytesAreRemoved)
{
    // A huge offset_for_non_ref_pic codes as 31 zero bits: the unit must carry 00 00 03.
    SpsFields f;
    f.pocType = 1;
    // se maps -2^30 to ue 2^31, whose code 2^31 + 1 needs 31 leading zero bits, enough for a run
    // of two zero bytes.
    f.offsetForNonRefPic = -(1 << 30);
    f.widthMbs = 256;
    f.heightMapUnits = 1;
    f.cropping = true;
    // 256 macroblocks are 4096 pixels, and a right crop of 1 removes 2, leaving 4094.
    f.cropRight = 1;
    const std::vector<uint8_t> unit = makeSps(f);
    UMC::H264SequenceSetParse sps;
    ASSERT_EQ(UMC::UMC_OK, parseSps(unit, sps));
    bool escaped = false;
    // Scans for the 00 00 03 run that escape() inserts.
    for (size_t i = 2; i < unit.size(); ++i)
        escaped = escaped || (unit[i] == 3 && unit[i - 1] == 0 && unit[i - 2] == 0);
    ASSERT_TRUE(escaped) << "the fixture must carry an emulation-prevention byte";
    EXPECT_EQ(1u, sps.pic_order_cnt_type);
    EXPECT_EQ(255u, sps.pic_width_in_mbs_minus1);
    EXPECT_EQ(4094u, UMC::H264CroppedWidth(sps));
}

TEST(H264SequenceSet, RejectsOutOfRangeAndUnsupportedSyntax)
{
    struct Bad {
        const char* name;
        SpsFields fields;
    } cases[] = {
        {"sps id 32", with(hd(), [](SpsFields& f) { f.id = 32; })},
        {"unknown profile", with(hd(), [](SpsFields& f) { f.profile = 200; })},
        {"chroma format 4", with(hd(), [](SpsFields& f) { f.profile = 100; f.chroma = 4; })},
        {"bit depth 15", with(hd(), [](SpsFields& f) { f.profile = 100; f.bitDepthLuma = 7; })},
        {"log2_max_frame_num 17", with(hd(), [](SpsFields& f) { f.log2MaxFrameNum = 13; })},
        {"poc type 3", with(hd(), [](SpsFields& f) { f.pocType = 3; })},
        {"17 reference frames", with(hd(), [](SpsFields& f) { f.refFrames = 17; })},
        {"width 8208", with(hd(), [](SpsFields& f) { f.widthMbs = 513; })},
        {"too many macroblocks", with(hd(), [](SpsFields& f) { f.widthMbs = 512; f.heightMapUnits = 300; })},
        {"crop as wide as the picture", with(hd(), [](SpsFields& f) { f.cropLeft = 480; f.cropRight = 480; })},
        {"crop as high as the picture", with(hd(), [](SpsFields& f) { f.cropTop = 540; f.cropBottom = 4; })},
        {"interlaced crop as high as the picture",
         with(hd(), [](SpsFields& f) { f.frameMbsOnly = false; f.heightMapUnits = 34; f.cropBottom = 272; })},
    };
    // The crop cases reach the full picture exactly: 2*(480+480) = 1920 wide, 2*(540+4) = 1088
    // high, and for fields 4*272 = 1088; width 513 macroblocks is 8208 pixels, and 512*300 =
    // 153600 macroblocks.
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        UMC::H264SequenceSetParse sps;
        // A sentinel shows whether a failed parse wrote into the record.
        sps.profile_idc = 12345;
        EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, parseSps(makeSps(c.fields), sps));
        EXPECT_EQ(12345u, sps.profile_idc) << "a rejected set leaves the record alone";
    }
}

TEST(H264SequenceSet, RejectsBadHeadersAndEveryTruncation)
{
    std::vector<uint8_t> unit = makeSps(with(hd(), [](SpsFields& f) { f.vui = true; f.aspectIdc = 255;
                                                                       f.sarWidth = 4; f.sarHeight = 3; }));
    UMC::H264SequenceSetParse sps;
    ASSERT_EQ(UMC::UMC_OK, parseSps(unit, sps));
    // Cut inside the syntax we read: every prefix that stops before the aspect ratio ends must fail.
    for (size_t n = 0; n + 2 < unit.size(); ++n) {
        std::vector<uint8_t> prefix(unit.begin(), unit.begin() + n);
        EXPECT_NE(UMC::UMC_OK, parseSps(prefix, sps)) << "prefix of " << n << " bytes";
    }
    std::vector<uint8_t> forbidden = unit;
    // Sets forbidden_zero_bit in the unit header.
    forbidden[0] |= 0x80;
    EXPECT_NE(UMC::UMC_OK, parseSps(forbidden, sps));
    std::vector<uint8_t> wrongType = unit;
    // A picture set header byte in front of a sequence set body.
    wrongType[0] = 0x68;
    EXPECT_NE(UMC::UMC_OK, parseSps(wrongType, sps));
    // An endless zero run is not a valid exp-Golomb code.
    std::vector<uint8_t> zeros(64, 0);
    zeros[0] = 0x67;
    // Profile 66 reads normally; the zeros behind it never end the prefix of an exp-Golomb code.
    zeros[1] = 66;
    EXPECT_NE(UMC::UMC_OK, parseSps(zeros, sps));
}

TEST(H264PictureSet, FieldsAndLimits)
{
    PpsFields f;
    f.id = 255;
    f.spsId = 31;
    f.cabac = true;
    f.bottomFieldPoc = true;
    f.redundantPicCnt = true;
    // Three slice groups are read back as num_slice_groups_minus1 = 2.
    f.sliceGroups = 3;
    UMC::H264PictureSetParse pps;
    ASSERT_EQ(UMC::UMC_OK, parsePps(makePps(f), pps));
    EXPECT_EQ(255u, pps.pic_parameter_set_id);
    EXPECT_EQ(31u, pps.seq_parameter_set_id);
    EXPECT_EQ(1u, pps.entropy_coding_mode_flag);
    EXPECT_EQ(1u, pps.bottom_field_pic_order_in_frame_present_flag);
    EXPECT_EQ(2u, pps.num_slice_groups_minus1);
    EXPECT_EQ(1u, pps.redundant_pic_cnt_present_flag);

    struct Bad {
        const char* name;
        PpsFields fields;
    } bad[] = {
        {"pps id 256", [] { PpsFields p; p.id = 256; return p; }()},
        {"sps id 32", [] { PpsFields p; p.spsId = 32; return p; }()},
        {"9 slice groups", [] { PpsFields p; p.sliceGroups = 9; return p; }()},
        {"slice group map type 7", [] { PpsFields p; p.sliceGroups = 2; p.sliceGroupMapType = 7; return p; }()},
        {"init qp 26", [] { PpsFields p; p.initQp = 26; return p; }()},
    };
    // Ids 255 and 31 parsed above are the highest accepted; 256 and 32 are one past them.
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, parsePps(makePps(c.fields), pps));
    }
    const std::vector<uint8_t> unit = makePps(f);
    // Every prefix at least one byte short must fail.
    for (size_t n = 0; n + 1 < unit.size(); ++n)
        EXPECT_NE(UMC::UMC_OK, parsePps(std::vector<uint8_t>(unit.begin(), unit.begin() + n), pps)) << n;
}

TEST(H264NextUnit, SplitsAnnexBAndDropsTrailingZeros)
{
    // A 4-byte and a 3-byte start code separate the units; the extra zero before the second start
    // code and the trailing zero are dropped from the units around them.
    const std::vector<uint8_t> stream = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4, 0};
    size_t pos = 0;
    const uint8_t* unit = nullptr;
    size_t size = 0;
    std::vector<std::vector<uint8_t>> units;
    while (UMC::H264NextUnit(stream.data(), stream.size(), &pos, &unit, &size))
        units.emplace_back(unit, unit + size);
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ((std::vector<uint8_t>{0x67, 1, 2}), units[0]);
    EXPECT_EQ((std::vector<uint8_t>{0x68, 3}), units[1]);
    EXPECT_EQ((std::vector<uint8_t>{0x65, 4}), units[2]);
    pos = 0;
    // 00 00 02 is no start code, so no unit is found.
    const std::vector<uint8_t> none = {0, 0, 2, 0, 0};
    EXPECT_FALSE(UMC::H264NextUnit(none.data(), none.size(), &pos, &unit, &size));
}
