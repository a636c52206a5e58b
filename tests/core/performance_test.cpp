/*
 * Checks the decode-time average kept by IppVideoDecoder and IppAudioDecoder. TimedDecoder adds
 * each call's time to m_decodeTime, counts only decoded frames, and calls logPerformance once the
 * count reaches 100. logPerformance sets the value that getDecodeTimeAvgInMicroSec returns.
 */
#include <gtest/gtest.h>

#include "IppAudioDecoder.h"
#include "IppVideoDecoder.h"

namespace {

// Plays the concrete decoders' part: add a decode time, count a frame, average at 100.
template <typename Base> class TimedDecoder : public Base {
public:
    void frame(Ipp64s in_micros, bool in_decoded = true)
    {
        this->m_decodeTime += in_micros;
        if (!in_decoded)
            return;
        ++this->m_framesProcessed;
        // At 100 counted frames, logPerformance closes the window; the tests show it clears both
        // the time and the count.
        if (this->m_framesProcessed >= 100)
            this->logPerformance();
    }
};

class VideoTimed : public TimedDecoder<Vantrel::IppVideoDecoder> {
public:
    UMC::Status decode(Ipp8u*, Ipp32u, UMC::ColorFormat, Ipp32u, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return nullptr; }
    Ipp32u getDecodeMemorySize() override { return 0; }
    void flushLastDecodeMemory() override {}
};

class AudioTimed : public TimedDecoder<Vantrel::IppAudioDecoder> {
public:
    UMC::Status decode(Ipp8u*, Ipp32u) override { return UMC::UMC_OK; }
    Ipp8u* getDecodeMemory() override { return nullptr; }
    Ipp32u getDecodeMemorySize() override { return 0; }
};

template <typename T> class PerformanceWindow : public ::testing::Test {};
typedef ::testing::Types<VideoTimed, AudioTimed> Decoders;
TYPED_TEST_SUITE(PerformanceWindow, Decoders);

} // namespace

TYPED_TEST(PerformanceWindow, ReportsLastCompleteWindowOfHundred)
{
    TypeParam decoder;
    for (int i = 0; i < 99; ++i)
        decoder.frame(10 + i);
    // Until a window of 100 completes, the average reads 0.
    EXPECT_EQ(0u, decoder.getDecodeTimeAvgInMicroSec());
    decoder.frame(10 + 99);
    // Times 10 to 109 sum to 5950; 5950 / 100 truncates to 59.
    EXPECT_EQ(59u, decoder.getDecodeTimeAvgInMicroSec()) << "5950 us over 100 frames, truncated";

    for (int i = 0; i < 50; ++i)
        decoder.frame(5000);
    EXPECT_EQ(59u, decoder.getDecodeTimeAvgInMicroSec()) << "the average moves only when a window completes";
    for (int i = 0; i < 50; ++i)
        decoder.frame(7000);
    // Second window: 50 × 5000 + 50 × 7000 = 600000 over 100 frames = 6000, so nothing of the
    // first window carried over.
    EXPECT_EQ(6000u, decoder.getDecodeTimeAvgInMicroSec());
}

TYPED_TEST(PerformanceWindow, FailedDecodeWeighsOnNextWindow)
{
    TypeParam decoder;
    decoder.frame(100000, false); // time spent, no frame
    for (int i = 0; i < 100; ++i)
        decoder.frame(100);
    // (100000 + 100 × 100) / 100 = 1100: the failed call's time counts, but its frame does not.
    EXPECT_EQ(1100u, decoder.getDecodeTimeAvgInMicroSec());
}
