// One libavcodec audio decoder as the platform's audio decoders use it: one packet in,
// one frame of interleaved signed 16-bit PCM out. Internal to the platform layer.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "umc_audio_codec.h"
#include "vm_messages.h"

struct SwrContext;

namespace UMC {

class AudioAvCore {
public:
    AudioAvCore();
    ~AudioAvCore();
    AudioAvCore(const AudioAvCore&) = delete;
    AudioAvCore& operator=(const AudioAvCore&) = delete;

    // config: the codec's out-of-band configuration (may be null); option/value: one decoder
    // option (may be null).
    Status Open(AVCodecID id, const Ipp8u* config, size_t configSize, const char* option = nullptr,
                const char* value = nullptr);
    void Close();
    bool IsOpen() const { return m_context != nullptr; }
    // Where the lines of the decoder and the converter go from the next Open on; none: they are dropped.
    void SetMessages(std::shared_ptr<MessageStore> messages) { m_messages = std::move(messages); }
    AVCodecID CodecId() const;

    // Decodes one complete frame of size bytes; on UMC_OK the frame is held until the next call.
    Status Decode(const Ipp8u* data, size_t size);
    Ipp32u Samples() const;

    // Writes the held frame at out's data pointer with outChannels channels (0: the frame's own),
    // sets out's data size, and its m_info when out is AudioData.
    Status Write(MediaData* out, int outChannels);

    // Bytes that fit between out's data pointer and the end of its buffer.
    static size_t Room(const MediaData* out);

private:
    struct ContextFree {
        void operator()(AVCodecContext* p) const;
    };
    struct FrameFree {
        void operator()(AVFrame* p) const;
    };
    struct PacketFree {
        void operator()(AVPacket* p) const;
    };
    struct BufferFree {
        void operator()(AVBufferRef* p) const;
    };
    struct SwrFree {
        void operator()(SwrContext* p) const;
    };

    Status FillPacket(const Ipp8u* data, size_t size);
    Status ConfigureConverter(const AVChannelLayout& outLayout);
    void DropPendingFrames();

    // Outlives the context, whose lines name it until the context is freed.
    std::shared_ptr<MessageStore> m_messages;
    std::unique_ptr<AVCodecContext, ContextFree> m_context;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::unique_ptr<AVBufferRef, BufferFree> m_packetBuffer;
    std::unique_ptr<SwrContext, SwrFree> m_converter;
    bool m_hasFrame = false;
    // What m_converter was set up for.
    AVChannelLayout m_convertIn;
    AVChannelLayout m_convertOut;
    int m_convertFormat = -1;
    int m_convertRate = 0;
};

} // namespace UMC
