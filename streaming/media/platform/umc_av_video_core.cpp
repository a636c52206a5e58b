/*
 * Runs a libavcodec video decoder through its send/receive loop for the platform decoders. Open
 * builds a fresh context from AvVideoCoreParams. Callers then alternate SendPacket and
 * ReceiveFrame, and finish with SendEndOfStream followed by ReceiveFrame calls to drain. Flush
 * starts over without reopening.
 */
#include "umc_av_video_core.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace UMC {

void AvVideoCore::ContextDeleter::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void AvVideoCore::FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
void AvVideoCore::PacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }

AvVideoCore::AvVideoCore() : m_frame(av_frame_alloc()), m_packet(av_packet_alloc()) {}

// Members are destroyed in reverse order, so the context goes before m_messages, which its lines
// still name.
AvVideoCore::~AvVideoCore() = default;

Status AvVideoCore::Open(const AvVideoCoreParams& params)
{
    Close();
    // The store is replaced only after Close has freed the old context that named the old store.
    m_messages = params.messages;
    MessageScope scope(m_messages.get());
    if (!m_frame || !m_packet)
        return UMC_ERR_ALLOC;
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(params.codecId));
    if (codec == nullptr)
        return UMC_ERR_UNSUPPORTED;
    std::unique_ptr<AVCodecContext, ContextDeleter> ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return UMC_ERR_ALLOC;
    ctx->opaque = m_messages ? m_messages->Key() : nullptr;
    // A zero thread count falls back to one thread.
    ctx->thread_count = params.numThreads > 0 ? static_cast<int>(params.numThreads) : 1;
    if (params.threadType != 0)
        ctx->thread_type = params.threadType;
    ctx->flags |= params.flags;
    ctx->flags2 |= params.flags2;
    if (params.extradataSize > 0) {
        // The bound keeps extradataSize plus padding inside the int extradata_size.
        if (params.extradata == nullptr || params.extradataSize > INT_MAX / 2)
            return UMC_ERR_INVALID_PARAMS;
        // libavcodec owns and frees extradata.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(params.extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx->extradata == nullptr)
            return UMC_ERR_ALLOC;
        std::memcpy(ctx->extradata, params.extradata, params.extradataSize);
        ctx->extradata_size = static_cast<int>(params.extradataSize);
    }
    // On failure, ctx frees itself and m_ctx stays null from the Close above.
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return UMC_ERR_INIT;
    m_ctx = std::move(ctx);
    return UMC_OK;
}

void AvVideoCore::Close()
{
    m_ctx.reset();
    if (m_frame)
        av_frame_unref(m_frame.get());
}

Status AvVideoCore::SendPacket(const Ipp8u* data, size_t size)
{
    if (!m_ctx)
        return UMC_ERR_NOT_INITIALIZED;
    // Checked first because an empty packet would end the stream; SendEndOfStream does that
    // instead.
    if (size == 0)
        return UMC_ERR_NOT_ENOUGH_DATA;
    if (data == nullptr)
        return UMC_ERR_NULL_PTR;
    if (size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return UMC_ERR_INVALID_PARAMS;
    MessageScope scope(m_messages.get());
    // The bit readers may look up to the padding past the end: give them zeros of ours.
    const size_t padded = size + AV_INPUT_BUFFER_PADDING_SIZE;
    if (m_packetBuffer.size() < padded)
        m_packetBuffer.resize(padded);
    std::memcpy(m_packetBuffer.data(), data, size);
    std::memset(m_packetBuffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    AVPacket* pkt = m_packet.get();
    // The packet has no buffer reference, so libavcodec copies the data if it keeps it, and
    // m_packetBuffer can be overwritten on the next call.
    av_packet_unref(pkt);
    pkt->data = m_packetBuffer.data();
    pkt->size = static_cast<int>(size);
    const int ret = avcodec_send_packet(m_ctx.get(), pkt);
    // Leaves no pointer to m_packetBuffer in the packet between calls.
    pkt->data = nullptr;
    pkt->size = 0;
    if (ret == AVERROR(EAGAIN))
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    if (ret == AVERROR(ENOMEM))
        return UMC_ERR_ALLOC;
    return ret < 0 ? UMC_ERR_INVALID_STREAM : UMC_OK;
}

Status AvVideoCore::SendEndOfStream()
{
    if (!m_ctx)
        return UMC_ERR_NOT_INITIALIZED;
    const int ret = avcodec_send_packet(m_ctx.get(), nullptr);
    // AVERROR_EOF means the end was already signalled, so repeated calls also succeed.
    return ret < 0 && ret != AVERROR_EOF ? UMC_ERR_FAILED : UMC_OK;
}

Status AvVideoCore::ReceiveFrame()
{
    if (!m_ctx)
        return UMC_ERR_NOT_INITIALIZED;
    MessageScope scope(m_messages.get());
    // Receiving drops the previous picture from m_frame, so pointers into Frame() end here.
    const int ret = avcodec_receive_frame(m_ctx.get(), m_frame.get());
    if (ret == 0)
        return UMC_OK;
    // EOF after draining maps to the same status as waiting for more input.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
        return UMC_ERR_NOT_ENOUGH_DATA;
    return UMC_ERR_INVALID_STREAM;
}

void AvVideoCore::Flush()
{
    // Flushing also lets packets be sent again after SendEndOfStream.
    if (m_ctx)
        avcodec_flush_buffers(m_ctx.get());
    av_frame_unref(m_frame.get());
}

} // namespace UMC
