// MPEG-1 audio decoder of the codec layer: layers I, II and III, the stream's one or two channels.
#pragma once

#include <memory>

#include "umc_audio_codec.h"

namespace UMC {

class AudioAvCore;

class MP3DecoderParams : public AudioCodecParams {
};

class MP3DecoderInt : public AudioCodec {
public:
    MP3DecoderInt();
    ~MP3DecoderInt() override;

    Status Init(AudioCodecParams* params) override;
    // Decodes the frame at the start of in's data; bytes behind the frame are left there.
    Status GetFrame(MediaData* in, MediaData* out) override;
    Status Close() override;

private:
    std::unique_ptr<AudioAvCore> m_core;
    bool m_initialized = false;
};

} // namespace UMC
