// The conversion of a decoded picture to an output picture of a size the sizing rule gives: source size,
// format, range and buffer layout as the decoders' pictures come, target from 4 wide to very tall, every
// interpolation, both outputs, with and without the blend. Each conversion must succeed and give what one
// libswscale call over the whole picture gives; a crash or a differing byte ends the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "umc_video_processing.h"

namespace {

// Larger outputs are skipped: the run stays fast.
const long long MOST_PIXELS = 1 << 22;

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
typedef std::unique_ptr<AVFrame, FrameDeleter> FramePtr;
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    unsigned u16() { return byte() | unsigned(byte()) << 8; }
    uint32_t seed()
    {
        uint32_t value = 2166136261u;
        for (; m_pos < m_size; ++m_pos)
            value = (value ^ m_data[m_pos]) * 16777619u;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

[[noreturn]] void fail(const char* what, int plane, int row)
{
    std::fprintf(stderr, "%s (plane %d, row %d)\n", what, plane, row);
    std::abort();
}

// A picture in a buffer larger than itself, as a decoder's with hidden rows and columns (cropped at the top
// left when asked); noise, or with sameRows each plane repeating its first row, which the blend keeps.
FramePtr sourcePicture(AVPixelFormat format, int width, int height, int crop, bool sameRows, uint32_t seed)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return frame;
    frame->format = format;
    frame->width = width + 2 * crop;
    frame->height = height + 2 * crop;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 3; ++p) {
        const int rows = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p];
            for (int x = 0; x < frame->linesize[p]; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = y > 0 && sameRows ? frame->data[p][x] : static_cast<uint8_t>(seed >> 24);
            }
        }
    }
    frame->crop_left = frame->crop_top = static_cast<size_t>(crop);
    frame->crop_right = frame->crop_bottom = static_cast<size_t>(crop);
    if (av_frame_apply_cropping(frame.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return nullptr;
    return frame;
}

// What libswscale is told of a source marked full range: its yuvj format.
AVPixelFormat fullRangeFormat(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
        return AV_PIX_FMT_YUVJ420P;
    case AV_PIX_FMT_YUV422P:
        return AV_PIX_FMT_YUVJ422P;
    case AV_PIX_FMT_YUV444P:
        return AV_PIX_FMT_YUVJ444P;
    default:
        return format;
    }
}

typedef std::unique_ptr<SwsContext, SwsDeleter> SwsPtr;

// A fresh context for the frame's format as it stands; none where libswscale refuses the conversion.
SwsPtr referenceContext(const AVFrame* in, const UMC::VideoData& out, int flags)
{
    const bool rgb = out.GetColorFormat() == UMC::RGB32;
    return SwsPtr(sws_getContext(in->width, in->height, AVPixelFormat(in->format), out.GetWidth(), out.GetHeight(),
                                 rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr));
}

// One call over the whole picture, into planes with room behind every row.
void checkAgainstOneCall(SwsContext* ctx, const AVFrame* in, const UMC::VideoData& out)
{
    const bool rgb = out.GetColorFormat() == UMC::RGB32;
    std::vector<uint8_t> planes[3];
    uint8_t* dst[4] = {};
    int pitches[4] = {};
    for (int p = 0; p < out.GetNumPlanes(); ++p) {
        pitches[p] = (rgb ? 4 : 1) * out.GetPlaneWidth(p) + 128;
        planes[p].resize(static_cast<size_t>(pitches[p]) * out.GetPlaneHeight(p) + 256);
        dst[p] = planes[p].data();
    }
    if (sws_scale(ctx, in->data, in->linesize, 0, in->height, dst, pitches) != out.GetHeight())
        fail("reference conversion failed", 0, 0);
    for (int p = 0; p < out.GetNumPlanes(); ++p)
        for (int y = 0; y < out.GetPlaneHeight(p); ++y) {
            const uint8_t* expected = dst[p] + static_cast<size_t>(y) * pitches[p];
            const uint8_t* actual = out.GetPlanePointer(p) + static_cast<size_t>(y) * out.GetPlanePitch(p);
            for (int x = 0; x < out.GetPlaneWidth(p); ++x)
                if (rgb ? std::memcmp(actual + 4 * x, expected + 4 * x, 3) != 0 || actual[4 * x + 3] != 0
                        : actual[x] != expected[x])
                    fail("differs from one libswscale call", p, y);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    static const AVPixelFormat FORMATS[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ420P,
                                            AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV444P};
    static const int FLAGS[] = {SWS_POINT, SWS_BILINEAR, SWS_BICUBIC};
    Input in(data, size);
    const uint8_t choice = in.byte();
    const AVPixelFormat format = FORMATS[(choice & 7) % 5];
    const bool fullRangeMark = (choice >> 3) & 1;
    const bool blend = (choice >> 4) & 1;
    const bool rgb = (choice >> 5) & 1;
    const int interpolation = 1 + in.byte() % 3; // nearest, linear, and the default of any other value
    const int crop = (in.byte() % 3) * 8;
    const int width = 1 + static_cast<int>(in.u16() % 1920);
    const int height = 1 + static_cast<int>(in.u16() % 1088);
    // The sizing rule gives multiples of 4, or the stream's own size for a zero target.
    const unsigned w = in.u16(), h = in.u16();
    const bool ownSize = w == 0 || h == 0;
    const int targetWidth = ownSize ? width : 4 * static_cast<int>(1 + w % 2048);
    const int targetHeight = ownSize ? height : 4 * static_cast<int>(1 + h % 4096);
    if (static_cast<long long>(targetWidth) * targetHeight > MOST_PIXELS)
        return 0;

    FramePtr frame = sourcePicture(format, width, height, crop, blend, in.seed());
    if (!frame)
        return 0;
    if (fullRangeMark)
        frame->color_range = AVCOL_RANGE_JPEG;

    UMC::VideoProcessing processing;
    UMC::VideoProcessingParams params;
    params.m_DeinterlacingMethod = blend ? UMC::DEINTERLACING_BLEND : UMC::NO_DEINTERLACING;
    params.InterpolationMethod = interpolation;
    processing.SetParams(&params);
    UMC::VideoData out;
    out.SetAlignment(1);
    if (out.Init(targetWidth, targetHeight, rgb ? UMC::RGB32 : UMC::YUV420) != UMC::UMC_OK ||
        out.Alloc() != UMC::UMC_OK)
        return 0;
    // A frame marked full range converts as its yuvj format does.
    frame->format = fullRangeMark ? fullRangeFormat(format) : format;
    const SwsPtr reference = referenceContext(frame.get(), out, FLAGS[interpolation - 1]);
    frame->format = format;
    // The second picture finds its conversion set up. What libswscale refuses need only fail cleanly.
    for (int picture = 0; picture < 2; ++picture) {
        std::memset(out.GetBufferPointer(), 0x7F, out.GetDataSize());
        const UMC::Status status = processing.ProcessFrame(frame.get(), &out);
        if (!reference)
            continue;
        if (status != UMC::UMC_OK)
            fail("conversion failed", 0, picture);
        frame->format = fullRangeMark ? fullRangeFormat(format) : format;
        checkAgainstOneCall(reference.get(), frame.get(), out);
        frame->format = format;
    }
    return 0;
}
