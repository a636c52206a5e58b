/*
 * Shared machinery of the AAC, AC-3 and MPEG audio decoders. init creates the platform decoder,
 * its parameters, an input MediaData and an output AudioData. Each subclass's decode step calls
 * requirePlatformObjects, calls initPlatformDecoder only while the state is idle, calls
 * resetContainers and copyFrame, and ends in timedDecode. The PCM of a successful decode is then
 * read through getDecodeMemory and getDecodeMemorySize.
 */
#include "IppAudioDecoderCommon.h"

#include <cstring>
#include <stdexcept>

#include "umc_aac_decoder.h"
#include "umc_ac3_decoder.h"
#include "umc_mp3_decoder.h"
#include "vm_core.h"

namespace Vantrel {

namespace {

const Ipp32u PERFORMANCE_WINDOW = 100;

} // namespace

// An in_initInputBufferSize of 0 leaves the input buffer unallocated at init. AC-3 and MPEG then
// size it in initPlatformDecoder, while AAC sizes it here at init.
template <class Decoder, class DecoderParams>
IppAudioDecoderCommon<Decoder, DecoderParams>::IppAudioDecoderCommon(const char* in_className,
                                                                      size_t in_initInputBufferSize)
    : m_className(in_className), m_initInputBufferSize(in_initInputBufferSize), m_decoderState(DECODER_STATE_IDLE)
{
}

// Building the name string can throw, and the catch keeps that from escaping the destructor.
template <class Decoder, class DecoderParams> IppAudioDecoderCommon<Decoder, DecoderParams>::~IppAudioDecoderCommon()
{
    // The line comes before anything is released; the members then go in reverse order.
    try {
        const std::string name = std::string("~") + m_className;
        logLine(LOG_DEBUG, name.c_str(), [](std::ostream& text) { text << "CLEANING DECODER DONE!"; });
    } catch (...) {
    }
}

// Any throw, from an allocation or a constructor, is caught and logged, so init never throws. An
// object left uncreated is caught later by requirePlatformObjects.
template <class Decoder, class DecoderParams>
void IppAudioDecoderCommon<Decoder, DecoderParams>::init(JNILogger::ptr in_logger, int in_instanceID)
{
    try {
        IppCodec::init(in_logger, in_instanceID);
        m_ptrAudioDecoder.reset(new Decoder());
        m_ptrAudioDecoderParams.reset(new DecoderParams());
        m_ptrAudioDecoderParams->messages = m_platformMessages;
        m_ptrMediaDataIn.reset(new UMC::MediaData(0));
        m_ptrAudioDataOut.reset(new UMC::AudioData());
        if (m_initInputBufferSize != 0 && m_ptrMediaDataIn->Alloc(m_initInputBufferSize) != UMC::UMC_OK)
            logLine(LOG_ERROR, "init", [](std::ostream& text) { text << "Failed media data allocation"; });
        logLine(LOG_DEBUG, "init", [](std::ostream& text) { text << "Codec ready"; });
    } catch (...) {
        logLine(LOG_ERROR, "init", [](std::ostream& text) { text << "EXCEPTION CAUGHT!"; });
    }
}

// Throws rather than returning a status. decode() turns the throw into an error line and
// UMC_ERR_NOT_ENOUGH_DATA.
template <class Decoder, class DecoderParams> void IppAudioDecoderCommon<Decoder, DecoderParams>::requirePlatformObjects() const
{
    if (!m_ptrAudioDecoder || !m_ptrAudioDecoderParams || !m_ptrMediaDataIn || !m_ptrAudioDataOut)
        throw std::logic_error("decoder objects missing");
}

// Runs only from the idle state. It sizes the input buffer if asked, initialises the platform
// decoder with the prepared parameters, sizes the PCM output and moves to running. A failing Init
// leaves the state idle, so the next frame tries again.
template <class Decoder, class DecoderParams>
UMC::Status IppAudioDecoderCommon<Decoder, DecoderParams>::initPlatformDecoder(size_t in_inputBufferSize,
                                                                      size_t in_pcmBufferSize)
{
    // The platform decoder works in the calling thread and takes no header data.
    m_ptrAudioDecoderParams->numThreads = 1;
    m_ptrAudioDecoderParams->m_pData = nullptr;
    if (in_inputBufferSize != 0)
        m_ptrMediaDataIn->Alloc(in_inputBufferSize);
    if (m_ptrAudioDecoder->Init(m_ptrAudioDecoderParams.get()) != UMC::UMC_OK) {
        logLine(LOG_ERROR, "decode", [](std::ostream& text) { text << "Failed init decoder"; });
        return UMC::UMC_ERR_NOT_INITIALIZED;
    }
    // Output space for one frame of PCM. For example, AC-3 asks for 1536 samples × 4 bytes = 6144
    // bytes, and AAC for a fixed 32768.
    m_ptrAudioDataOut->Alloc(in_pcmBufferSize);
    logLine(LOG_DEBUG, "decode", [](std::ostream& text) { text << "State = DECODER_STATE_RUNNING"; });
    m_decoderState = DECODER_STATE_RUNNING;
    return UMC::UMC_OK;
}

// Called ahead of each frame's copy, so the decoder is handed that frame's bytes.
template <class Decoder, class DecoderParams> void IppAudioDecoderCommon<Decoder, DecoderParams>::resetContainers()
{
    m_ptrMediaDataIn->Reset();
    m_ptrAudioDataOut->Reset();
}

// Appends the frame behind any data already in the input, followed once more by the frame's first
// in_tailBytes bytes. A frame that would not fit with its tail empties the input and is rejected
// as an invalid stream. Example: a 417-byte MPEG frame with a 4-byte tail, copied into an empty
// 32768-byte buffer, leaves 421 bytes of data.
template <class Decoder, class DecoderParams>
UMC::Status IppAudioDecoderCommon<Decoder, DecoderParams>::copyFrame(const Ipp8u* in_frame, Ipp32u in_size,
                                                            Ipp32u in_tailBytes, bool in_warnOverflow)
{
    const size_t mdBufferSize = m_ptrMediaDataIn->GetBufferSize();
    const size_t mdDataSize = m_ptrMediaDataIn->GetDataSize();
    Ipp8u* nextData = m_ptrMediaDataIn->GetDataPointer();
    // The sum is taken in 64 bits, so a size near 2^32 cannot wrap around and pass the check.
    if (static_cast<Ipp64u>(in_size) + mdDataSize + in_tailBytes > mdBufferSize) {
        m_ptrMediaDataIn->Reset();
        if (in_warnOverflow)
            logLine(LOG_WARN, "decode", [](std::ostream& text) {
                text << "AAC input data overflow: UMC_ERR_INVALID_STREAM";
            });
        return UMC::UMC_ERR_INVALID_STREAM;
    }
    if (in_size > 0)
        std::memcpy(nextData + mdDataSize, in_frame, in_size);
    // A frame shorter than the tail gives only the bytes it has.
    const Ipp32u tail = in_size < in_tailBytes ? in_size : in_tailBytes;
    if (tail > 0)
        std::memcpy(nextData + mdDataSize + in_size, in_frame, tail);
    m_ptrMediaDataIn->SetDataSize(mdDataSize + in_size + tail);
    return UMC::UMC_OK;
}

// Times one GetFrame call in ticks and adds the time to m_decodeTime. Any failure is reported as
// UMC_ERR_NOT_ENOUGH_DATA, and only a success counts a frame.
template <class Decoder, class DecoderParams> UMC::Status IppAudioDecoderCommon<Decoder, DecoderParams>::timedDecode()
{
    const vm_tick t_start = vm_time_get_tick();
    const UMC::Status ret = m_ptrAudioDecoder->GetFrame(m_ptrMediaDataIn.get(), m_ptrAudioDataOut.get());
    const vm_tick t_end = vm_time_get_tick();
    const Ipp64s lastDecodeTime = t_end - t_start;
    // Failed decodes weigh on the average too.
    m_decodeTime += lastDecodeTime;
    if (ret != UMC::UMC_OK)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;

    const size_t uncDataSize = m_ptrAudioDataOut->GetDataSize();
    // lastDecodeTime × 1000000 / tick frequency gives microseconds; for example, 30000 ticks at 10
    // MHz are 3000.
    logLine(LOG_DEBUG, "decode", [&](std::ostream& text) {
        text << "FRAME(" << m_framesProcessed << "), DECODED PCM SIZE(" << uncDataSize << "), TIME("
             << lastDecodeTime * 1000000 / vm_time_get_frequency() << ")";
    });
    ++m_framesProcessed;
    // After 100 successful frames, logPerformance turns the window into an average and restarts
    // both counters.
    if (m_framesProcessed >= PERFORMANCE_WINDOW)
        logPerformance();
    return UMC::UMC_OK;
}

// Any exception from decodeFrame, including requirePlatformObjects' logic_error, is logged and
// becomes UMC_ERR_NOT_ENOUGH_DATA.
template <class Decoder, class DecoderParams>
UMC::Status IppAudioDecoderCommon<Decoder, DecoderParams>::decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    UMC::Status result = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    try {
        result = decodeFrame(in_byteDataSrc, in_byteDataSrcSize);
    } catch (...) {
        logLine(LOG_ERROR, "decode", [](std::ostream& text) { text << "EXCEPTION CAUGHT!"; });
    }
    return result;
}

// Null until initPlatformDecoder has succeeded; afterwards it is the start of the output buffer,
// whose filled length getDecodeMemorySize reports.
template <class Decoder, class DecoderParams> Ipp8u* IppAudioDecoderCommon<Decoder, DecoderParams>::getDecodeMemory()
{
    try {
        if (m_decoderState != DECODER_STATE_RUNNING)
            return nullptr;
        return m_ptrAudioDataOut->GetBufferPointer();
    } catch (...) {
        logLine(LOG_ERROR, "getDecodeMemory", [](std::ostream& text) { text << "EXCEPTION CAUGHT!"; });
    }
    return nullptr;
}

template <class Decoder, class DecoderParams> Ipp32u IppAudioDecoderCommon<Decoder, DecoderParams>::getDecodeMemorySize()
{
    try {
        if (m_decoderState != DECODER_STATE_RUNNING)
            return 0;
        return static_cast<Ipp32u>(m_ptrAudioDataOut->GetDataSize());
    } catch (...) {
        logLine(LOG_ERROR, "getDecodeMemorySize", [](std::ostream& text) { text << "EXCEPTION CAUGHT!"; });
    }
    return 0;
}

// The template bodies live in this file, so these three pairings are the only instantiations it
// provides.
template class IppAudioDecoderCommon<UMC::AACDecoderInt, UMC::AACDecoderParams>;
template class IppAudioDecoderCommon<UMC::AC3Decoder, UMC::AC3DecoderParams>;
template class IppAudioDecoderCommon<UMC::MP3DecoderInt, UMC::MP3DecoderParams>;

} // namespace Vantrel
