/*
 * Makes small test streams with libavcodec encoders. encodeVideo opens an encoder from
 * EncodeOptions, paints each picture through the Painter into one reused frame, sends it, and
 * collects every packet the encoder returns, including those flushed at the end. paintGradient is
 * the default painter, and FrameDeleter frees the frames that FramePtr owns.
 */
#include "video_media.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace qvtest {

// av_frame_free takes the pointer's address; here it is given the address of the by-value copy.
void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

void paintGradient(AVFrame* frame, int i)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int p = 0; p < 3; ++p) {
        // Chroma sizes round up as the format's shifts require. Exactly three planes are painted.
        const int w = p ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
        const int h = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(p ? 128 + (x - y) / 2 : x + y + 3 * i);
    }
}

std::vector<Packet> encodeVideo(const EncodeOptions& options, const Painter& paint)
{
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(options.codecId));
    if (codec == nullptr)
        throw std::runtime_error("no encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = options.width;
    ctx->height = options.height;
    ctx->pix_fmt = static_cast<AVPixelFormat>(options.pixelFormat);
    // At a time base of 1/25, pts i places picture i at i/25 seconds.
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = options.gop;
    ctx->max_b_frames = options.bFrames;
    ctx->bit_rate = 2000000;
    ctx->flags |= options.flags;
    AVDictionary* privateOptions = nullptr;
    if (options.options != nullptr)
        av_dict_parse_string(&privateOptions, options.options, "=", ":", 0);
    const int opened = avcodec_open2(ctx, codec, &privateOptions);
    // The dictionary is freed whether or not the open succeeded.
    av_dict_free(&privateOptions);
    if (opened < 0) {
        avcodec_free_context(&ctx);
        throw std::runtime_error("encoder does not open");
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    // Alignment 0 lets libavutil choose the buffer alignment.
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    std::vector<Packet> packets;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            // The bytes are copied out before av_packet_unref releases the packet's buffer.
            packets.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < options.pictures; ++i) {
        // This makes the frame writable again in case the encoder still holds a reference to the
        // previous picture's buffer.
        av_frame_make_writable(frame);
        paint(frame, i);
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame starts draining, so packets the encoder held back come out in the following
    // drain.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return packets;
}

} // namespace qvtest
