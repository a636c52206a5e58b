// What the AAC, AC-3 and MPEG audio decoders share: their platform objects, the fixed
// input and PCM buffers, the timed decode with its frame count, the getters and log lines.
#pragma once

#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "IppAudioDecoder.h"
#include "umc_audio_codec.h"
#include "umc_media_data.h"

namespace Vantrel {

typedef boost::shared_ptr<UMC::AudioCodec> PTR_UMC_AUDIO_CODEC;
typedef boost::shared_ptr<UMC::MediaData> PTR_UMC_MEDIA_DATA;
typedef boost::shared_ptr<UMC::AudioData> PTR_UMC_AUDIO_DATA;

template <class Decoder, class DecoderParams> class IppAudioDecoderCommon : public IppAudioDecoder {
public:
    ~IppAudioDecoderCommon() override;

    // Makes the platform objects; the platform decoder is initialised by the first frame.
    void init(JNILogger::ptr in_logger, int in_instanceID) override;

    UMC::Status decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) override;
    Ipp8u* getDecodeMemory() override;
    Ipp32u getDecodeMemorySize() override;

protected:
    enum DECODER_STATE { DECODER_STATE_IDLE = 0, DECODER_STATE_LOADING = 1, DECODER_STATE_RUNNING = 2 };

    // in_initInputBufferSize: input buffer made by init (0: made by the first frame instead).
    IppAudioDecoderCommon(const char* in_className, size_t in_initInputBufferSize);

    // The decoder's own work of decode, without the exception handler.
    virtual UMC::Status decodeFrame(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) = 0;

    // Platform decoder initialisation of a first frame: input buffer (when in_inputBufferSize is not 0),
    // Init, PCM buffer; -998 with its log line when Init fails.
    UMC::Status initPlatformDecoder(size_t in_inputBufferSize, size_t in_pcmBufferSize);
    void resetContainers();
    // Copies the frame into the input container with, when in_tailBytes is not 0, up to that many
    // of its first bytes again behind it (the tail always counts in full for the room test).
    // -881 when it does not fit.
    UMC::Status copyFrame(const Ipp8u* in_frame, Ipp32u in_size, Ipp32u in_tailBytes, bool in_warnOverflow);
    // The timed platform decode, its frame line, count and performance window.
    UMC::Status timedDecode();
    // Ensures a step never runs on an object init failed to make.
    void requirePlatformObjects() const;

    template <class Build> void logLine(LOG_LEVEL in_level, const char* in_method, Build in_build) const noexcept
    {
        logDecoderLine(m_jniLogger, in_level, m_className, in_method, m_instanceID, in_build);
    }

    const char* const m_className;
    const size_t m_initInputBufferSize;

    PTR_UMC_AUDIO_CODEC m_ptrAudioDecoder;
    boost::shared_ptr<DecoderParams> m_ptrAudioDecoderParams;
    PTR_UMC_MEDIA_DATA m_ptrMediaDataIn;
    PTR_UMC_AUDIO_DATA m_ptrAudioDataOut;
    DECODER_STATE m_decoderState;
};

} // namespace Vantrel
