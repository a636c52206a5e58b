#include "IppAudioDecoderAAC.h"

namespace Vantrel {

namespace {

const size_t AAC_INPUT_BUFFER_SIZE = 4096;
// 2048 samples (SBR) of 8 channels at 16 bits.
const size_t AAC_PCM_BUFFER_SIZE = 32768;

} // namespace

const unsigned char IppAudioDecoderAAC::pucCodecGuid[37] = "1C3C9FD0-3039-41b1-AA5E-0D6C5CAE78CD";

IppCodec::ptr IppAudioDecoderAAC::create()
{
    ptr decoder(new IppAudioDecoderAAC());
    return boost::static_pointer_cast<IppCodec>(decoder);
}

IppAudioDecoderAAC::IppAudioDecoderAAC() : IppAudioDecoderCommon("IppAudioDecoderAAC", AAC_INPUT_BUFFER_SIZE) {}

UMC::Status IppAudioDecoderAAC::decodeAAC(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    logLine(LOG_DEBUG, "decode", [&](std::ostream& text) { text << "Entering with size = " << in_byteDataSrcSize; });
    requirePlatformObjects();
    // Nothing the platform decoder left unconsumed carries over to this frame.
    resetContainers();
    if (m_decoderState == DECODER_STATE_IDLE) {
        // The platform decoder tells ADIF from ADTS by the first frame.
        m_ptrAudioDecoderParams->m_info_in.stream_type = UMC::UNDEF_AUDIO;
        const UMC::Status initResult = initPlatformDecoder(0, AAC_PCM_BUFFER_SIZE);
        if (initResult != UMC::UMC_OK)
            return initResult;
    }
    const UMC::Status copied = copyFrame(in_byteDataSrc, in_byteDataSrcSize, 0, true);
    if (copied != UMC::UMC_OK)
        return copied;
    logLine(LOG_DEBUG, "decode",
            [this](std::ostream& text) { text << "DECODING AAC(" << m_ptrMediaDataIn->GetDataSize() << ")"; });
    return timedDecode();
}

} // namespace Vantrel
