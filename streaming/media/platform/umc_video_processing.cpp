#include "umc_video_processing.h"

#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace UMC {

namespace {

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

int swsFlagsFor(Ipp32s interpolation)
{
    switch (interpolation) {
    case IPPI_INTER_NN:
        return SWS_POINT;
    case IPPI_INTER_LINEAR:
        return SWS_BILINEAR;
    default:
        return SWS_BICUBIC;
    }
}

// Planar, 8 bits per sample, no palette: what the blend works on.
bool isPlanar8Bit(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)))
        return false;
    if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].depth != 8 || d->comp[c].step != 1)
            return false;
    return true;
}

// Bytes behind the blended planes: the converters read up to a step past a row's end, as FFmpeg's own
// planes allow.
constexpr size_t BLEND_SLACK = 64;

// Each line becomes the average of itself and the average of its two neighbours, both rounded up
// (about (above + 2 * line + below) / 4); the outer lines stand in for their missing neighbour.
inline Ipp8u blendPixel(Ipp8u above, Ipp8u line, Ipp8u below)
{
    return static_cast<Ipp8u>((((above + below + 1) >> 1) + line + 1) >> 1);
}

void blendRow(const Ipp8u* above, const Ipp8u* line, const Ipp8u* below, Ipp8u* out, int width)
{
    int x = 0;
#ifdef __SSE2__
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(_mm_avg_epu8(a, c), b));
    }
#endif
    for (; x < width; ++x)
        out[x] = blendPixel(above[x], line[x], below[x]);
}

void blendPlane(const Ipp8u* src, int srcPitch, Ipp8u* dst, int dstPitch, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const Ipp8u* above = src + static_cast<ptrdiff_t>(y > 0 ? y - 1 : 0) * srcPitch;
        const Ipp8u* line = src + static_cast<ptrdiff_t>(y) * srcPitch;
        const Ipp8u* below = src + static_cast<ptrdiff_t>(y + 1 < height ? y + 1 : y) * srcPitch;
        blendRow(above, line, below, dst + static_cast<ptrdiff_t>(y) * dstPitch, width);
    }
}

// Byte 3 of every RGB32 pixel is 0; the scaler writes 255 there.
void clearFourthBytes(Ipp8u* row, size_t pixels)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= pixels; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(row + 4 * i);
        _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), mask));
    }
#endif
    for (; i < pixels; ++i) {
        Ipp32u v;
        std::memcpy(&v, row + 4 * i, 4);
        v &= 0x00FFFFFFu;
        std::memcpy(row + 4 * i, &v, 4);
    }
}

} // namespace

struct VideoProcessing::Impl {
    VideoProcessingParams params;
    std::unique_ptr<SwsContext, SwsDeleter> sws;
    std::vector<Ipp8u> blendBuffer; // grows only; holds the blended planes

    // Blends every plane of in into blendBuffer; fills planes/pitches with the result.
    void blend(const AVFrame* in, const Ipp8u* planes[4], int pitches[4])
    {
        const AVPixelFormat format = static_cast<AVPixelFormat>(in->format);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        const int count = av_pix_fmt_count_planes(format);
        size_t offsets[4] = {};
        size_t total = 0;
        for (int p = 0; p < count; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int w = chroma ? AV_CEIL_RSHIFT(in->width, d->log2_chroma_w) : in->width;
            const int h = chroma ? AV_CEIL_RSHIFT(in->height, d->log2_chroma_h) : in->height;
            pitches[p] = w;
            offsets[p] = total;
            total += static_cast<size_t>(w) * static_cast<size_t>(h);
        }
        total += BLEND_SLACK;
        if (blendBuffer.size() < total)
            blendBuffer.resize(total);
        for (int p = 0; p < count; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int h = chroma ? AV_CEIL_RSHIFT(in->height, d->log2_chroma_h) : in->height;
            Ipp8u* dst = blendBuffer.data() + offsets[p];
            blendPlane(in->data[p], in->linesize[p], dst, pitches[p], pitches[p], h);
            planes[p] = dst;
        }
    }
};

VideoProcessing::VideoProcessing() : m_impl(new Impl) {}
VideoProcessing::~VideoProcessing() = default;

Status VideoProcessing::SetParams(const VideoProcessingParams* params)
{
    if (params == nullptr)
        return UMC_ERR_NULL_PTR;
    m_impl->params = *params;
    return UMC_OK;
}

Status VideoProcessing::GetParams(VideoProcessingParams* params) const
{
    if (params == nullptr)
        return UMC_ERR_NULL_PTR;
    *params = m_impl->params;
    return UMC_OK;
}

Status VideoProcessing::ProcessFrame(const AVFrame* in, VideoData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC_ERR_NULL_PTR;
    if (out->GetPlanePointer(0) == nullptr || in->width <= 0 || in->height <= 0)
        return UMC_ERR_NOT_INITIALIZED;

    const AVPixelFormat srcFormat = static_cast<AVPixelFormat>(in->format);
    const Ipp8u* srcPlanes[4] = {in->data[0], in->data[1], in->data[2], in->data[3]};
    int srcPitches[4] = {in->linesize[0], in->linesize[1], in->linesize[2], in->linesize[3]};
    if (m_impl->params.m_DeinterlacingMethod == DEINTERLACING_BLEND && isPlanar8Bit(srcFormat))
        m_impl->blend(in, srcPlanes, srcPitches);

    const bool rgb = out->GetColorFormat() == RGB32;
    const AVPixelFormat dstFormat = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    SwsContext* ctx = sws_getCachedContext(m_impl->sws.release(), in->width, in->height, srcFormat, out->GetWidth(),
                                           out->GetHeight(), dstFormat, swsFlagsFor(m_impl->params.InterpolationMethod),
                                           nullptr, nullptr, nullptr);
    m_impl->sws.reset(ctx);
    if (ctx == nullptr)
        return UMC_ERR_UNSUPPORTED;

    Ipp8u* dstPlanes[4] = {};
    int dstPitches[4] = {};
    for (Ipp32s p = 0; p < out->GetNumPlanes(); ++p) {
        dstPlanes[p] = out->GetPlanePointer(p);
        dstPitches[p] = static_cast<int>(out->GetPlanePitch(p));
    }
    if (sws_scale(ctx, srcPlanes, srcPitches, 0, in->height, dstPlanes, dstPitches) <= 0)
        return UMC_ERR_FAILED;

    if (rgb)
        for (Ipp32s y = 0; y < out->GetHeight(); ++y)
            clearFourthBytes(dstPlanes[0] + static_cast<size_t>(y) * dstPitches[0], static_cast<size_t>(out->GetWidth()));
    return UMC_OK;
}

} // namespace UMC
