// AAC decoder of the codec layer: ADTS or ADIF streams, found from the first frame; SBR decoded.
#pragma once

#include <memory>

#include "umc_audio_codec.h"

namespace UMC {

class AudioAvCore;

enum {
    // Spectral band replication is decoded: HE-AAC gives twice the core rate.
    SBR_ENABLE = 777
};

class AACDecoderParams : public AudioCodecParams {
public:
    Ipp32s flag_SBR_support_lev = SBR_ENABLE;
};

class AACDecoderInt : public AudioCodec {
public:
    AACDecoderInt();
    ~AACDecoderInt() override;

    Status Init(AudioCodecParams* params) override;
    // One ADTS frame, or one raw data block of an ADIF stream (the first one behind its header).
    Status GetFrame(MediaData* in, MediaData* out) override;
    Status Close() override;

private:
    enum StreamFormat { FORMAT_UNKNOWN, FORMAT_ADTS, FORMAT_ADIF };

    Status OpenFromFirstFrame(MediaData* in);
    Status TakeAdtsFrame(MediaData* in, size_t& length);

    std::unique_ptr<AudioAvCore> m_core;
    bool m_initialized = false;
    StreamFormat m_format = FORMAT_UNKNOWN;
    // Channels the stream declares (0: not known before decoding) and samples per channel
    // of the last frame (2048 once SBR is found).
    Ipp32u m_channels = 0;
    Ipp32u m_samplesPerFrame = 1024;
};

} // namespace UMC
