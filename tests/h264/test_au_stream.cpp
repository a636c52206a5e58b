/*
 * Drives UMC::H264_AU_Stream one NAL unit at a time, without start codes, and checks where it cuts
 * access units, what the finished one holds and what PutData returns. PutData answers
 * UMC_ERR_NOT_ENOUGH_DATA while a picture grows and UMC_OK when a unit completes the previous one;
 * GetAccessUnit and GetAccessUnitSize then show that finished unit in Annex B form, while the
 * completing unit already begins the next. Units come from makeSps, makePps and makeSlice, using a
 * fixture sequence set of 1080 visible lines. The reserve and limit given to Init set the room:
 * units past the reserve may still be delivered whole, while units past the limit are refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "umc_h264_au_stream.h"
#include "umc_media_data.h"
#include "unit_builder.h"

using namespace h264test;
typedef std::vector<uint8_t> Bytes;

namespace {

// Rebuilds what the assembler should hold: each unit behind 00 00 00 01, in input order.
Bytes annexB(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

class AuStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SpsFields defaults to 120 by 68 macroblocks, 1920 by 1088; in 4:2:0 frame coding a
        // bottom crop of 4 removes 2*4 = 8 rows, leaving 1080.
        sps.cropping = true;
        sps.cropBottom = 4;
        // A 64 KiB reserve is far above any unit these fixture tests put, so room plays no part in
        // them.
        ASSERT_EQ(UMC::UMC_OK, au.Init(1 << 16));
    }
    UMC::Status put(const Bytes& unit) { return au.PutData(unit.data(), unit.size()); }
    Bytes slice(const SliceFields& f) { return makeSlice(f, sps, pps); }
    // Before any access unit completes, GetAccessUnit gives nullptr, as the first test checks.
    Bytes ready() const { return Bytes(au.GetAccessUnit(), au.GetAccessUnit() + au.GetAccessUnitSize()); }

    SpsFields sps;
    PpsFields pps;
    UMC::H264_AU_Stream au;
};

// Unit type 5 is an IDR slice; the other fields keep their defaults.
SliceFields idr()
{
    SliceFields f;
    f.type = 5;
    return f;
}

// Each call differs in frame_num and has a picture order count twice it, so consecutive pictures
// are told apart by frame_num.
SliceFields nonIdr(unsigned frameNum)
{
    SliceFields f;
    f.frameNum = frameNum;
    f.pocLsb = 2 * frameNum;
    return f;
}

} // namespace

TEST_F(AuStream, CompletesOnTheFirstSliceOfTheNextPictureAndHoldsTheUnitsInAnnexB)
{
    const Bytes s = makeSps(sps), p = makePps(pps), i = slice(idr()), next = slice(nonIdr(1));
    // Sets and the IDR slice complete nothing: a picture ends only when a unit after it shows the
    // boundary.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(s));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(p));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(i));
    EXPECT_EQ(nullptr, au.GetAccessUnit());
    EXPECT_EQ(UMC::UMC_OK, put(next));
    EXPECT_EQ(annexB({s, p, i}), ready());

    UMC::H264SequenceSetParse seq;
    UMC::H264PictureSetParse pic;
    ASSERT_EQ(UMC::UMC_OK, au.GetDecodedSets(&seq, &pic));
    // 119 is 120 macroblocks less one, read from the sets the last slice referred to.
    EXPECT_EQ(119u, seq.pic_width_in_mbs_minus1);
    EXPECT_EQ(4u, seq.frame_crop_bottom_offset);

    // The completing slice began the next access unit.
    EXPECT_EQ(UMC::UMC_OK, put(slice(nonIdr(2))));
    EXPECT_EQ(annexB({next}), ready());
}

TEST_F(AuStream, SlicesOfOnePictureStayTogether)
{
    put(makeSps(sps));
    put(makePps(pps));
    // Four slices starting at 0, 2040, 4080 and 6120 cover the 120*68 = 8160 macroblocks of one
    // picture.
    for (unsigned mb = 0; mb < 4; ++mb) {
        SliceFields f = idr();
        f.firstMb = mb * 2040;
        f.sliceType = 2 + mb % 2 * 5;
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(slice(f))) << mb;
    }
    EXPECT_EQ(UMC::UMC_OK, put(slice(nonIdr(1))));
}

TEST_F(AuStream, NonVclUnitsAfterAPictureStartTheNextAccessUnit)
{
    // Hand-written units; the first byte of each is the unit header whose type the name gives.
    const Bytes sei = {0x06, 0x05, 0x01, 0x00, 0x80};
    const Bytes aud = {0x09, 0xF0};
    const Bytes prefix14 = {0x0E, 0x80};
    const Bytes filler = {0x0C, 0xFF, 0x80};
    const Bytes endOfSeq = {0x0A};
    put(makeSps(sps));
    put(makePps(pps));
    // An SEI before the first slice does not end anything.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(sei));
    put(slice(idr()));
    // Filler after a slice stays in the same access unit, unlike the delimiter that follows.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(filler));
    EXPECT_EQ(UMC::UMC_OK, put(aud));
    // The delimiter already began a new access unit, so the SEI behind it ends nothing.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(sei));
    put(slice(nonIdr(1)));
    // An SEI after a picture's slice does end that picture.
    EXPECT_EQ(UMC::UMC_OK, put(sei));
    put(slice(nonIdr(2)));
    EXPECT_EQ(UMC::UMC_OK, put(makeSps(sps)));
    // A picture set right after the sequence set that began an access unit joins it.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(makePps(pps)));
    put(slice(nonIdr(3)));
    // A type 14 prefix unit ends the picture before it, as other non-slice units do.
    EXPECT_EQ(UMC::UMC_OK, put(prefix14));
    put(slice(nonIdr(4)));
    // End of sequence stays in the current access unit instead of starting one.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(endOfSeq));
    // After an end of sequence even an identical slice header begins a new access unit.
    EXPECT_EQ(UMC::UMC_OK, put(slice(nonIdr(4))));
}

TEST_F(AuStream, EachPictureBoundaryConditionOfTheStandard)
{
    // Each case changes one slice header field between two slices built on the same sets;
    // newPicture is whether the second must end the first. A change of nal_ref_idc counts only
    // when one of the two is zero, and a redundant slice with redundant_pic_cnt above zero never
    // starts a picture, even with a different frame_num.
    struct Case {
        const char* name;
        void (*first)(SliceFields&);
        void (*second)(SliceFields&);
        bool newPicture;
    } cases[] = {
        {"same picture", [](SliceFields&) {}, [](SliceFields& f) { f.firstMb = 10; }, false},
        {"frame_num", [](SliceFields&) {}, [](SliceFields& f) { f.frameNum = 1; }, true},
        {"pic_parameter_set_id", [](SliceFields&) {}, [](SliceFields& f) { f.ppsId = 1; }, true},
        {"nal_ref_idc to zero", [](SliceFields&) {}, [](SliceFields& f) { f.refIdc = 0; }, true},
        {"nal_ref_idc 3 to 1", [](SliceFields&) {}, [](SliceFields& f) { f.refIdc = 1; }, false},
        {"pic_order_cnt_lsb", [](SliceFields&) {}, [](SliceFields& f) { f.pocLsb = 4; }, true},
        {"delta_pic_order_cnt_bottom", [](SliceFields&) {}, [](SliceFields& f) { f.deltaPocBottom = 1; }, true},
        {"idr to non-idr", [](SliceFields& f) { f.type = 5; }, [](SliceFields&) {}, true},
        {"idr_pic_id", [](SliceFields& f) { f.type = 5; }, [](SliceFields& f) { f.type = 5; f.idrPicId = 1; }, true},
        {"same idr", [](SliceFields& f) { f.type = 5; }, [](SliceFields& f) { f.type = 5; f.firstMb = 3; }, false},
        {"redundant slice", [](SliceFields&) {}, [](SliceFields& f) { f.frameNum = 1; f.redundantPicCnt = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream for each case, so no earlier case decides the boundary.
        UMC::H264_AU_Stream stream;
        stream.Init(1 << 16);
        // These flags make slice headers carry delta_pic_order_cnt_bottom and redundant_pic_cnt,
        // which some cases change.
        pps.bottomFieldPoc = true;
        pps.redundantPicCnt = true;
        // A second picture set with id 1 gives the pic_parameter_set_id case a known set to refer
        // to.
        PpsFields other = pps;
        other.id = 1;
        for (const Bytes& u : {makeSps(sps), makePps(pps), makePps(other)})
            stream.PutData(u.data(), u.size());
        SliceFields a, b;
        c.first(a);
        c.second(b);
        const Bytes ua = makeSlice(a, sps, pps), ub = makeSlice(b, sps, pps);
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, stream.PutData(ua.data(), ua.size()));
        EXPECT_EQ(c.newPicture ? UMC::UMC_OK : UMC::UMC_ERR_NOT_ENOUGH_DATA, stream.PutData(ub.data(), ub.size()));
    }
}

TEST_F(AuStream, FieldPairsAndPocType1)
{
    sps.frameMbsOnly = false;
    // 34 map units of field pairs are 68 macroblock rows, 1088 lines; with frame_mbs_only off the
    // crop unit is 4, so a bottom crop of 2 removes 8 lines, leaving 1080.
    sps.heightMapUnits = 34;
    sps.cropBottom = 2;
    // With poc type 1, slices carry delta_pic_order_cnt[0] and, for frames with bottomFieldPoc
    // set, delta_pic_order_cnt[1].
    sps.pocType = 1;
    pps.bottomFieldPoc = true;
    put(makeSps(sps));
    put(makePps(pps));
    SliceFields top = nonIdr(0);
    top.field = true;
    SliceFields bottom = top;
    bottom.bottom = true;
    put(slice(top));
    EXPECT_EQ(UMC::UMC_OK, put(slice(bottom))) << "the second field is a picture of its own";
    SliceFields frame = nonIdr(1);
    frame.deltaPoc0 = 2;
    put(slice(frame));
    SliceFields frameOtherPoc = frame;
    frameOtherPoc.deltaPoc1 = 1;
    // Only delta_pic_order_cnt[1] differs from the frame before, and that alone must start a new
    // picture.
    EXPECT_EQ(UMC::UMC_OK, put(slice(frameOtherPoc)));

    UMC::H264SequenceSetParse seq;
    ASSERT_EQ(UMC::UMC_OK, au.GetDecodedSets(&seq, nullptr));
    EXPECT_EQ(0u, seq.frame_mbs_only_flag);
    EXPECT_EQ(1080u, UMC::H264CroppedHeight(seq));
}

TEST_F(AuStream, DecodedSetsFollowTheLastSliceOrAFresherSequenceSet)
{
    UMC::H264SequenceSetParse seq;
    UMC::H264PictureSetParse pic;
    EXPECT_NE(UMC::UMC_OK, au.GetDecodedSets(&seq, &pic));
    put(makeSps(sps));
    EXPECT_NE(UMC::UMC_OK, au.GetDecodedSets(&seq, &pic)) << "no picture set yet";
    put(makePps(pps));
    put(slice(idr()));
    // The sets become readable once a slice has referred to them.
    ASSERT_EQ(UMC::UMC_OK, au.GetDecodedSets(&seq, &pic));
    EXPECT_EQ(1080u, UMC::H264CroppedHeight(seq));

    SpsFields small = sps;
    small.widthMbs = 80;
    small.heightMapUnits = 45;
    small.cropBottom = 0;
    // A new sequence set after a slice ends that picture and is reported at once, before any slice
    // uses it: 80 by 45 macroblocks uncropped are 1280 by 720.
    EXPECT_EQ(UMC::UMC_OK, put(makeSps(small)));
    ASSERT_EQ(UMC::UMC_OK, au.GetDecodedSets(&seq, &pic));
    EXPECT_EQ(1280u, UMC::H264CroppedWidth(seq));
    EXPECT_EQ(720u, UMC::H264CroppedHeight(seq));
}

TEST_F(AuStream, UnusableUnitsAreAbsorbedAndKeptOutOfTheAccessUnit)
{
    const Bytes s = makeSps(sps), p = makePps(pps);
    // Slices whose sets are unknown cannot be placed.
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(slice(idr())));
    put(s);
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(slice(idr())));
    put(p);
    SpsFields broken = sps;
    broken.id = 1;
    // A different id and an unaccepted profile give a set that fails to parse while set 0 keeps
    // serving the slices.
    broken.profile = 7;
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(makeSps(broken)));
    // A slice header byte with nothing behind it.
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(Bytes{0x65}));
    // The first byte has its top bit, forbidden_zero_bit, set.
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(Bytes{0xE5, 0x88}));
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, put(Bytes{}));
    const Bytes i = slice(idr());
    put(i);
    // A set that cannot be read still ends the picture before it, but stays out of the next one.
    EXPECT_EQ(UMC::UMC_OK, put(makeSps(broken)));
    EXPECT_EQ(annexB({s, p, i}), ready());
    const Bytes next = slice(nonIdr(1));
    put(next);
    put(slice(nonIdr(2)));
    // The rejected set is absent here: the next access unit starts with the slice.
    EXPECT_EQ(annexB({next}), ready());
}

TEST_F(AuStream, UnitsBeyondTheReservedRoomAreDropped)
{
    UMC::H264_AU_Stream small;
    // A 64-byte reserve: the 100-byte SEI is expected to be left out while the smaller sets and
    // slice are kept.
    ASSERT_EQ(UMC::UMC_OK, small.Init(64));
    const Bytes s = makeSps(sps), p = makePps(pps), i = slice(idr());
    // Payload bytes are 0x80; only the first byte becomes the SEI header.
    Bytes hugeSei(100, 0x80);
    hugeSei[0] = 0x06;
    for (const Bytes* u : {&s, &p, static_cast<const Bytes*>(&hugeSei), &i})
        small.PutData(u->data(), u->size());
    const Bytes next = slice(nonIdr(1));
    ASSERT_EQ(UMC::UMC_OK, small.PutData(next.data(), next.size()));
    EXPECT_EQ(annexB({s, p, i}), Bytes(small.GetAccessUnit(), small.GetAccessUnit() + small.GetAccessUnitSize()));

    // Without Init nothing fits, but the boundaries are still found.
    UMC::H264_AU_Stream none;
    for (const Bytes* u : {&s, &p, &i})
        none.PutData(u->data(), u->size());
    EXPECT_EQ(UMC::UMC_OK, none.PutData(next.data(), next.size()));
    // The boundary is still reported, but the access unit has no bytes.
    EXPECT_EQ(0u, none.GetAccessUnitSize());
}

TEST_F(AuStream, NonVclFloodWithoutPicturesDoesNotBlockTheBuffer)
{
    UMC::H264_AU_Stream small;
    ASSERT_EQ(UMC::UMC_OK, small.Init(256));
    // 50 SEIs of 40 bytes, 2000 bytes with no picture among them, are far past the 256-byte
    // reserve.
    Bytes sei(40, 0x80);
    sei[0] = 0x06;
    for (int k = 0; k < 50; ++k)
        small.PutData(sei.data(), sei.size());
    const Bytes s = makeSps(sps), p = makePps(pps), i = slice(idr()), next = slice(nonIdr(1));
    for (const Bytes* u : {&s, &p, &i})
        small.PutData(u->data(), u->size());
    ASSERT_EQ(UMC::UMC_OK, small.PutData(next.data(), next.size()));
    const Bytes got(small.GetAccessUnit(), small.GetAccessUnit() + small.GetAccessUnitSize());
    const Bytes tail = annexB({s, p, i});
    ASSERT_GE(got.size(), tail.size());
    // Only the tail is compared: how many leading SEIs are kept is left open, but the picture's
    // own units must close the access unit intact.
    EXPECT_EQ(tail, Bytes(got.end() - tail.size(), got.end()));
}

namespace {

// A slice carrying in_size bytes in all, its data made up behind the header.
Bytes sized(Bytes unit, size_t in_size)
{
    // Pads behind the header with 0x5A; resize also cuts a unit longer than in_size.
    unit.resize(in_size, 0x5A);
    return unit;
}

// The units of one picture of in_slices slices of in_size bytes each.
std::vector<Bytes> picture(unsigned in_frameNum, unsigned in_slices, size_t in_size, const SpsFields& in_sps,
                           const PpsFields& in_pps)
{
    std::vector<Bytes> units;
    for (unsigned k = 0; k < in_slices; ++k) {
        SliceFields f = in_frameNum == 0 ? idr() : nonIdr(in_frameNum);
        // Slices of one picture share frame_num and type and differ only in first_mb, steps of
        // 100.
        f.firstMb = k * 100;
        units.push_back(sized(makeSlice(f, in_sps, in_pps), in_size));
    }
    return units;
}

} // namespace

TEST_F(AuStream, AccessUnitsLargerThanTheReserveAreDeliveredWhole)
{
    struct Case {
        const char* name;
        unsigned slices;
        size_t sliceSize;
    } cases[] = {
        {"slices that each fit", 4, 600},
        {"one slice larger than the reserve", 1, 3000},
        {"many times the reserve", 6, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UMC::H264_AU_Stream stream;
        ASSERT_EQ(UMC::UMC_OK, stream.Init(1024));
        const Bytes s = makeSps(sps), p = makePps(pps);
        std::vector<Bytes> first = picture(0, c.slices, c.sliceSize, sps, pps);
        stream.PutData(s.data(), s.size());
        stream.PutData(p.data(), p.size());
        for (const Bytes& u : first)
            EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, stream.PutData(u.data(), u.size()));
        const Bytes next = slice(nonIdr(1));
        ASSERT_EQ(UMC::UMC_OK, stream.PutData(next.data(), next.size()));
        // The sets were put before the first slice, so they open the expected access unit.
        first.insert(first.begin(), {s, p});
        const Bytes expected = annexB(first);
        ASSERT_GT(expected.size(), 1024u);
        EXPECT_EQ(expected, Bytes(stream.GetAccessUnit(), stream.GetAccessUnit() + stream.GetAccessUnitSize()));
    }
}

TEST_F(AuStream, TheLockedAccessUnitStaysWhileTheNextOneGrows)
{
    UMC::H264_AU_Stream stream;
    ASSERT_EQ(UMC::UMC_OK, stream.Init(1024));
    auto put = [&stream](const Bytes& u) { return stream.PutData(u.data(), u.size()); };
    std::vector<Bytes> before = {makeSps(sps), makePps(pps)};
    for (const Bytes& u : before)
        put(u);
    std::vector<const Ipp8u*> readyAt;
    // LockOutputData points this view at the finished access unit.
    UMC::MediaData view(0);
    for (unsigned frame = 0; frame < 7; ++frame) {
        SCOPED_TRACE(frame);
        // Five 900-byte slices make each picture about 4500 bytes, over four times the reserve, so
        // the growing buffer must enlarge while the locked one stays put.
        const std::vector<Bytes> units = picture(frame, 5, 900, sps, pps);
        // The first slice completes the picture before; growing for the others must leave that one in place.
        EXPECT_EQ(frame == 0 ? UMC::UMC_ERR_NOT_ENOUGH_DATA : UMC::UMC_OK, put(units[0]));
        if (frame > 0) {
            ASSERT_EQ(UMC::UMC_OK, stream.LockOutputData(&view));
            readyAt.push_back(view.GetDataPointer());
        }
        for (size_t k = 1; k < units.size(); ++k)
            EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(units[k]));
        if (frame > 0) {
            // The locked access unit is still the reported one after all slices of the next
            // picture went in.
            EXPECT_EQ(stream.GetAccessUnit(), view.GetDataPointer());
            const Bytes held(view.GetDataPointer(), view.GetDataPointer() + view.GetDataSize());
            ASSERT_GT(held.size(), 2048u);
            EXPECT_EQ(annexB(before), held);
            before.clear();
        }
        before.insert(before.end(), units.begin(), units.end());
    }
    // Once both buffers have grown, access units of the same size allocate nothing more.
    for (size_t k = 2; k < readyAt.size(); ++k)
        EXPECT_EQ(readyAt[k - 2], readyAt[k]) << k;
}

TEST_F(AuStream, TheLimitRefusesTheRestOfAnAccessUnitOnly)
{
    UMC::H264_AU_Stream stream;
    // Reserve 256, limit 2048: the sets and three 600-byte slices stay under 2048, the fourth
    // would pass it.
    ASSERT_EQ(UMC::UMC_OK, stream.Init(256, 2048));
    auto put = [&stream](const Bytes& u) { return stream.PutData(u.data(), u.size()); };
    auto ready = [&stream] { return Bytes(stream.GetAccessUnit(), stream.GetAccessUnit() + stream.GetAccessUnitSize()); };
    const Bytes s = makeSps(sps), p = makePps(pps);
    put(s);
    put(p);
    const std::vector<Bytes> big = picture(0, 4, 600, sps, pps);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(big[k])) << k;
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_BUFFER, put(big[3]));
    // A small slice after the refused one is refused too: the picture keeps no holes.
    SliceFields tail = idr();
    tail.firstMb = 400;
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_BUFFER, put(slice(tail)));

    // The next picture completes the cut one, and is taken whole again.
    const std::vector<Bytes> next = picture(1, 3, 600, sps, pps);
    EXPECT_EQ(UMC::UMC_OK, put(next[0]));
    // The refused fourth slice and the small one after it are absent.
    EXPECT_EQ(annexB({s, p, big[0], big[1], big[2]}), ready());
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(next[1]));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, put(next[2]));
    // A single unit over the limit: refused even when it completes the picture before.
    const Bytes huge = sized(slice(nonIdr(2)), 3000);
    // At 3000 bytes huge alone passes the limit; it still returns UMC_OK because it ends picture
    // 1.
    EXPECT_EQ(UMC::UMC_OK, put(huge));
    EXPECT_EQ(annexB(next), ready());
    EXPECT_EQ(UMC::UMC_OK, put(slice(nonIdr(3))));
    // huge was not kept, so the picture it began completes with no bytes.
    EXPECT_EQ(0u, stream.GetAccessUnitSize());
}
