#include "umc_video_processing.h"

#include "vm_messages.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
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
void clearFourthBytes(Ipp8u* rows, size_t pitch, size_t pixels, int count)
{
    for (int y = 0; y < count; ++y) {
        Ipp8u* row = rows + y * pitch;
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
}

// A full-range source's plain format: libswscale takes the range separately.
AVPixelFormat plainFormat(AVPixelFormat format, bool* fullRange)
{
    static const AVPixelFormat pairs[][2] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                             {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                             {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
                                             {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
                                             {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};
    for (const auto& pair : pairs)
        if (pair[0] == format) {
            *fullRange = true;
            return pair[1];
        }
    return format;
}

// Everything a conversion's contexts and its column probe depend on.
struct Conversion {
    int srcWidth = 0, srcHeight = 0;
    AVPixelFormat srcFormat = AV_PIX_FMT_NONE; // never a full-range (yuvj) format
    bool fullRange = false;
    int dstWidth = 0, dstHeight = 0;
    AVPixelFormat dstFormat = AV_PIX_FMT_NONE;
    int flags = 0, dstPitch = 0;

    bool operator==(const Conversion& o) const
    {
        return std::tie(srcWidth, srcHeight, srcFormat, fullRange, dstWidth, dstHeight, dstFormat, flags, dstPitch) ==
               std::tie(o.srcWidth, o.srcHeight, o.srcFormat, o.fullRange, o.dstWidth, o.dstHeight, o.dstFormat,
                        o.flags, o.dstPitch);
    }
    bool operator!=(const Conversion& o) const { return !(*this == o); }
};

Conversion conversionOf(const AVFrame* in, const VideoData* out, AVPixelFormat dstFormat, int flags)
{
    Conversion c;
    c.srcWidth = in->width;
    c.srcHeight = in->height;
    c.fullRange = in->color_range == AVCOL_RANGE_JPEG;
    c.srcFormat = plainFormat(static_cast<AVPixelFormat>(in->format), &c.fullRange);
    c.dstWidth = out->GetWidth();
    c.dstHeight = out->GetHeight();
    c.dstFormat = dstFormat;
    c.flags = flags;
    c.dstPitch = static_cast<int>(out->GetPlanePitch(0));
    return c;
}

// RGB32 rows padded as FFmpeg pads its own pictures' rows: room for the converters' last step.
int paddedPitch(int width) { return FFALIGN(4 * width, 64); }

// libswscale's vector stores may run past a row's end. Within a plane the next row is written later, but
// where rows are narrow (seen up to chroma rows of 7 bytes) the overrun reaches the next plane's first row,
// already written, since our planes lie back to back. Such pictures are converted into planes with room
// behind every row, then copied into place.
constexpr int NARROW_ROW_BYTES = 64;
constexpr int NARROW_ROW_ROOM = 64;

// RGB32 at the source's own size is converted in bands of about this many bytes, so the rows are still in
// the cache when their columns and fourth bytes are put right.
constexpr int BAND_BYTES = 32 * 1024;

// The planes from source row y (a multiple of the chroma rows' height) and column x (0 unless planar).
void bandPlanes(const Ipp8u* const src[4], const int pitches[4], AVPixelFormat format, int y, int x,
                const Ipp8u* band[4])
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4; ++p) {
        const bool chroma = p == 1 || p == 2;
        band[p] = src[p] == nullptr ? nullptr
                                    : src[p] + static_cast<ptrdiff_t>(chroma ? y >> d->log2_chroma_h : y) * pitches[p] +
                                          (chroma ? x >> d->log2_chroma_w : x);
    }
}

} // namespace

struct VideoProcessing::Impl {
    typedef std::unique_ptr<SwsContext, SwsDeleter> SwsPtr;

    VideoProcessingParams params;
    std::vector<Ipp8u> blendBuffer; // grows only; holds the blended planes

    Conversion current; // what the contexts below are set up for
    SwsPtr sws;
    // The columns sws leaves unwritten in RGB32 rows, converted again on their own.
    int tailStart = 0; // first column sws leaves unwritten; the width when none
    int tailFirst = 0; // tailStart's chroma pair's first column, where tailSws begins
    SwsPtr tailSws;
    std::vector<Ipp8u> tailBuffer; // grows only; the probe's rows, then the tail's columns in padded rows
    // A 4:2:0 picture at its own size goes to RGB32 with an alpha plane of zeros: the converter then writes
    // the fourth bytes as 0 itself, where a pass over its output would add a quarter to the conversion.
    bool zeroAlpha = false;
    std::vector<Ipp8u> zeros; // grows only; the alpha plane, its rows one byte apart
    // YUV420 with rows under NARROW_ROW_BYTES: converted into these planes first.
    bool narrow = false;
    std::vector<Ipp8u> narrowBuffer; // grows only
    Ipp8u* narrowPlanes[4] = {};
    int narrowPitches[4] = {};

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

    // The only place a scaler is made. The range is given as such, never through a yuvj format, which
    // libswscale takes but complains about.
    static SwsPtr makeContext(const Conversion& c)
    {
        SwsPtr ctx(sws_alloc_context());
        if (!ctx)
            return ctx;
        const std::pair<const char*, int64_t> options[] = {
            {"srcw", c.srcWidth},   {"srch", c.srcHeight},   {"src_format", c.srcFormat}, {"src_range", c.fullRange},
            {"dstw", c.dstWidth},   {"dsth", c.dstHeight},   {"dst_format", c.dstFormat}, {"dst_range", 0},
            {"sws_flags", c.flags},
        };
        for (const auto& option : options)
            if (av_opt_set_int(ctx.get(), option.first, option.second, 0) < 0)
                return nullptr;
        if (sws_init_context(ctx.get(), nullptr, nullptr) < 0)
            return nullptr;
        return ctx;
    }

    // Once per conversion: the contexts, and for RGB32 the columns sws leaves unwritten, found on this
    // picture. Afterwards a picture of the same conversion allocates nothing.
    Status configure(const Conversion& c, const Ipp8u* const src[4], const int srcPitches[4])
    {
        current = Conversion();
        tailSws.reset();
        zeroAlpha = c.dstFormat == AV_PIX_FMT_BGR0 && c.srcFormat == AV_PIX_FMT_YUV420P &&
                    c.srcWidth == c.dstWidth && c.srcHeight == c.dstHeight;
        Conversion made = c; // what the contexts convert
        if (zeroAlpha) {
            made.srcFormat = AV_PIX_FMT_YUVA420P;
            made.dstFormat = AV_PIX_FMT_BGRA;
            zeros.resize(std::max(zeros.size(), static_cast<size_t>(c.srcWidth) + c.srcHeight + BLEND_SLACK));
        }
        sws = makeContext(made);
        if (!sws)
            return UMC_ERR_UNSUPPORTED;
        narrow = c.dstFormat == AV_PIX_FMT_YUV420P && AV_CEIL_RSHIFT(c.dstWidth, 1) < NARROW_ROW_BYTES;
        if (narrow)
            layOutNarrowPlanes(c);
        tailStart = tailFirst = c.dstWidth;
        if (c.dstFormat == AV_PIX_FMT_BGR0) {
            const Ipp8u* planes[4] = {src[0], src[1], src[2], src[3]};
            int pitches[4] = {srcPitches[0], srcPitches[1], srcPitches[2], srcPitches[3]};
            attachAlpha(planes, pitches);
            findTail(c, planes, pitches);
        }
        if (tailStart < c.dstWidth) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.srcFormat);
            tailFirst = tailStart >> d->log2_chroma_w << d->log2_chroma_w;
            Conversion tail = made;
            tail.srcWidth = tail.dstWidth = c.dstWidth - tailFirst;
            tail.dstPitch = paddedPitch(tail.dstWidth);
            tailSws = makeContext(tail);
            if (!tailSws)
                return UMC_ERR_UNSUPPORTED;
            const size_t bytes = static_cast<size_t>(tail.dstPitch) * c.dstHeight + VideoData::TAIL_SLACK;
            if (tailBuffer.size() < bytes)
                tailBuffer.resize(bytes);
        }
        current = c;
        return UMC_OK;
    }

    // Three 4:2:0 planes with room behind every row, each plane after the room of the last row before it.
    void layOutNarrowPlanes(const Conversion& c)
    {
        size_t offsets[3] = {};
        size_t total = 0;
        for (int p = 0; p < 3; ++p) {
            const int width = p ? AV_CEIL_RSHIFT(c.dstWidth, 1) : c.dstWidth;
            const int rows = p ? AV_CEIL_RSHIFT(c.dstHeight, 1) : c.dstHeight;
            narrowPitches[p] = width + NARROW_ROW_ROOM;
            offsets[p] = total;
            total += static_cast<size_t>(narrowPitches[p]) * rows;
        }
        total += VideoData::TAIL_SLACK;
        if (narrowBuffer.size() < total)
            narrowBuffer.resize(total);
        for (int p = 0; p < 3; ++p)
            narrowPlanes[p] = narrowBuffer.data() + offsets[p];
    }

    Status convertYuv(const Ipp8u* const src[4], const int srcPitches[4], VideoData* out)
    {
        Ipp8u* planes[4] = {};
        int pitches[4] = {};
        for (Ipp32s p = 0; p < out->GetNumPlanes(); ++p) {
            planes[p] = narrow ? narrowPlanes[p] : out->GetPlanePointer(p);
            pitches[p] = narrow ? narrowPitches[p] : static_cast<int>(out->GetPlanePitch(p));
        }
        if (sws_scale(sws.get(), src, srcPitches, 0, current.srcHeight, planes, pitches) != current.dstHeight)
            return UMC_ERR_FAILED;
        if (narrow)
            for (Ipp32s p = 0; p < out->GetNumPlanes(); ++p)
                for (Ipp32s y = 0; y < out->GetPlaneHeight(p); ++y)
                    std::memcpy(out->GetPlanePointer(p) + static_cast<size_t>(y) * out->GetPlanePitch(p),
                                planes[p] + static_cast<size_t>(y) * pitches[p], out->GetPlaneWidth(p));
        return UMC_OK;
    }

    // With zeroAlpha, gives the source its alpha plane.
    void attachAlpha(const Ipp8u* planes[4], int pitches[4]) const
    {
        if (zeroAlpha) {
            planes[3] = zeros.data();
            pitches[3] = 1;
        }
    }

    // libswscale's unscaled YUV to RGB converters work in steps of several pixels and, where the row's pitch
    // has no room for the last whole step, leave it out. The first rows are converted twice, over two
    // different fillings: a pixel that comes out different was never written.
    void findTail(const Conversion& c, const Ipp8u* const src[4], const int srcPitches[4])
    {
        if (c.srcWidth != c.dstWidth || c.srcHeight != c.dstHeight || !isPlanar8Bit(c.srcFormat))
            return;
        const int rows = std::min(2, c.dstHeight);
        const size_t bytes = static_cast<size_t>(c.dstPitch) * rows + VideoData::TAIL_SLACK;
        tailBuffer.assign(std::max(tailBuffer.size(), 2 * bytes), 0);
        std::fill_n(tailBuffer.begin() + bytes, bytes, 0xFF);
        Ipp8u* zeros[4] = {tailBuffer.data()};
        Ipp8u* ones[4] = {tailBuffer.data() + bytes};
        const int pitches[4] = {c.dstPitch};
        const int done = sws_scale(sws.get(), src, srcPitches, 0, rows, zeros, pitches);
        if (done <= 0 || sws_scale(sws.get(), src, srcPitches, 0, rows, ones, pitches) != done)
            return;
        for (int y = 0; y < done; ++y) {
            const size_t row = static_cast<size_t>(y) * c.dstPitch;
            for (int x = 0; x < tailStart; ++x)
                if (std::memcmp(zeros[0] + row + 4 * x, ones[0] + row + 4 * x, 4) != 0) {
                    tailStart = x;
                    break;
                }
        }
    }

    // Source rows per band: a whole number of chroma rows. A scaled picture goes in one call: libswscale's
    // band input reads line pointers it never filled at steep horizontal downscales.
    int bandRows() const
    {
        const Conversion& c = current;
        if (zeroAlpha || c.srcWidth != c.dstWidth || c.srcHeight != c.dstHeight)
            return c.srcHeight;
        const int step = 1 << av_pix_fmt_desc_get(c.srcFormat)->log2_chroma_h;
        const int rows = std::max(1, BAND_BYTES / std::max(1, c.dstPitch));
        return std::min(FFALIGN(rows, step), FFALIGN(c.srcHeight, step));
    }

    // Converts the columns from tailFirst on of the source rows [y, y + rows) as a picture of their own into
    // padded rows, and copies those from tailStart on into place.
    Status convertTail(const Ipp8u* const src[4], const int srcPitches[4], int y, int rows, Ipp8u* dst)
    {
        const Conversion& c = current;
        const Ipp8u* planes[4];
        bandPlanes(src, srcPitches, c.srcFormat, y, tailFirst, planes);
        const int pitch = paddedPitch(c.dstWidth - tailFirst);
        Ipp8u* tail[4] = {tailBuffer.data()};
        const int pitches[4] = {pitch};
        if (sws_scale(tailSws.get(), planes, srcPitches, y, rows, tail, pitches) != rows)
            return UMC_ERR_FAILED;
        const size_t skip = 4 * static_cast<size_t>(tailStart - tailFirst);
        const size_t count = 4 * static_cast<size_t>(c.dstWidth - tailStart);
        for (int row = y; row < y + rows; ++row)
            std::memcpy(dst + static_cast<size_t>(row) * c.dstPitch + 4 * static_cast<size_t>(tailStart),
                        tail[0] + static_cast<size_t>(row) * pitch + skip, count);
        return UMC_OK;
    }

    // Band by band: the rows, the columns sws leaves out, then the fourth bytes.
    Status convertRgb(const Ipp8u* const src[4], const int srcPitches[4], Ipp8u* dst)
    {
        const Conversion& c = current;
        Ipp8u* dstPlanes[4] = {dst};
        const int dstPitches[4] = {c.dstPitch};
        const int band = bandRows();
        int done = 0; // output rows finished
        for (int y = 0; y < c.srcHeight; y += band) {
            const int rows = std::min(band, c.srcHeight - y);
            const Ipp8u* planes[4];
            bandPlanes(src, srcPitches, c.srcFormat, y, 0, planes);
            const int made = sws_scale(sws.get(), planes, srcPitches, y, rows, dstPlanes, dstPitches);
            if (made < 0 || done + made > c.dstHeight)
                return UMC_ERR_FAILED;
            if (tailStart < c.dstWidth) {
                const Status status = convertTail(src, srcPitches, y, rows, dst);
                if (status != UMC_OK)
                    return status;
            }
            if (!zeroAlpha)
                clearFourthBytes(dst + static_cast<size_t>(done) * c.dstPitch, static_cast<size_t>(c.dstPitch),
                                 static_cast<size_t>(c.dstWidth), made);
            done += made;
        }
        return done == c.dstHeight ? UMC_OK : UMC_ERR_FAILED;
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
    MessageScope scope(m_messages.get());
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
    const Conversion c = conversionOf(in, out, rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P,
                                      swsFlagsFor(m_impl->params.InterpolationMethod));
    if (c != m_impl->current) {
        const Status status = m_impl->configure(c, srcPlanes, srcPitches);
        if (status != UMC_OK)
            return status;
    }

    if (rgb) {
        m_impl->attachAlpha(srcPlanes, srcPitches);
        return m_impl->convertRgb(srcPlanes, srcPitches, out->GetPlanePointer(0));
    }
    return m_impl->convertYuv(srcPlanes, srcPitches, out);
}

} // namespace UMC
