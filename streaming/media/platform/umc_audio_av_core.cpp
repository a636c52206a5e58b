/*
 * Wraps one libavcodec audio decoder and a libswresample converter so that one packet becomes one
 * frame of interleaved signed 16-bit PCM. Open builds a fresh codec context after closing any
 * earlier one. Decode copies the bytes into a padded reusable buffer, sends them and holds the
 * first frame returned, discarding leftovers from the packet before. Write converts that held
 * frame into out, rebuilding the converter only when the frame or output shape changes.
 */
#include "umc_audio_av_core.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace UMC {

// The libav free functions take the address of the pointer and null it, so each deleter frees
// through its own copy.
void AudioAvCore::ContextFree::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void AudioAvCore::FrameFree::operator()(AVFrame* p) const { av_frame_free(&p); }
void AudioAvCore::PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }
void AudioAvCore::BufferFree::operator()(AVBufferRef* p) const { av_buffer_unref(&p); }
void AudioAvCore::SwrFree::operator()(SwrContext* p) const { swr_free(&p); }

AudioAvCore::AudioAvCore() : m_frame(av_frame_alloc()), m_packet(av_packet_alloc())
{
    // Zeroed layouts let Close and ConfigureConverter uninit them before anything was copied in.
    m_convertIn = AVChannelLayout{};
    m_convertOut = AVChannelLayout{};
}

AudioAvCore::~AudioAvCore() { Close(); }

// The frame and packet stay allocated, so the core can be opened again.
void AudioAvCore::Close()
{
    m_context.reset();
    m_converter.reset();
    av_channel_layout_uninit(&m_convertIn);
    av_channel_layout_uninit(&m_convertOut);
    m_convertFormat = -1;
    m_convertRate = 0;
    m_hasFrame = false;
    if (m_frame)
        av_frame_unref(m_frame.get());
}

AVCodecID AudioAvCore::CodecId() const { return m_context ? m_context->codec_id : AV_CODEC_ID_NONE; }

Status AudioAvCore::Open(AVCodecID id, const Ipp8u* config, size_t configSize, const char* option, const char* value)
{
    Close();
    MessageScope scope(m_messages.get());
    if (!m_frame || !m_packet)
        return UMC_ERR_ALLOC;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr)
        return UMC_ERR_UNSUPPORTED;
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    if (!context)
        return UMC_ERR_ALLOC;
    context->opaque = m_messages ? m_messages->Key() : nullptr;
    // Audio decoders of libavcodec decode in the calling thread.
    context->thread_count = 1;
    // Extradata gets the zeroed padding libavcodec requires; if a later step fails, freeing the
    // context frees it too.
    if (configSize > 0) {
        context->extradata = static_cast<uint8_t*>(av_mallocz(configSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata == nullptr)
            return UMC_ERR_ALLOC;
        std::memcpy(context->extradata, config, configSize);
        context->extradata_size = static_cast<int>(configSize);
    }
    AVDictionary* options = nullptr;
    if (option != nullptr && av_dict_set(&options, option, value, 0) < 0)
        return UMC_ERR_ALLOC;
    // The decoder removes the entries it used from the dictionary, and whatever is left is freed
    // here.
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        return UMC_ERR_INIT;
    // The context is kept only on success, so IsOpen is false after a failed Open.
    m_context = std::move(context);
    return UMC_OK;
}

Status AudioAvCore::FillPacket(const Ipp8u* data, size_t size)
{
    const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
    // Keeps size plus padding within int, the type of the packet's size.
    if (size > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return UMC_ERR_INVALID_PARAMS;
    // The decoder has dropped its reference by now, so the buffer is ours to reuse.
    AVBufferRef* buffer = m_packetBuffer.release();
    // Reuses the buffer when it is big enough: 400 bytes, then 300 reuse one buffer, then 1000
    // bytes allocate anew. A failed make-writable frees it, leaving it null, which ends in
    // UMC_ERR_ALLOC below.
    if (buffer == nullptr || buffer->size < needed) {
        av_buffer_unref(&buffer);
        buffer = av_buffer_alloc(needed);
    } else if (av_buffer_make_writable(&buffer) < 0) {
        av_buffer_unref(&buffer);
    }
    m_packetBuffer.reset(buffer);
    if (!m_packetBuffer)
        return UMC_ERR_ALLOC;
    std::memcpy(m_packetBuffer->data, data, size);
    std::memset(m_packetBuffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    // The packet takes its own reference, so the decoder can keep the data after sending while
    // m_packetBuffer keeps ours.
    av_packet_unref(m_packet.get());
    m_packet->buf = av_buffer_ref(m_packetBuffer.get());
    if (m_packet->buf == nullptr)
        return UMC_ERR_ALLOC;
    m_packet->data = m_packetBuffer->data;
    m_packet->size = static_cast<int>(size);
    return UMC_OK;
}

// Whatever an earlier packet left in the decoder must not come out with this one.
void AudioAvCore::DropPendingFrames()
{
    m_hasFrame = false;
    av_frame_unref(m_frame.get());
    // Bounded at 16 frames; the loop stops at the first receive error, normally EAGAIN once the
    // decoder is empty.
    for (int guard = 0; guard < 16; ++guard) {
        if (avcodec_receive_frame(m_context.get(), m_frame.get()) < 0)
            break;
        av_frame_unref(m_frame.get());
    }
}

Status AudioAvCore::Decode(const Ipp8u* data, size_t size)
{
    if (!m_context)
        return UMC_ERR_NOT_INITIALIZED;
    MessageScope scope(m_messages.get());
    // Runs before the empty check, so any Decode call, failed or not, clears the frame Write would
    // use.
    DropPendingFrames();
    // An empty packet would mean end of stream to libavcodec.
    if (data == nullptr || size == 0)
        return UMC_ERR_NOT_ENOUGH_DATA;
    Status status = FillPacket(data, size);
    if (status != UMC_OK)
        return status;
    int ret = avcodec_send_packet(m_context.get(), m_packet.get());
    // Whether the send succeeded or not, our reference is dropped; m_packetBuffer still holds the
    // buffer for reuse.
    av_packet_unref(m_packet.get());
    if (ret < 0)
        return ret == AVERROR(ENOMEM) ? UMC_ERR_ALLOC : UMC_ERR_INVALID_STREAM;
    ret = avcodec_receive_frame(m_context.get(), m_frame.get());
    // The packet was taken but has produced no frame yet, so nothing is held.
    if (ret == AVERROR(EAGAIN))
        return UMC_ERR_NOT_ENOUGH_DATA;
    if (ret < 0)
        return UMC_ERR_INVALID_STREAM;
    if (m_frame->nb_samples <= 0 || m_frame->ch_layout.nb_channels <= 0) {
        av_frame_unref(m_frame.get());
        return UMC_ERR_INVALID_STREAM;
    }
    m_hasFrame = true;
    return UMC_OK;
}

Ipp32u AudioAvCore::Samples() const { return m_hasFrame ? static_cast<Ipp32u>(m_frame->nb_samples) : 0; }

Status AudioAvCore::ConfigureConverter(const AVChannelLayout& outLayout)
{
    const AVFrame& frame = *m_frame;
    // The converter only changes sample format and channel layout at the frame's own rate, so it
    // is reused while all four of these match.
    if (m_converter && m_convertFormat == frame.format && m_convertRate == frame.sample_rate &&
        av_channel_layout_compare(&m_convertIn, &frame.ch_layout) == 0 &&
        av_channel_layout_compare(&m_convertOut, &outLayout) == 0)
        return UMC_OK;

    // Both records are cleared first, so a failure below leaves m_converter null and the next call
    // rebuilds it.
    m_converter.reset();
    av_channel_layout_uninit(&m_convertIn);
    av_channel_layout_uninit(&m_convertOut);
    SwrContext* converter = nullptr;
    if (swr_alloc_set_opts2(&converter, const_cast<AVChannelLayout*>(&outLayout), AV_SAMPLE_FMT_S16,
                            frame.sample_rate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0)
        return UMC_ERR_ALLOC;
    m_converter.reset(converter);
    // swr_init rejects a conversion it cannot set up.
    if (swr_init(converter) < 0) {
        m_converter.reset();
        return UMC_ERR_UNSUPPORTED;
    }
    if (av_channel_layout_copy(&m_convertIn, &frame.ch_layout) < 0 ||
        av_channel_layout_copy(&m_convertOut, &outLayout) < 0) {
        m_converter.reset();
        return UMC_ERR_ALLOC;
    }
    m_convertFormat = frame.format;
    m_convertRate = frame.sample_rate;
    return UMC_OK;
}

size_t AudioAvCore::Room(const MediaData* out)
{
    if (out == nullptr || out->GetDataPointer() == nullptr)
        return 0;
    // For example, an 8192-byte buffer whose data pointer is 1000 bytes in leaves 7192 bytes.
    return out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer());
}

Status AudioAvCore::Write(MediaData* out, int outChannels)
{
    if (out == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_hasFrame)
        return UMC_ERR_NOT_ENOUGH_DATA;
    MessageScope scope(m_messages.get());
    // Zero-initialized so the uninit at the end is valid on every path.
    AVChannelLayout outLayout{};
    if (outChannels > 0)
        av_channel_layout_default(&outLayout, outChannels);
    else if (av_channel_layout_copy(&outLayout, &m_frame->ch_layout) < 0)
        return UMC_ERR_ALLOC;

    const size_t samples = static_cast<size_t>(m_frame->nb_samples);
    // For example, 1536 samples at 2 channels need 1536 × 2 × 2 = 6144 bytes.
    const size_t bytes = samples * static_cast<size_t>(outLayout.nb_channels) * sizeof(Ipp16s);
    Status status = bytes > Room(out) ? UMC_ERR_NOT_ENOUGH_BUFFER : UMC_OK;
    if (status == UMC_OK)
        status = ConfigureConverter(outLayout);
    if (status == UMC_OK) {
        uint8_t* target = out->GetDataPointer();
        // Input and output rates are equal, so every sample should come out in this call; a
        // shorter count fails.
        const int converted = swr_convert(m_converter.get(), &target, static_cast<int>(samples),
                                          const_cast<const uint8_t**>(m_frame->extended_data),
                                          static_cast<int>(samples));
        if (converted != static_cast<int>(samples))
            status = UMC_ERR_FAILED;
    }
    if (status == UMC_OK) {
        // The data size and m_info are set only after a full conversion; on failure, out's data
        // size is left as it was.
        out->SetDataSize(bytes);
        if (AudioData* audio = dynamic_cast<AudioData*>(out)) {
            audio->m_info.channels = outLayout.nb_channels;
            audio->m_info.sample_frequency = m_frame->sample_rate;
            audio->m_info.bitPerSample = 16;
        }
    }
    av_channel_layout_uninit(&outLayout);
    return status;
}

} // namespace UMC
