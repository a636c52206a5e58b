// What the MPEG-2 and MPEG-4 part 2 platform decoders share: own header parsing at
// Init, libavcodec for the pictures, one picture per GetFrame in display order.
#pragma once

#include <memory>
#include <vector>

#include "umc_av_video_core.h"
#include "umc_video_decoder.h"
#include "umc_video_processing.h"

namespace UMC {

// MSB-first reader over a byte range; reading past the end sets a flag, never the memory.
class BitReader {
public:
    BitReader(const Ipp8u* data, size_t size) : m_data(data), m_bits(size * 8) {}
    Ipp32u Get(int n);
    void Skip(size_t n);
    bool Overrun() const { return m_overrun; }
    size_t Position() const { return m_pos; }

private:
    const Ipp8u* m_data;
    size_t m_bits;
    size_t m_pos = 0;
    bool m_overrun = false;
};

// Offset of the next 00 00 01 prefix at or after from, or size when there is none.
size_t FindStartCode(const Ipp8u* data, size_t size, size_t from);

class MpegVideoDecoderBase : public VideoDecoder {
public:
    ~MpegVideoDecoderBase() override;

    // Parses the stream headers at params->m_pData's data pointer, moves it past
    // them and opens a fresh decoder. The first packet GetFrame sends carries them
    // again in front of its own bytes.
    Status Init(VideoDecoderParams* params) override;
    // One packet from in's data pointer (all of it is consumed), at most one picture
    // into out. An empty or null in drains the pictures still held.
    Status GetFrame(MediaData* in, MediaData* out) override;
    Status GetInfo(VideoDecoderParams* params) override;
    Status Close() override;

protected:
    MpegVideoDecoderBase();

    // Fills info from the headers at the head of data; consumed = their length.
    virtual Status ParseHeaders(const Ipp8u* data, size_t size, VideoStreamInfo& info, size_t& consumed) = 0;
    virtual int CodecId() const = 0;

private:
    Status Deliver(MediaData* out);

    AvVideoCore m_core;
    VideoDecoderParams m_params;
    VideoProcessing m_ownProcessing; // when the caller gives none
    bool m_draining = false;
    std::vector<Ipp8u> m_headers; // read at Init, not yet sent in a packet
};

} // namespace UMC
