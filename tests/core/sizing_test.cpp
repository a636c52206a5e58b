#include <gtest/gtest.h>

#include "IppVideoDecoder.h"

namespace {

// Exposes the sizing rule of the abstract video decoder.
class SizingDecoder : public Vantrel::IppVideoDecoder {
public:
    UMC::Status decode(Ipp8u*, Ipp32u, UMC::ColorFormat, Ipp32u, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return nullptr; }
    Ipp32u getDecodeMemorySize() override { return 0; }
    void flushLastDecodeMemory() override {}
    using IppVideoDecoder::setDecodingSize;
};

struct SizingCase {
    Ipp32u targetW, targetH, streamW, streamH, sarW, sarH;
    Ipp32u displayW, displayH, decodedW, decodedH;
};

class Sizing : public ::testing::TestWithParam<SizingCase> {};

} // namespace

TEST_P(Sizing, ChoosesDisplayAndDecodedSize)
{
    const SizingCase& c = GetParam();
    SizingDecoder decoder;
    decoder.setDecodingSize(c.targetW, c.targetH, c.streamW, c.streamH, c.sarW, c.sarH);
    EXPECT_EQ(c.displayW, decoder.getDisplayWidth());
    EXPECT_EQ(c.displayH, decoder.getDisplayHeight());
    EXPECT_EQ(c.decodedW, decoder.getDecodedWidth());
    EXPECT_EQ(c.decodedH, decoder.getDecodedHeight());
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Sizing,
    ::testing::Values(
        // pillarbox: fixed 4:3 width, height brought down to a multiple of 4
        SizingCase{480, 270, 640, 480, 1, 1, 480, 270, 360, 268},
        SizingCase{481, 270, 640, 480, 1, 1, 481, 270, 360, 268},
        SizingCase{482, 271, 640, 480, 1, 1, 482, 271, 360, 268},
        // letterbox
        SizingCase{720, 576, 1280, 720, 1, 1, 720, 576, 720, 404},
        SizingCase{640, 480, 1920, 1080, 1, 1, 640, 480, 640, 360},
        SizingCase{722, 576, 1280, 720, 1, 1, 722, 576, 720, 408},
        SizingCase{1000, 425, 1920, 1080, 1, 1, 1000, 425, 1000, 564},
        // both 16:9 and neither: the target rounded to multiples of 4
        SizingCase{854, 480, 1920, 1080, 1, 1, 856, 480, 856, 480},
        SizingCase{853, 480, 720, 576, 64, 45, 852, 480, 852, 480},
        SizingCase{720, 480, 720, 480, 8, 9, 720, 480, 720, 480},
        SizingCase{405, 270, 640, 480, 1, 1, 404, 272, 404, 272},
        // zero target: decoded is the stream size, display untouched
        SizingCase{0, 0, 1920, 1080, 1, 1, 0, 0, 1920, 1080},
        SizingCase{640, 0, 1918, 1078, 1, 1, 0, 0, 1918, 1078},
        // 16:9 test bounds (source 4:3, so 16:9 targets pillarbox and others do not)
        SizingCase{1730, 1000, 640, 480, 1, 1, 1730, 1000, 1332, 1000},
        SizingCase{1820, 1000, 640, 480, 1, 1, 1820, 1000, 1332, 1000},
        SizingCase{1720, 1000, 640, 480, 1, 1, 1720, 1000, 1720, 1000},
        SizingCase{1830, 1000, 640, 480, 1, 1, 1832, 1000, 1832, 1000},
        // no aspect product: the source counts as not 16:9
        SizingCase{854, 480, 1920, 1080, 0, 0, 854, 480, 640, 480}));

TEST(SizingZeroTarget, KeepsDisplayOfEarlierInitialisation)
{
    SizingDecoder decoder;
    decoder.setDecodingSize(480, 270, 640, 480, 1, 1);
    decoder.setDecodingSize(0, 0, 1280, 720, 1, 1);
    EXPECT_EQ(480u, decoder.getDisplayWidth());
    EXPECT_EQ(270u, decoder.getDisplayHeight());
    EXPECT_EQ(1280u, decoder.getDecodedWidth());
    EXPECT_EQ(720u, decoder.getDecodedHeight());
}

TEST(SizingNegativeTarget, SaturatesInsteadOfOverflowing)
{
    SizingDecoder decoder;
    // -1 from Java arrives as 0xFFFFFFFF; nothing may wrap around to a small size.
    decoder.setDecodingSize(0xFFFFFFFFu, 270, 640, 480, 1, 1);
    EXPECT_GE(decoder.getDecodedWidth(), 0xFFFFFF00u);
}
