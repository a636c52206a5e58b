// The libavcodec decode loop shared by the platform video decoders.
#pragma once

#include <memory>
#include <vector>

#include "umc_core.h"
#include "vm_messages.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace UMC {

struct AvVideoCoreParams {
    int codecId = 0;         // an AVCodecID
    Ipp32u numThreads = 1;
    int threadType = 0;      // FF_THREAD_*; 0 keeps libavcodec's choice
    int flags = 0;           // AV_CODEC_FLAG_*
    int flags2 = 0;          // AV_CODEC_FLAG2_*
    const Ipp8u* extradata = nullptr; // stream headers, copied
    size_t extradataSize = 0;
    std::shared_ptr<MessageStore> messages; // where the decoder's lines go; none: they are dropped
};

class AvVideoCore {
public:
    AvVideoCore();
    ~AvVideoCore();
    AvVideoCore(const AvVideoCore&) = delete;
    AvVideoCore& operator=(const AvVideoCore&) = delete;

    // Opens a fresh decoder; an open one is closed first.
    Status Open(const AvVideoCoreParams& params);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }

    // Hands one packet to the decoder (copied with the padding libavcodec reads).
    // UMC_ERR_NOT_ENOUGH_BUFFER: a picture must be received first.
    Status SendPacket(const Ipp8u* data, size_t size);
    // No more packets: pictures still held come out of ReceiveFrame.
    Status SendEndOfStream();
    // UMC_OK: Frame() holds a picture until the next call; UMC_ERR_NOT_ENOUGH_DATA:
    // none ready; UMC_ERR_INVALID_STREAM: the decoder failed.
    Status ReceiveFrame();
    const AVFrame* Frame() const { return m_frame.get(); }
    // Drops everything held; the decoder stays open.
    void Flush();

private:
    struct ContextDeleter {
        void operator()(AVCodecContext* c) const;
    };
    struct FrameDeleter {
        void operator()(AVFrame* f) const;
    };
    struct PacketDeleter {
        void operator()(AVPacket* p) const;
    };

    // Outlives the context, whose lines (also from its threads) name it until the context is freed.
    std::shared_ptr<MessageStore> m_messages;
    std::unique_ptr<AVCodecContext, ContextDeleter> m_ctx;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::vector<Ipp8u> m_packetBuffer; // grows only
};

} // namespace UMC
