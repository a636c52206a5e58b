// AC-3 decoder of the codec layer: every stream comes out mixed down to two channels.
#pragma once

#include <memory>

#include "umc_audio_codec.h"

namespace UMC {

class AudioAvCore;

class AC3DecoderParams : public AudioCodecParams {
public:
    // Output audio coding mode (A/52 acmod): 2 is 2/0, left and right; the only one we mix to.
    Ipp32s out_acmod = 7;
    // 1 asks for the low-frequency-effects channel; we never output it.
    Ipp32s outlfeon = 0;
};

class AC3Decoder : public AudioCodec {
public:
    AC3Decoder();
    ~AC3Decoder() override;

    Status Init(AudioCodecParams* params) override;
    // Decodes the sync frame at the start of in's data; bytes behind the frame are left there.
    Status GetFrame(MediaData* in, MediaData* out) override;
    Status Close() override;

private:
    std::unique_ptr<AudioAvCore> m_core;
    bool m_initialized = false;
};

} // namespace UMC
