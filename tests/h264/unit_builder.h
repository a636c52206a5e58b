// Parameter sets and slice headers written from plain field values, for the parser tests.
#pragma once

#include <cstdint>
#include <vector>

#include "bit_writer.h"

namespace h264test {

// Defaults describe a baseline profile (66), level 40 stream of 120x68 macroblocks, 1920x1088
// pixels; log2MaxFrameNum and log2MaxPocLsb hold the coded minus-4 values.
struct SpsFields {
    unsigned profile = 66, level = 40, id = 0;
    unsigned chroma = 1, bitDepthLuma = 0, bitDepthChroma = 0;
    bool scalingMatrix = false;
    unsigned log2MaxFrameNum = 0, pocType = 0, log2MaxPocLsb = 2;
    bool deltaPocAlwaysZero = false;
    unsigned pocCycle = 0;
    int offsetForNonRefPic = -2;
    unsigned refFrames = 1;
    unsigned widthMbs = 120, heightMapUnits = 68;
    bool frameMbsOnly = true;
    unsigned cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    bool cropping = false;
    bool vui = false;
    int aspectIdc = -1; // -1: no aspect_ratio_info
    unsigned sarWidth = 0, sarHeight = 0;
};

// Puts the NAL header byte before the body after passing it through escape.
inline std::vector<uint8_t> unitOf(uint8_t header, const BitWriter& body)
{
    std::vector<uint8_t> unit{header};
    const std::vector<uint8_t> payload = escape(body.bytes());
    unit.insert(unit.end(), payload.begin(), payload.end());
    return unit;
}

inline std::vector<uint8_t> makeSps(const SpsFields& f)
{
    BitWriter w;
    w.bits(f.profile, 8).bits(0, 8).bits(f.level, 8).ue(f.id);
    // Only the high profiles carry the chroma format, bit depth and scaling matrix fields.
    if (f.profile == 100 || f.profile == 110 || f.profile == 122 || f.profile == 244) {
        w.ue(f.chroma);
        // For chroma format 3 a separate colour plane flag of 0 is written.
        if (f.chroma == 3)
            w.bit(0);
        w.ue(f.bitDepthLuma).ue(f.bitDepthChroma).bit(0).bit(f.scalingMatrix);
        if (f.scalingMatrix) {
            // First list explicit (delta 1 each), the rest absent.
            w.bit(1);
            for (int j = 0; j < 16; ++j)
                w.se(1);
            for (int i = 1; i < 8; ++i)
                w.bit(0);
        }
    }
    w.ue(f.log2MaxFrameNum).ue(f.pocType);
    if (f.pocType == 0) {
        w.ue(f.log2MaxPocLsb);
    } else if (f.pocType == 1) {
        w.bit(f.deltaPocAlwaysZero).se(f.offsetForNonRefPic).se(1).ue(f.pocCycle);
        // The cycle's offsets are written as -1, 0, 1 and so on, one per frame in the cycle.
        for (unsigned i = 0; i < f.pocCycle; ++i)
            w.se(int(i) - 1);
    }
    // Width and height are coded minus one, so the default 120 is written as 119; the 0 bit is the
    // gaps-in-frame-num flag.
    w.ue(f.refFrames).bit(0).ue(f.widthMbs - 1).ue(f.heightMapUnits - 1).bit(f.frameMbsOnly);
    // Streams with fields get the adaptive frame/field flag set.
    if (!f.frameMbsOnly)
        w.bit(1);
    w.bit(1).bit(f.cropping);
    if (f.cropping)
        w.ue(f.cropLeft).ue(f.cropRight).ue(f.cropTop).ue(f.cropBottom);
    w.bit(f.vui);
    if (f.vui) {
        w.bit(f.aspectIdc >= 0);
        if (f.aspectIdc >= 0) {
            w.bits(unsigned(f.aspectIdc), 8);
            if (f.aspectIdc == 255)
                w.bits(f.sarWidth, 16).bits(f.sarHeight, 16);
        }
        // overscan, video signal, chroma loc, timing, hrd x2, pic_struct, restriction: all absent
        w.bits(0, 9);
    }
    w.trailing();
    return unitOf(0x67, w);
}

struct PpsFields {
    unsigned id = 0, spsId = 0;
    bool cabac = false, bottomFieldPoc = false;
    unsigned sliceGroups = 1, sliceGroupMapType = 0;
    bool redundantPicCnt = false;
    int initQp = 0;
};

inline std::vector<uint8_t> makePps(const PpsFields& f)
{
    BitWriter w;
    w.ue(f.id).ue(f.spsId).bit(f.cabac).bit(f.bottomFieldPoc).ue(f.sliceGroups - 1);
    if (f.sliceGroups > 1) {
        w.ue(f.sliceGroupMapType);
        if (f.sliceGroupMapType == 0)
            for (unsigned i = 0; i < f.sliceGroups; ++i)
                w.ue(9);
    }
    // After the redundant count flag come reference counts of 0, no weighted prediction, QP
    // offsets and deblocking control on; initQp is coded relative to 26, so 0 means 26.
    w.ue(0).ue(0).bit(0).bits(0, 2).se(f.initQp).se(0).se(0).bit(1).bit(0).bit(f.redundantPicCnt).trailing();
    return unitOf(0x68, w);
}

struct SliceFields {
    unsigned type = 1, refIdc = 3;
    unsigned firstMb = 0, sliceType = 7, ppsId = 0;
    unsigned frameNum = 0;
    bool field = false, bottom = false;
    unsigned idrPicId = 0;
    unsigned pocLsb = 0;
    int deltaPocBottom = 0;
    int deltaPoc0 = 0, deltaPoc1 = 0;
    unsigned redundantPicCnt = 0;
};

// Header fields as the sets given describe them, then a few bytes of slice data.
inline std::vector<uint8_t> makeSlice(const SliceFields& f, const SpsFields& sps, const PpsFields& pps)
{
    BitWriter w;
    w.ue(f.firstMb).ue(f.sliceType).ue(f.ppsId).bits(f.frameNum, sps.log2MaxFrameNum + 4);
    if (!sps.frameMbsOnly) {
        w.bit(f.field);
        if (f.field)
            w.bit(f.bottom);
    }
    if (f.type == 5)
        w.ue(f.idrPicId);
    if (sps.pocType == 0) {
        w.bits(f.pocLsb, sps.log2MaxPocLsb + 4);
        // The bottom-field delta is present only in frame slices when the picture set asks for it.
        if (pps.bottomFieldPoc && !f.field)
            w.se(f.deltaPocBottom);
    } else if (sps.pocType == 1 && !sps.deltaPocAlwaysZero) {
        w.se(f.deltaPoc0);
        if (pps.bottomFieldPoc && !f.field)
            w.se(f.deltaPoc1);
    }
    if (pps.redundantPicCnt)
        w.ue(f.redundantPicCnt);
    // Two fixed bytes of slice data, then the trailing bits.
    w.bits(0xA5C3, 16).trailing();
    // With the defaults the header is 3 << 5 | 1, i.e. 0x61.
    return unitOf(static_cast<uint8_t>((f.refIdc << 5) | f.type), w);
}

} // namespace h264test
