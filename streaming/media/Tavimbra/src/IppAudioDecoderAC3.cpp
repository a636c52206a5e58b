#include "IppAudioDecoderAC3.h"

#include "AC3AudioHeader.h"

namespace Vantrel {

namespace {

const size_t AC3_INPUT_BUFFER_SIZE = 32768;
// The frame's sync word and CRC go once more behind it.
const Ipp32u AC3_TAIL_BYTES = 4;
// The header parser reads up to byte 4.
const Ipp32u AC3_HEADER_BYTES = 5;
// A/52 audio coding mode 2/0: left and right.
const Ipp32s AC3_OUTPUT_ACMOD = 2;
// Two channels of 16-bit samples.
const Ipp32u AC3_PCM_BYTES_PER_SAMPLE = 4;

} // namespace

const unsigned char IppAudioDecoderAC3::pucCodecGuid[37] = "1A8A1D6E-6C73-4fea-B645-411B9ADDC70A";

IppCodec::ptr IppAudioDecoderAC3::create()
{
    ptr decoder(new IppAudioDecoderAC3());
    return boost::static_pointer_cast<IppCodec>(decoder);
}

IppAudioDecoderAC3::IppAudioDecoderAC3() : IppAudioDecoderCommon("IppAudioDecoderAC3", 0) {}

UMC::Status IppAudioDecoderAC3::decodeAC3(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    logLine(LOG_DEBUG, "decode", [&](std::ostream& text) { text << "Entering with size = " << in_byteDataSrcSize; });
    requirePlatformObjects();
    if (m_decoderState == DECODER_STATE_IDLE) {
        // A frame too short for its header counts as one without a valid header.
        if (in_byteDataSrcSize < AC3_HEADER_BYTES)
            return UMC::UMC_ERR_NOT_INITIALIZED;
        const AC3AudioHeader header(in_byteDataSrc);
        if (!header.isValid)
            return UMC::UMC_ERR_NOT_INITIALIZED;
        m_ptrAudioDecoderParams->out_acmod = AC3_OUTPUT_ACMOD;
        const UMC::Status initResult =
            initPlatformDecoder(AC3_INPUT_BUFFER_SIZE, header.samplesPerFrame * AC3_PCM_BYTES_PER_SAMPLE);
        if (initResult != UMC::UMC_OK)
            return initResult;
    }
    resetContainers();
    const UMC::Status copied = copyFrame(in_byteDataSrc, in_byteDataSrcSize, AC3_TAIL_BYTES, false);
    if (copied != UMC::UMC_OK)
        return copied;
    return timedDecode();
}

} // namespace Vantrel
