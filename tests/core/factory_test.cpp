/*
 * Tests IppCodecFactory::createDecoder by replacing the creator of each of the six rows in the
 * global aoCodecTemplates table with a probe that remembers its row. SetUp saves the table and
 * global_cached_jvm and points the latter at a FakeJvm; TearDown restores both. Each identifier
 * goes in as a Java byte array from the fake, and the tests check which row it selects, that the
 * product is initialised with a logger and the given instance number, and that every pinned array
 * is released, before init runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IppAudioDecoder.h"
#include "IppCodecFactory.h"
#include "IppVideoDecoder.h"
#include "fake_jni.h"

using Vantrel::IppCodec;
using Vantrel::IppCodecFactory;

namespace {

// Lets ProbeCodec::init reach the fixture's fake; set in SetUp and cleared in TearDown.
qvtest::FakeJvm* currentJvm = nullptr;

// Records what the factory did to it.
class ProbeCodec : public IppCodec {
public:
    explicit ProbeCodec(int in_row) : row(in_row) {}
    void init(Vantrel::JNILogger::ptr in_logger, int in_instanceID) override
    {
        IppCodec::init(in_logger, in_instanceID);
        hadLogger = static_cast<bool>(in_logger);
        // The release count at init time; it stays -1 if init never ran.
        // ReleasesTheArrayBeforeInit expects 1 here, so the identifier array was released before
        // init.
        releasesBeforeInit = currentJvm->byteArrayReleases();
    }
    int row;
    bool hadLogger = false;
    int releasesBeforeInit = -1;
};

// One instantiation per row, so each row gets its own plain function pointer.
template <int Row> IppCodec::ptr createProbe() { return IppCodec::ptr(new ProbeCodec(Row)); }

const char* const GUIDS[6] = {
    "49AD5275-DA0E-4684-8D8D-81EBE75BABFF", "7CE9522C-5B3D-48e9-99D6-6C99DBA784ED",
    "48060C24-3681-40c5-9450-DE0BE8AD0F98", "1C3C9FD0-3039-41b1-AA5E-0D6C5CAE78CD",
    "5321840C-859E-4941-A852-ADF893CC1DBF", "1A8A1D6E-6C73-4fea-B645-411B9ADDC70A"};

class Factory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The original rows, kept for TearDown and read by
        // TableHoldsTheSixIdentifiersInSearchOrder.
        std::copy(aoCodecTemplates, aoCodecTemplates + 6, saved);
        IppCodec::ptr (*probes[6])() = {createProbe<0>, createProbe<1>, createProbe<2>,
                                        createProbe<3>, createProbe<4>, createProbe<5>};
        for (int row = 0; row < 6; ++row)
            aoCodecTemplates[row].fnctIppCodecFactory = probes[row];
        currentJvm = &jvm;
        savedJvm = global_cached_jvm;
        global_cached_jvm = jvm.vm();
    }
    void TearDown() override
    {
        std::copy(saved, saved + 6, aoCodecTemplates);
        global_cached_jvm = savedJvm;
        currentJvm = nullptr;
    }

    // product keeps the codec alive, so the returned pointer is valid only until the next create.
    // The static_cast holds because every row builds a ProbeCodec; a null product gives null.
    ProbeCodec* create(const std::string& id, int instance = 7)
    {
        product = IppCodecFactory::createDecoder(jvm.env(), nullptr, instance, jvm.byteArray(id));
        return static_cast<ProbeCodec*>(product.get());
    }

    qvtest::FakeJvm jvm;
    IppCodec::ptr product;
    IppFactoryTemplate saved[6];
    JavaVM* savedJvm = nullptr;
};

} // namespace

TEST_F(Factory, TableHoldsTheSixIdentifiersInSearchOrder)
{
    ASSERT_EQ(6u, uiCodecTemplates);
    for (int row = 0; row < 6; ++row)
        EXPECT_STREQ(GUIDS[row], reinterpret_cast<const char*>(saved[row].pucCodecGuid)) << "row " << row;
}

TEST_F(Factory, EachIdentifierCreatesItsRowInitialised)
{
    for (int row = 0; row < 6; ++row) {
        ProbeCodec* codec = create(GUIDS[row], 100 + row);
        ASSERT_NE(nullptr, codec) << GUIDS[row];
        EXPECT_EQ(row, codec->row);
        EXPECT_EQ(100 + row, codec->getID());
        EXPECT_TRUE(codec->hadLogger);
    }
}

TEST_F(Factory, ReleasesTheArrayBeforeInit)
{
    ProbeCodec* codec = create(GUIDS[3]);
    ASSERT_NE(nullptr, codec);
    EXPECT_EQ(1, codec->releasesBeforeInit);
    EXPECT_EQ(jvm.byteArrayPins(), jvm.byteArrayReleases());
}

// The comparison covers exactly the first 36 bytes and is case-sensitive. Anything after them is
// ignored, and shorter input matches nothing.
TEST_F(Factory, MatchesOnlyTheFirst36BytesExactly)
{
    struct Case {
        std::string id;
        int row; // -1: no decoder
    } cases[] = {
        {std::string(GUIDS[2]) + '\0', 2},
        {std::string(GUIDS[5]) + "\n", 5},
        {std::string(GUIDS[0]) + "trailing bytes", 0},
        {"7CE9522C-5B3D-48E9-99D6-6C99DBA784ED", -1}, // upper-cased lower-case letters
        {"49ad5275-DA0E-4684-8D8D-81EBE75BABFF", -1}, // lower-cased upper-case letters
        {std::string(GUIDS[1]).substr(0, 35), -1},
        {"", -1},
        {"not a codec identifier at all, really", -1},
    };
    for (const Case& c : cases) {
        ProbeCodec* codec = create(c.id);
        if (c.row < 0) {
            EXPECT_EQ(nullptr, codec) << "'" << c.id << "'";
        } else {
            ASSERT_NE(nullptr, codec) << c.id;
            EXPECT_EQ(c.row, codec->row);
        }
    }
    EXPECT_EQ(jvm.byteArrayPins(), jvm.byteArrayReleases());
}

TEST_F(Factory, NullArrayGivesNothing)
{
    EXPECT_FALSE(IppCodecFactory::createDecoder(jvm.env(), nullptr, 1, nullptr));
}

TEST_F(Factory, RowWithoutCreateFunctionGivesNothing)
{
    // A row with no creator gives null, while the next row still works.
    aoCodecTemplates[4].fnctIppCodecFactory = nullptr;
    EXPECT_EQ(nullptr, create(GUIDS[4]));
    EXPECT_NE(nullptr, create(GUIDS[5]));
}

TEST(CodecPerformanceSwitch, EnableTwiceStaysSet)
{
    struct Probe : IppCodec {
        // Exposes the protected flag for checking.
        bool enabled() const { return m_isPerformanceEnabled; }
    } probe;
    EXPECT_FALSE(probe.enabled());
    probe.enablePerformance();
    // A second call leaves the flag set rather than toggling it.
    probe.enablePerformance();
    EXPECT_TRUE(probe.enabled());
}
