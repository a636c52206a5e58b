/*
 * Tests how IppVideoDecoderH264 moves from IDLE through SYNC to RUNNING and back, with each test
 * driving one decoder unit by unit through the StateMachine fixture. They read its internals
 * (state, pool counts, allocations, thread count) through the test peer, and its logging through
 * the fake JVM's captured lines. takePictures and decodeInChunks fetch and release every ready
 * picture after a call, the way the fill native does. A decoder that is never drained overflows
 * its pool, which is what ACallerThatNeverFetchesExhaustsThePool relies on. Log texts are compared
 * whole, so a reworded decoder message breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoder_peer.h"
#include "fake_jni.h"
#include "media.h"

using namespace h264test;
using Vantrel::IppVideoDecoderH264;
typedef Vantrel::IppVideoDecoderH264TestPeer Peer;
typedef std::vector<uint8_t> Bytes;

namespace {

// Values of the decoder's private state as the peer reports them; the log shows a LOADING state
// between SYNC and RUNNING that gets no constant here.
enum { IDLE = 0, SYNC = 1, RUNNING = 3 };

class StateMachine : public ::testing::Test {
protected:
    StateMachine()
    {
        // Switches are set before the decoder is made and the lines are cleared after, so each
        // test starts with an empty log; the 3 given to make is the [3] in every expected line.
        jvm.setSwitches(true, true, true, true);
        decoder = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 3);
        jvm.clearLines();
    }

    // Takes the bytes by value, so the decoder gets a non-const pointer into a copy of its own and
    // the caller's unit stays as it was.
    UMC::Status decode(Bytes bytes, UMC::ColorFormat format = UMC::YUV420, Ipp32u w = 0, Ipp32u h = 0)
    {
        return decoder->decode(bytes.data(), static_cast<Ipp32u>(bytes.size()), format, w, h);
    }

    // Copies and releases every ready picture, as the fill native does.
    void takePictures(std::vector<Bytes>& pictures)
    {
        // Repeats until no picture is left, so the pool is empty after each call, which keeps the
        // decoder from reaching its allocation overflow.
        while (decoder->getDecodeMemory() != nullptr) {
            pictures.emplace_back(decoder->getDecodeMemory(), decoder->getDecodeMemory() + decoder->getDecodeMemorySize());
            decoder->flushLastDecodeMemory();
        }
    }

    std::vector<std::string> debugLinesWith(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const std::string& t : jvm.textsAt(Vantrel::LOG_DEBUG))
            if (t.find(part) != std::string::npos)
                out.push_back(t);
        return out;
    }

    qvtest::FakeJvm jvm;
    IppVideoDecoderH264::ptr decoder;
};

// Drops every unit whose NAL type (low five bits of the byte after the 4-byte start code) equals
// type, e.g. 7 removes the sequence sets.
std::vector<Bytes> withoutType(std::vector<Bytes> units, uint8_t type)
{
    units.erase(std::remove_if(units.begin(), units.end(), [&](const Bytes& u) { return (u[4] & 0x1F) == type; }),
                units.end());
    return units;
}

// Every picture of a stream fed in chunks of the given size (0: one unit per call), fetched after each call.
std::vector<Bytes> decodeInChunks(const std::vector<Bytes>& units, size_t chunk, qvtest::FakeJvm& jvm)
{
    // Uses its own decoder with the id 1 on the shared fake JVM, so the fixture's decoder and its
    // counters stay untouched.
    jvm.setSwitches(false, false, false, true);
    IppVideoDecoderH264::ptr d = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 1);
    std::vector<Bytes> pictures;
    auto feed = [&](const uint8_t* p, size_t n) {
        Bytes copy(p, p + n);
        d->decode(copy.data(), static_cast<Ipp32u>(n), UMC::YUV420, 0, 0);
        while (d->getDecodeMemory() != nullptr) {
            pictures.emplace_back(d->getDecodeMemory(), d->getDecodeMemory() + d->getDecodeMemorySize());
            d->flushLastDecodeMemory();
        }
    };
    if (chunk == 0) {
        for (const Bytes& u : units)
            feed(u.data(), u.size());
    } else {
        // Chunks cut across unit boundaries: 10 joined bytes in chunks of 4 are fed as 4, 4 and 2
        // bytes.
        const Bytes all = joinUnits(units);
        for (size_t at = 0; at < all.size(); at += chunk)
            feed(all.data() + at, std::min(chunk, all.size() - at));
    }
    return pictures;
}

} // namespace

TEST_F(StateMachine, UnitsBeforeTheFirstSequenceSetAreDropped)
{
    // Without the sequence set, the first unit left is the picture set (type 8), as the first
    // debug line shows.
    const std::vector<Bytes> units = withoutType(readUnits(mediaPath("p720.h264")), 7);
    for (const Bytes& u : units)
        EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decode(u));
    EXPECT_EQ(IDLE, Peer::state(*decoder));
    EXPECT_EQ(nullptr, decoder->getDecodeMemory());
    EXPECT_EQ(0u, decoder->getDecodeMemorySize());
    EXPECT_EQ("IppVideoDecoderH264::decode[3] -> Entering with size = " + std::to_string(units[0].size()) + ", NAL = 8",
              jvm.textsAt(Vantrel::LOG_DEBUG).at(0));
}

TEST_F(StateMachine, SequenceSetThenFirstAccessUnitThenRunning)
{
    const std::vector<Bytes> units = readUnits(mediaPath("p720.h264"));
    // The order SPS (7) then PPS (8) is a precondition for the per-call state checks below.
    ASSERT_EQ(7, units[0][4] & 0x1F);
    ASSERT_EQ(8, units[1][4] & 0x1F);
    // A call decodes the unit before it: the sequence set reaches the state machine in call 2.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decode(units[0]));
    EXPECT_EQ(IDLE, Peer::state(*decoder));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decode(units[1]));
    EXPECT_EQ(SYNC, Peer::state(*decoder));
    // The number of units between SYNC and RUNNING depends on the stream, so it is found by
    // polling rather than fixed.
    size_t next = 2;
    while (Peer::state(*decoder) == SYNC && next < units.size())
        decode(units[next++]);
    EXPECT_EQ(RUNNING, Peer::state(*decoder));
    EXPECT_EQ(1280u, decoder->getEncodedWidth());
    EXPECT_EQ(720u, decoder->getEncodedHeight());
    EXPECT_EQ(0u, decoder->getEncodedPolarity());
    EXPECT_EQ(1280u, decoder->getDecodedWidth());
    EXPECT_EQ(1u, Peer::allocations(*decoder));
    const std::string prefix = "IppVideoDecoderH264::decode[3] -> ";
    EXPECT_EQ((std::vector<std::string>{prefix + "State = DECODER_STATE_SYNC", prefix + "State = DECODER_STATE_LOADING",
                                        prefix + "State = DECODER_STATE_RUNNING"}),
              debugLinesWith("State = "));
    EXPECT_EQ((std::vector<std::string>{prefix + "PICTURE SIZE(1280x720)"}), debugLinesWith("PICTURE SIZE("));

    // Running: every picture arrives, at most the output delay is left inside.
    std::vector<Bytes> pictures;
    for (; next < units.size(); ++next) {
        const UMC::Status status = decode(units[next]);
        // A status of UMC_OK must match exactly the calls that leave a picture to fetch.
        EXPECT_EQ(status == UMC::UMC_OK, decoder->getDecodeMemory() != nullptr);
        takePictures(pictures);
    }
    // The count must match a fresh decoder fed the same units, so no picture is lost by the state
    // changes at the start.
    EXPECT_EQ(decodeInChunks(units, 0, jvm).size(), pictures.size());
    EXPECT_LE(Peer::allocations(*decoder), 4u);
    for (const Bytes& p : pictures)
        EXPECT_EQ(1280u * 720u * 3u / 2u, p.size());
}

TEST_F(StateMachine, ABareStartCodeIsSkippedEvenWhilePicturesWait)
{
    for (const Bytes& u : readUnits(mediaPath("p720.h264"))) {
        // Pictures are not taken here, so at least one stays ready for the check after the bare
        // start code.
        decode(u);
        if (decoder->getDecodeMemory() != nullptr)
            break;
    }
    ASSERT_NE(nullptr, decoder->getDecodeMemory());
    // A bare start code, pending after this call, then decoded as a unit of 4 bytes by the next.
    decode(Bytes{0, 0, 0, 1});
    const size_t ready = Peer::readyPictures(*decoder);
    ASSERT_GT(ready, 0u);
    jvm.clearLines();
    // Even with pictures waiting the status is NOT_ENOUGH_DATA, unlike the filler units in the
    // last test, which get UMC_OK.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, decode(Bytes{0, 0, 0, 1, 0x09, 0x10}));
    EXPECT_EQ(ready, Peer::readyPictures(*decoder));
    EXPECT_EQ((std::vector<std::string>{"IppVideoDecoderH264::decode[3] -> Entering with size = 4, SKIPPED TOO SMALL"}),
              jvm.textsAt(Vantrel::LOG_DEBUG));
}

TEST_F(StateMachine, SizeChangeGivesTheWarningAndDecodingResumesAtTheNextSequenceSet)
{
    std::vector<Bytes> before, after;
    int changes = 0;
    for (const Bytes& u : readUnits(mediaPath("change.h264"))) {
        const UMC::Status status = decode(u);
        // The format change resets the decoder to IDLE and empties both the ready and the free
        // pool.
        if (status == UMC::UMC_ERR_INVALID_STREAM) {
            ++changes;
            EXPECT_EQ(IDLE, Peer::state(*decoder));
            EXPECT_EQ(0u, Peer::readyPictures(*decoder) + Peer::freePictures(*decoder));
        }
        // The one change splits the pictures into those of the old and the new size.
        takePictures(changes == 0 ? before : after);
    }
    EXPECT_EQ(1, changes);
    EXPECT_EQ((std::vector<std::string>{"IppVideoDecoderH264::decode[3] -> Format change detected, OLD 1280x720, "
                                        "NEW 640x360: UMC_ERR_INVALID_STREAM"}),
              jvm.textsAt(Vantrel::LOG_WARN));
    EXPECT_EQ(640u, decoder->getEncodedWidth());
    EXPECT_EQ(360u, decoder->getEncodedHeight());
    ASSERT_FALSE(after.empty());
    for (const Bytes& p : before)
        EXPECT_EQ(1280u * 720u * 3u / 2u, p.size());
    for (const Bytes& p : after)
        EXPECT_EQ(640u * 360u * 3u / 2u, p.size());
    // The second part's first IDR went with the old assembler; its second one (picture 5) restarts.
    EXPECT_LE(after.size(), 5u);
}

TEST_F(StateMachine, ACallerThatNeverFetchesExhaustsThePool)
{
    int overflows = 0;
    for (const Bytes& u : readUnits(mediaPath("p720.h264"))) {
        if (decode(u) == UMC::UMC_ERR_INVALID_STREAM) {
            ++overflows;
            break;
        }
        // The pool holds at most 4 ready pictures; the next one past that makes the call fail.
        EXPECT_LE(Peer::readyPictures(*decoder), 4u);
    }
    EXPECT_EQ(1, overflows);
    EXPECT_EQ(IDLE, Peer::state(*decoder));
    // The overflow frees every allocation and leaves nothing to fetch.
    EXPECT_EQ(0u, Peer::allocations(*decoder));
    EXPECT_EQ(nullptr, decoder->getDecodeMemory());
    EXPECT_EQ((std::vector<std::string>{
                  "IppVideoDecoderH264::decode[3] -> Output memory allocation overflow : UMC_ERR_INVALID_STREAM"}),
              jvm.textsAt(Vantrel::LOG_ERROR));
}

TEST_F(StateMachine, InterlaceThreadsAndAspectComeFromTheStream)
{
    struct Case {
        const char* stream;
        Ipp32u targetW, targetH;
        Ipp32u polarity, threads;
        UMC::DeinterlacingMethod deinterlacing;
        Ipp32s interpolation;
        Ipp32u decodedW, decodedH;
    } cases[] = {
        {"tff.h264", 0, 0, 2, 1, UMC::DEINTERLACING_BLEND, 2, 720, 576},
        {"bff.h264", 0, 0, 3, 1, UMC::DEINTERLACING_BLEND, 2, 720, 576},
        {"p720.h264", 0, 0, 0, 2, UMC::NO_DEINTERLACING, 1, 1280, 720},
        {"w960.h264", 0, 0, 0, 2, UMC::NO_DEINTERLACING, 1, 960, 544},
        {"w944.h264", 0, 0, 0, 1, UMC::NO_DEINTERLACING, 1, 944, 528},
        // 720x576 at 64:45 is 16:9: both shapes agree, no bars.
        {"sar.h264", 853, 480, 0, 1, UMC::NO_DEINTERLACING, 1, 852, 480},
        // 4:3 into 16:9: pillarbox.
        {"slices.h264", 480, 270, 0, 1, UMC::NO_DEINTERLACING, 1, 360, 268},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        // A fresh decoder per case, so no state or thread count carries over from the previous
        // stream.
        IppVideoDecoderH264::ptr d = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 1);
        for (const Bytes& u : readUnits(mediaPath(c.stream))) {
            Bytes copy = u;
            d->decode(copy.data(), static_cast<Ipp32u>(copy.size()), UMC::RGB32, c.targetW, c.targetH);
            // Releases the picture after each call so the pool never overflows while the whole
            // stream is fed.
            d->flushLastDecodeMemory();
        }
        ASSERT_EQ(RUNNING, Peer::state(*d));
        EXPECT_EQ(c.polarity, d->getEncodedPolarity());
        EXPECT_EQ(c.threads, Peer::numThreads(*d));
        EXPECT_EQ(c.deinterlacing, Peer::processing(*d).m_DeinterlacingMethod);
        EXPECT_EQ(c.interpolation, Peer::processing(*d).InterpolationMethod);
        EXPECT_EQ(c.decodedW, d->getDecodedWidth());
        EXPECT_EQ(c.decodedH, d->getDecodedHeight());
    }
}

TEST_F(StateMachine, AnyChunkingOfTheSameBytesGivesTheSamePictures)
{
    // Pictures larger than the biggest chunk: no call can bring more pictures than the pool holds.
    const std::vector<Bytes> units = readUnits(mediaPath("p720.h264"));
    const std::vector<Bytes> reference = decodeInChunks(units, 0, jvm);
    ASSERT_GE(reference.size(), 5u);
    // A chunk of 1 byte splits every start code; 4096 often puts several units into one call.
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
        SCOPED_TRACE(chunk);
        EXPECT_TRUE(reference == decodeInChunks(units, chunk, jvm));
    }
}

TEST_F(StateMachine, YuvPicturesEqualFfmpegsOwnDecode)
{
    for (const char* name : {"p720", "slices", "p1080"}) {
        SCOPED_TRACE(name);
        const std::vector<Bytes> pictures = decodeInChunks(readUnits(mediaPath(std::string(name) + ".h264")), 0, jvm);
        const Bytes reference = readFile(mediaPath(std::string(name) + ".yuv"));
        ASSERT_FALSE(pictures.empty());
        const size_t size = pictures[0].size();
        // The reference file must hold a whole number of pictures of the size the decoder gives.
        ASSERT_EQ(0u, reference.size() % size);
        const size_t total = reference.size() / size;
        // Only the last two access units (the last unit is never decoded) and the output delay may be missing.
        EXPECT_GE(pictures.size() + 5, total);
        for (size_t i = 0; i < pictures.size() && i < total; ++i)
            EXPECT_TRUE(std::equal(pictures[i].begin(), pictures[i].end(), reference.begin() + i * size)) << i;
    }
}

TEST_F(StateMachine, UnitsPastTheAccessUnitBoundAreDroppedWithAWarning)
{
    // 1 MiB, i.e. 1048576 bytes per access unit.
    const size_t limit = 1 << 20;
    Peer::limitAccessUnits(*decoder, limit);
    const std::vector<Bytes> units = readUnits(mediaPath("bigau.h264"));
    // The units that do not fit: each access unit is kept up to the limit, and cut behind it.
    std::vector<std::string> expected;
    size_t gathered = 0;
    bool hasSlice = false;
    // Stops before the last unit, which is never decoded because each call decodes the unit before
    // it.
    for (size_t k = 0; k + 1 < units.size(); ++k) {
        const Bytes& u = units[k];
        const int type = u[4] & 0x1F;
        const bool slice = type == 1 || type == 5;
        // A new access unit starts at a slice whose first_mb_in_slice is 0 (top payload bit set,
        // the one-bit code for 0) or at a type 6 to 9 unit after a slice.
        if (hasSlice && (slice ? (u[5] & 0x80) != 0 : type >= 6 && type <= 9))
            gathered = 0, hasSlice = false;
        hasSlice = hasSlice || slice;
        // Dropped units still count, so every later unit of the same access unit also gets a
        // warning.
        gathered += u.size();
        if (gathered > limit)
            expected.push_back("IppVideoDecoderH264::decode[3] -> Access unit too large, unit of size = " +
                               std::to_string(u.size()) + " DROPPED");
    }
    ASSERT_GE(expected.size(), 5u);

    std::vector<Bytes> pictures;
    for (const Bytes& u : units) {
        const UMC::Status status = decode(u);
        EXPECT_TRUE(status == UMC::UMC_OK || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) << status;
        takePictures(pictures);
    }
    EXPECT_EQ(expected, jvm.textsAt(Vantrel::LOG_WARN));
    // The cut pictures still come out.
    EXPECT_GE(pictures.size(), 3u);
}

TEST_F(StateMachine, AStreamWeCannotHandleFailsAtInitialisation)
{
    std::vector<UMC::Status> results;
    for (const Bytes& u : readUnits(mediaPath("c422.h264")))
        results.push_back(decode(u));
    EXPECT_NE(results.end(), std::find(results.begin(), results.end(), UMC::UMC_ERR_NOT_INITIALIZED));
    EXPECT_EQ(IDLE, Peer::state(*decoder));
    EXPECT_EQ(nullptr, decoder->getDecodeMemory());
    EXPECT_EQ((std::vector<std::string>{"IppVideoDecoderH264::decode[3] -> Failed init decoder"}),
              jvm.textsAt(Vantrel::LOG_ERROR));
}

TEST_F(StateMachine, DamagedStreamsEndAsStatusesNeverAsCrashes)
{
    const std::vector<Bytes> units = readUnits(mediaPath("p720.h264"));
    const Bytes garbage = {0x00, 0x00, 0x00, 0x01, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03};
    uint32_t seed = 12345;
    // A fixed seed makes every run damage the same bytes in the same way.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int variant = 0; variant < 6; ++variant) {
        SCOPED_TRACE(variant);
        IppVideoDecoderH264::ptr d = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 1);
        for (size_t i = 0; i < units.size(); ++i) {
            Bytes u = units[i];
            switch (variant) {
            // The new length lies between 4 and the full size, so the start code always stays; for
            // a 10-byte unit it is 4 plus 0 to 6.
            case 0: u.resize(4 + next() % (u.size() - 3)); break;         // truncated units
            // Flips one bit of the header or payload, never of the start code.
            case 1: u[4 + next() % (u.size() - 4)] ^= 1u << (next() % 8); break; // flipped bits
            case 2: if (i % 2) u = garbage; break;                          // garbage between start codes
            case 3: for (size_t k = 5; k < u.size() && k < 12; ++k) u[k] = static_cast<uint8_t>(next()); break;
            case 4: u.insert(u.end(), 4000, 0xFF); break;                   // units with junk behind them
            case 5: if (i == 3) u.insert(u.end(), 1100000, 0x5A); break;    // longer than the pending buffer
            }
            // Decodes to RGB32 at 320x180 so scaling and colour conversion also see the damaged
            // data.
            const UMC::Status s = d->decode(u.data(), static_cast<Ipp32u>(u.size()), UMC::RGB32, 320, 180);
            EXPECT_TRUE(s == UMC::UMC_OK || s == UMC::UMC_ERR_NOT_ENOUGH_DATA || s == UMC::UMC_ERR_NOT_INITIALIZED ||
                        s == UMC::UMC_ERR_INVALID_STREAM)
                << s;
            d->flushLastDecodeMemory();
        }
    }
}

TEST_F(StateMachine, EveryUnitWithAPictureWaitingCountsAndTheWindowRestartsAtAHundred)
{
    const std::vector<Bytes> units = readUnits(mediaPath("p720.h264"));
    size_t next = 0;
    // Feeds units only until the first picture is ready and leaves it unfetched.
    while (next < units.size() && Peer::readyPictures(*decoder) == 0)
        decode(units[next++]);
    ASSERT_EQ(RUNNING, Peer::state(*decoder));
    // getDecodeMemorySize reports the oldest ready picture, the one each FRAME line names.
    const std::string oldest = std::to_string(decoder->getDecodeMemorySize());
    EXPECT_EQ(0u, decoder->getDecodeTimeAvgInMicroSec());

    // Filler units complete no access unit; the picture that waits makes each of them report it.
    const Bytes filler = {0, 0, 0, 1, 0x0C, 0xFF, 0xFF, 0x80};
    // This first filler call decodes the last real unit still pending, so the ready count is fixed
    // before the lines are cleared.
    decode(filler);
    const std::string ready = std::to_string(Peer::readyPictures(*decoder));
    jvm.clearLines();
    const Ipp32u start = Peer::framesProcessed(*decoder);
    // Calls run until the counter has passed 100 and wrapped to 2: with start 5 there are 98
    // lines, FRAME(99) at index 94, FRAME(0) at 95, FRAME(2) last.
    for (Ipp32u k = start; k < 100 + 3; ++k)
        EXPECT_EQ(UMC::UMC_OK, decode(filler));
    const std::vector<std::string> lines = debugLinesWith("FRAME(");
    ASSERT_EQ(103u - start, lines.size());
    const std::string prefix = "IppVideoDecoderH264::decode[3] -> FRAME(";
    const std::string suffix = "), DECODED SIZE(" + oldest + "), USED SIZE = " + ready;
    EXPECT_EQ(prefix + std::to_string(start) + suffix, lines.front());
    EXPECT_EQ(prefix + "99" + suffix, lines[99 - start]);
    EXPECT_EQ(prefix + "0" + suffix, lines[100 - start]);
    EXPECT_EQ(prefix + "2" + suffix, lines.back());
    // The window of 100 closed with the decode time of the pictures so far.
    EXPECT_GT(decoder->getDecodeTimeAvgInMicroSec(), 0u);
}
