/*
 * Tests IppVideoDecoderH264's framing through the test peer: frameUnits cuts each input at 4-byte
 * start codes, hands each complete unit, start code included, to a UnitSink, and holds the last
 * unit in a pending buffer until a later call shows where it ends. The Recorder sink stores each
 * unit and answers from a script, so tests can make it report success, an error, or throw. The
 * fixture builds a decoder with id 7, the number seen in the logged error lines, and four units a
 * to d of different sizes. Checks cover chunking, the 1 MiB pending bound, and what errors and
 * exceptions do to the result and the pending bytes.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "decoder_peer.h"
#include "fake_jni.h"

using Vantrel::IppVideoDecoderH264TestPeer;
typedef IppVideoDecoderH264TestPeer Peer;
typedef std::vector<uint8_t> Bytes;

namespace {

// Records each unit; answers from a script (then -996); throws where asked.
struct Recorder : Peer::UnitSink {
    std::vector<Bytes> units;
    std::vector<UMC::Status> answers;
    // Index of the unit whose call throws; -1 matches none.
    int throwAt = -1;
    // Chooses a std::runtime_error, whose message reaches the log, over a thrown int.
    bool throwRuntime = true;

    UMC::Status operator()(Ipp8u* unit, Ipp32u size) override
    {
        units.emplace_back(unit, unit + size);
        const size_t index = units.size() - 1;
        if (static_cast<int>(index) == throwAt) {
            if (throwRuntime)
                throw std::runtime_error("unit decoder failed");
            throw 42;
        }
        return index < answers.size() ? answers[index] : UMC::UMC_ERR_NOT_ENOUGH_DATA;
    }
};

// Start code, type byte, then payload bytes 0x10 + i % 0xE0, which stay between 0x10 and 0xEF, so
// no zero byte and thus no start code can appear inside.
Bytes unit(uint8_t type, size_t payload)
{
    Bytes u = {0, 0, 0, 1, type};
    for (size_t i = 0; i < payload; ++i)
        u.push_back(static_cast<uint8_t>(0x10 + i % 0xE0));
    return u;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

class Framing : public ::testing::Test {
protected:
    Framing()
    {
        jvm.setSwitches(true, true, true, true);
        decoder = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 7);
        // Lines logged while the decoder was made are cleared, so each test reads only its own.
        jvm.clearLines();
    }
    UMC::Status feed(const Bytes& bytes) { return Peer::frame(*decoder, bytes, rec); }

    qvtest::FakeJvm jvm;
    Vantrel::IppVideoDecoderH264::ptr decoder;
    Recorder rec;
    // Sizes 11, 8, 25 and 14 bytes with start codes, so swapped or merged units cannot compare
    // equal.
    const Bytes a = unit(0x67, 6), b = unit(0x68, 3), c = unit(0x65, 20), d = unit(0x41, 9);
};

} // namespace

TEST_F(Framing, CompleteUnitsGoOutInPlaceAndTheLastWaits)
{
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, feed(join({a, b, c})));
    EXPECT_EQ((std::vector<Bytes>{a, b}), rec.units);
    EXPECT_EQ(c.size(), Peer::pending(*decoder));

    // The next call that begins with a start code finishes the pending unit first.
    rec.answers = {UMC::UMC_ERR_NOT_ENOUGH_DATA, UMC::UMC_ERR_NOT_ENOUGH_DATA, UMC::UMC_OK};
    // d's start code finishes the pending c; the call returns UMC_OK, the answer for c, although
    // d's later answer is UMC_ERR_NOT_ENOUGH_DATA, and a is left pending.
    EXPECT_EQ(UMC::UMC_OK, feed(join({d, a})));
    EXPECT_EQ((std::vector<Bytes>{a, b, c, d}), rec.units);
    EXPECT_EQ(a.size(), Peer::pending(*decoder));
}

TEST_F(Framing, OneUnitAloneWaitsAndEmptyInputChangesNothing)
{
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, feed(a));
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, feed(Bytes{}));
    EXPECT_TRUE(rec.units.empty());
    EXPECT_EQ(a.size(), Peer::pending(*decoder));
}

TEST_F(Framing, ContinuationCallsGrowThePendingUnit)
{
    const Bytes stream = join({a, c, b});
    // a spans bytes 0 to 10 and c's start code 11 to 14, so after 13 bytes no end of a is yet
    // certain.
    feed(slice(stream, 0, 9));
    feed(slice(stream, 9, 12));
    feed(slice(stream, 12, 13));
    EXPECT_TRUE(rec.units.empty());
    feed(slice(stream, 13, stream.size()));
    EXPECT_EQ((std::vector<Bytes>{a, c}), rec.units);
    EXPECT_EQ(b.size(), Peer::pending(*decoder));
}

TEST_F(Framing, StartCodeAtTheVeryEndWaitsForTheNextByte)
{
    const Bytes stream = join({a, c});
    // The start code of c fills the last four bytes of the first call.
    feed(slice(stream, 0, a.size() + 4));
    EXPECT_TRUE(rec.units.empty());
    // All 15 bytes wait, c's start code included, until a byte after it arrives.
    EXPECT_EQ(a.size() + 4, Peer::pending(*decoder));
    feed(slice(stream, a.size() + 4, stream.size()));
    EXPECT_EQ((std::vector<Bytes>{a}), rec.units);
    EXPECT_EQ(c.size(), Peer::pending(*decoder));
}

TEST_F(Framing, AnyChunkingGivesTheSameUnits)
{
    // unit(0x01, 0) is five bytes with no payload; chunks of 1 put every boundary across calls.
    const Bytes stream = join({a, b, c, d, a, unit(0x01, 0), b, d});
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(4096)}) {
        SCOPED_TRACE(chunk);
        Recorder r;
        auto fresh = Peer::make(Vantrel::JNILogger::create(jvm.vm()), 1);
        for (size_t at = 0; at < stream.size(); at += chunk)
            Peer::frame(*fresh, slice(stream, at, std::min(stream.size(), at + chunk)), r);
        EXPECT_EQ((std::vector<Bytes>{a, b, c, d, a, unit(0x01, 0), b}), r.units);
        EXPECT_EQ(d.size(), Peer::pending(*fresh));
    }
}

TEST_F(Framing, BytesBeforeTheFirstStartCodeFormAUnitOfTheirOwn)
{
    const Bytes garbage = {0x12, 0x34, 0x56, 0x78, 0x9A};
    feed(join({garbage, a, b}));
    // Bytes before any start code go out as a unit of their own; a goes once b's start code marks
    // its end.
    EXPECT_EQ((std::vector<Bytes>{garbage, a}), rec.units);
    feed(Bytes{0x01, 0x02});
    // Input that does not begin with a start code continues the pending b, which grows by 2.
    EXPECT_EQ(b.size() + 2, Peer::pending(*decoder));
}

TEST_F(Framing, ThePendingBufferHoldsAtMostOneMebibyte)
{
    const size_t limit = 1048576;
    // 4 start code bytes, 1 type byte and limit - 5 payload bytes make exactly 1048576.
    Bytes big = unit(0x65, limit - 5);
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, feed(big));
    EXPECT_EQ(limit, Peer::pending(*decoder));
    EXPECT_TRUE(jvm.textsAt(Vantrel::LOG_ERROR).empty());

    // One byte more would pass the bound: the pending unit and that byte are dropped and the error
    // logged, yet the call returns UMC_ERR_NOT_ENOUGH_DATA.
    EXPECT_EQ(UMC::UMC_ERR_NOT_ENOUGH_DATA, feed(Bytes{0x55}));
    EXPECT_EQ(0u, Peer::pending(*decoder));
    EXPECT_EQ((std::vector<std::string>{
                  "IppVideoDecoderH264::decode[7] -> RUN TIME ERROR: MemoryContainer::write -> Copy out of bound"}),
              jvm.textsAt(Vantrel::LOG_ERROR));
    EXPECT_TRUE(rec.units.empty());

    // The rest of the lost unit reaches the unit decoder without a start code in front.
    const Bytes rest = {0x21, 0x22, 0x23, 0x24, 0x25};
    feed(join({rest, a, b}));
    EXPECT_EQ((std::vector<Bytes>{rest, a}), rec.units);
}

TEST_F(Framing, AnErrorStopsTheCallAndDropsTheRest)
{
    rec.answers = {UMC::UMC_OK, UMC::UMC_ERR_INVALID_STREAM};
    // The second answer is an error: the call returns it at once, the units after b never reach
    // the sink, and nothing stays pending.
    EXPECT_EQ(UMC::UMC_ERR_INVALID_STREAM, feed(join({a, b, c, d, a})));
    EXPECT_EQ((std::vector<Bytes>{a, b}), rec.units);
    EXPECT_EQ(0u, Peer::pending(*decoder));

    // An error from the pending unit: nothing of the new input is decoded or kept.
    Recorder second;
    second.answers = {UMC::UMC_ERR_NOT_ENOUGH_DATA, UMC::UMC_ERR_NOT_INITIALIZED};
    // Sends a with UMC_ERR_NOT_ENOUGH_DATA and leaves b pending.
    Peer::frame(*decoder, join({a, b}), second);
    // c's start code finishes b, whose answer is the error, so c and d are neither sent nor kept.
    EXPECT_EQ(UMC::UMC_ERR_NOT_INITIALIZED, Peer::frame(*decoder, join({c, d}), second));
    EXPECT_EQ((std::vector<Bytes>{a, b}), second.units);
    EXPECT_EQ(0u, Peer::pending(*decoder));
}

TEST_F(Framing, ExceptionsEmptyThePendingBufferAndKeepTheResultSoFar)
{
    struct Case {
        bool runtime;
        const char* line;
    } cases[] = {{true, "IppVideoDecoderH264::decode[7] -> RUN TIME ERROR: unit decoder failed"},
                 {false, "IppVideoDecoderH264::decode[7] -> EXCEPTION CAUGHT!"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        jvm.clearLines();
        Recorder r;
        r.answers = {UMC::UMC_OK};
        r.throwAt = 1;
        r.throwRuntime = k.runtime;
        // The result is UMC_OK, the answer for a, though the call for b threw; the exception is
        // logged once and not rethrown.
        EXPECT_EQ(UMC::UMC_OK, Peer::frame(*decoder, join({a, b, c, d}), r));
        EXPECT_EQ(2u, r.units.size());
        EXPECT_EQ(0u, Peer::pending(*decoder));
        EXPECT_EQ((std::vector<std::string>{k.line}), jvm.textsAt(Vantrel::LOG_ERROR));
    }
}

TEST_F(Framing, ThreeByteStartCodesAreNotUnitBoundaries)
{
    const Bytes threeByte = {0, 0, 1, 0x41, 0x99};
    feed(join({a, threeByte, b, c}));
    // 00 00 01 inside the data stays part of a; only 00 00 00 01 cuts.
    EXPECT_EQ((std::vector<Bytes>{join({a, threeByte}), b}), rec.units);
}
