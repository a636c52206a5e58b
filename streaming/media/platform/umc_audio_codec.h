// Audio side of the codec layer: the decoder interface, its parameters and the PCM container.
#pragma once

#include <memory>

#include "umc_core.h"
#include "umc_media_data.h"
#include "vm_messages.h"

namespace UMC {

enum AudioStreamType {
    // The decoder finds the stream's format itself from the first frame.
    UNDEF_AUDIO = 0
};

struct AudioStreamInfo {
    AudioStreamType stream_type = UNDEF_AUDIO;
    Ipp32s channels = 0;
    Ipp32s sample_frequency = 0;
    Ipp32s bitPerSample = 0;
};

class AudioCodecParams {
public:
    virtual ~AudioCodecParams() {}

    AudioStreamInfo m_info_in;
    Ipp32u numThreads = 0;
    // Header data for Init; our decoders take none.
    MediaData* m_pData = nullptr;
    // Where the decoder's lines go; none: they are dropped.
    std::shared_ptr<MessageStore> messages;
};

// Interleaved signed 16-bit PCM of one decoded frame; m_info tells its shape.
class AudioData : public MediaData {
public:
    AudioData() : MediaData(0) { m_info.bitPerSample = 16; }

    AudioStreamInfo m_info;
};

class AudioCodec {
public:
    virtual ~AudioCodec() {}

    virtual Status Init(AudioCodecParams* params) = 0;
    // Decodes at most one frame from in's data and writes its PCM at out's data pointer;
    // UMC_ERR_NOT_ENOUGH_BUFFER, with nothing decoded, when out has no room for the frame.
    virtual Status GetFrame(MediaData* in, MediaData* out) = 0;
    virtual Status Close() = 0;

protected:
    AudioCodec() {}
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;
};

} // namespace UMC
