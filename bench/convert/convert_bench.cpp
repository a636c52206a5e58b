// The conversion step alone: VideoProcessing::ProcessFrame on a decoded-like picture, set against
// libswscale's own conversion with one reused context plus the pass that clears RGB32's fourth bytes
// (libswscale writes 255 there), measured in the same run, rounds of each taking turns.
//   convert_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "umc_video_processing.h"

using namespace UMC;

namespace {

const int PICTURES_PER_ROUND = 20;
// Two identical libswscale contexts timed against each other this way differ by up to this much (seen:
// 0.993 to 1.052 for 1080p to 720p): within it, the two cost the same.
const double NOISE = 0.05;

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// A yuv420p picture in buffers as the decoders' own: FFmpeg's alignment, a moving texture.
std::unique_ptr<AVFrame, FrameDeleter> decodedLike(int width, int height)
{
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (!frame || av_frame_get_buffer(frame.get(), 0) < 0) {
        std::fprintf(stderr, "no picture\n");
        std::exit(1);
    }
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? height / 2 : height); ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(p ? 128 + ((x * y) >> 6) : x + 3 * y);
    return frame;
}

// The fourth-byte pass of the reference: one 32-bit mask per pixel, vectorised by the compiler (-O3).
void clearFourthBytes(uint8_t* rows, int pitch, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            v &= 0x00FFFFFFu;
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
}

// Microseconds per picture of the best quarter of the rounds.
double usPerPicture(std::vector<double>& rounds)
{
    std::sort(rounds.begin(), rounds.end());
    const size_t best = std::max<size_t>(1, rounds.size() / 4);
    double sum = 0;
    for (size_t i = 0; i < best; ++i)
        sum += rounds[i];
    return sum / static_cast<double>(best) / PICTURES_PER_ROUND;
}

double timeRound(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PICTURES_PER_ROUND; ++i)
        step();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
    int srcWidth, srcHeight, width, height;
    ColorFormat format;
};

// Returns false when ours costs more than the reference, beyond the noise.
bool run(const Case& c, int rounds)
{
    const auto frame = decodedLike(c.srcWidth, c.srcHeight);
    const bool rgb = c.format == RGB32;

    VideoProcessing processing;
    VideoProcessingParams params;
    params.InterpolationMethod = IPPI_INTER_NN; // as for progressive streams
    processing.SetParams(&params);
    // As the decoders' pictures: rows without padding. Both write into the same one: where a picture lies
    // in memory alone moves the figures by a few percent.
    VideoData picture;
    if (picture.SetAlignment(1) != UMC_OK || picture.Init(c.width, c.height, c.format) != UMC_OK ||
        picture.Alloc() != UMC_OK) {
        std::fprintf(stderr, "no output picture\n");
        std::exit(1);
    }

    std::unique_ptr<SwsContext, SwsDeleter> sws(
        sws_getContext(c.srcWidth, c.srcHeight, AV_PIX_FMT_YUV420P, c.width, c.height,
                       rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    uint8_t* planes[4] = {};
    int pitches[4] = {};
    for (Ipp32s p = 0; p < picture.GetNumPlanes(); ++p) {
        planes[p] = picture.GetPlanePointer(p);
        pitches[p] = static_cast<int>(picture.GetPlanePitch(p));
    }
    bool failed = false;
    const std::function<void()> ourStep = [&] { failed |= processing.ProcessFrame(frame.get(), &picture) != UMC_OK; };
    const std::function<void()> reference = [&] {
        sws_scale(sws.get(), frame->data, frame->linesize, 0, c.srcHeight, planes, pitches);
        if (rgb)
            clearFourthBytes(planes[0], pitches[0], c.width, c.height);
    };

    std::vector<double> ourRounds, referenceRounds;
    timeRound(ourStep);
    timeRound(reference);
    for (int r = 0; r < rounds; ++r) {
        // Each goes first every other round: neither always finds the other's traces in the caches.
        if (r % 2 == 0)
            ourRounds.push_back(timeRound(ourStep));
        referenceRounds.push_back(timeRound(reference));
        if (r % 2 == 1)
            ourRounds.push_back(timeRound(ourStep));
    }
    if (failed) {
        std::fprintf(stderr, "ProcessFrame failed\n");
        std::exit(1);
    }
    const double ourUs = usPerPicture(ourRounds), referenceUs = usPerPicture(referenceRounds);
    const double ratio = ourUs / referenceUs;
    std::printf("%4dx%-4d -> %4dx%-4d %-6s %9.1f %11.1f %7.3f  %s\n", c.srcWidth, c.srcHeight, c.width, c.height,
                rgb ? "RGB32" : "YUV420", ourUs, referenceUs, ratio,
                ratio > 1 + NOISE ? "OVER" : ratio >= 1 - NOISE ? "same" : "under");
    return ratio <= 1 + NOISE;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const Case cases[] = {
        {720, 576, 720, 576, RGB32},     {720, 576, 720, 576, YUV420},
        {1366, 768, 1366, 768, RGB32},   {1366, 768, 1366, 768, YUV420},
        {1920, 1080, 1280, 720, RGB32},  {1920, 1080, 1280, 720, YUV420},
    };
    std::printf("conversion step, us per picture (best quarter of %d rounds of %d pictures)\n", rounds,
                PICTURES_PER_ROUND);
    std::printf("%-24s %-6s %9s %11s %7s\n", "picture", "output", "ours", "reference", "ratio");
    // The YUV420 step is the reference's own libswscale call; only RGB32 has work of its own.
    bool allWithin = true;
    for (const Case& c : cases)
        allWithin &= run(c, rounds);
    std::printf("%s (same: within %.0f%%, the noise of this measurement)\n",
                allWithin ? "ours costs no more than the reference at every size"
                          : "ours costs more than the reference somewhere",
                100 * NOISE);
    return 0;
}
