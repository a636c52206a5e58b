#include "IppAudioDecoderMPG.h"

#include <cstring>

#include "MPEGAudioHeader.h"

namespace Vantrel {

namespace {

const size_t MPG_INPUT_BUFFER_SIZE = 32768;
const Ipp32u MPG_HEADER_BYTES = 4;
// The frame's header goes once more behind it.
const Ipp32u MPG_TAIL_BYTES = MPG_HEADER_BYTES;
const Ipp32u PCM_BYTES_PER_SAMPLE = 2;

// The header of a frame; a frame too short for it reads as zeros past its end.
MPEGAudioHeader parseHeader(const Ipp8u* in_frame, Ipp32u in_size)
{
    Ipp8u bytes[MPG_HEADER_BYTES] = {0, 0, 0, 0};
    if (in_size > 0)
        std::memcpy(bytes, in_frame, in_size < MPG_HEADER_BYTES ? in_size : MPG_HEADER_BYTES);
    return MPEGAudioHeader(bytes);
}

} // namespace

const unsigned char IppAudioDecoderMPG::pucCodecGuid[37] = "5321840C-859E-4941-A852-ADF893CC1DBF";

IppCodec::ptr IppAudioDecoderMPG::create()
{
    ptr decoder(new IppAudioDecoderMPG());
    return boost::static_pointer_cast<IppCodec>(decoder);
}

IppAudioDecoderMPG::IppAudioDecoderMPG() : IppAudioDecoderCommon("IppAudioDecoderMPG", 0) {}

UMC::Status IppAudioDecoderMPG::decodeMPG(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    logLine(LOG_DEBUG, "decode", [&](std::ostream& text) { text << "Entering with size = " << in_byteDataSrcSize; });
    requirePlatformObjects();
    if (m_decoderState == DECODER_STATE_IDLE) {
        const MPEGAudioHeader mpgHeader = parseHeader(in_byteDataSrc, in_byteDataSrcSize);
        // A frame too short for its header counts as one without a valid header.
        if (in_byteDataSrcSize < MPG_HEADER_BYTES || !mpgHeader.isValid) {
            logLine(LOG_ERROR, "decode",
                    [](std::ostream& text) { text << "Failed init decoder - invalid MPEG data"; });
            return UMC::UMC_ERR_NOT_INITIALIZED;
        }
        const UMC::Status initResult = initPlatformDecoder(
            MPG_INPUT_BUFFER_SIZE, mpgHeader.samplesPerFrame * mpgHeader.channels * PCM_BYTES_PER_SAMPLE);
        if (initResult != UMC::UMC_OK)
            return initResult;
    }
    resetContainers();
    const UMC::Status copied = copyFrame(in_byteDataSrc, in_byteDataSrcSize, MPG_TAIL_BYTES, false);
    if (copied != UMC::UMC_OK)
        return copied;
    // For the trace only: a frame whose header is not valid is decoded all the same.
    const MPEGAudioHeader header = parseHeader(in_byteDataSrc, in_byteDataSrcSize);
    logLine(LOG_DEBUG, "decode", [&](std::ostream& text) {
        text << "DECODING MPG(" << m_ptrMediaDataIn->GetDataSize() << "), HDR SIZE(" << header.frameSize
             << "), SAMPLES(" << header.samplesPerFrame << "), VALID = " << (header.isValid ? 1 : 0);
    });
    return timedDecode();
}

} // namespace Vantrel
