/*
 * Decodes a stream of start-code-aligned units through a UMC video decoder; the MPEG subclasses
 * supply the platform decoder, post-processing and frame labels through the Variant record and
 * virtual hooks. init builds the decoder, parameter, processing and buffer objects and must run
 * before decode. decode checks alignment, then decodeUnit steps the state held in m_decoderState.
 * In IDLE, units are dropped until one carries the sync start code; that unit is copied in within
 * the same call and passed to load, which initialises the decoder and decodes the first picture.
 * Later units go to runUnit one at a time. An overflow or an Init failure returns to IDLE through
 * backToIdle, so the next sync unit starts over. The decoded picture is readable only while
 * RUNNING.
 */
#include "IppVideoDecoderMPEGBase.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

namespace Vantrel {

IppVideoDecoderMPEGBase::IppVideoDecoderMPEGBase(const Variant& in_variant)
    : m_variant(in_variant), m_decoderState(DECODER_STATE_IDLE)
{
}

IppVideoDecoderMPEGBase::~IppVideoDecoderMPEGBase() {}

bool IppVideoDecoderMPEGBase::enabled(LOG_LEVEL in_level) const
{
    // This returns false when there is no logger, which also stops runUnit from building frame
    // label text.
    return m_jniLogger && m_jniLogger->isEnabled(in_level);
}

void IppVideoDecoderMPEGBase::logCleaning() const noexcept
{
    // Runs in the destructors: the method's name is built in the guard too.
    try {
        const std::string method = std::string("~") + m_variant.className;
        logIf(LOG_DEBUG, method.c_str(), [](std::ostream& line) { line << "CLEANING DECODER..."; });
        logIf(LOG_DEBUG, method.c_str(), [](std::ostream& line) { line << "CLEANING DECODER DONE!"; });
    } catch (...) {
    }
}

void IppVideoDecoderMPEGBase::init(JNILogger::ptr in_logger, int inm_instanceID)
{
    // Any exception stops this chain part-way and leaves the later pointers empty, which
    // decodeUnit then reports as UMC_ERR_NOT_INITIALIZED.
    try {
        IppVideoDecoder::init(in_logger, inm_instanceID);
        m_ptrVideoDecoder = newPlatformDecoder();
        m_ptrVideoDecoderParams = boost::make_shared<UMC::VideoDecoderParams>();
        // The decoder parameters and the post-processing object are given the same message object.
        m_ptrVideoDecoderParams->messages = m_platformMessages;
        m_ptrVideoProcessing = boost::make_shared<UMC::VideoProcessing>();
        m_ptrVideoProcessing->SetMessages(m_platformMessages);
        m_ptrMediaDataIn = boost::make_shared<UMC::MediaData>(0);
        m_ptrVideoDataOut = boost::make_shared<UMC::VideoData>();
        // A failed Alloc is only logged; the method goes on and still logs that the codec is
        // ready.
        if (m_ptrMediaDataIn->Alloc(static_cast<size_t>(m_variant.bufferSize)) != UMC::UMC_OK)
            logIf(LOG_ERROR, "init", [](std::ostream& line) { line << "Failed media data allocation"; });
        logIf(LOG_DEBUG, "init", [](std::ostream& line) { line << "Codec ready"; });
    } catch (...) {
        logIf(LOG_ERROR, "init", [](std::ostream& line) { line << "EXCEPTION CAUGHT!"; });
    }
}

// A unit needs its start code value too: fewer than 4 bytes never count as aligned.
bool IppVideoDecoderMPEGBase::isDataAligned(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    return in_byteDataSrc != nullptr && in_byteDataSrcSize >= 4 && in_byteDataSrc[0] == 0x00 &&
           in_byteDataSrc[1] == 0x00 && in_byteDataSrc[2] == 0x01;
}

UMC::Status IppVideoDecoderMPEGBase::decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                            UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                            Ipp32u in_targetHeight)
{
    // Unaligned input, a unit still waiting on more data and any caught exception all come back as
    // UMC_ERR_NOT_ENOUGH_DATA. Only other error statuses from decodeUnit are passed through.
    UMC::Status result = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    try {
        if (isDataAligned(in_byteDataSrc, in_byteDataSrcSize)) {
            const UMC::Status unitResult =
                decodeUnit(in_byteDataSrc, in_byteDataSrcSize, in_colorFormat, in_targetWidth, in_targetHeight);
            if (unitResult == UMC::UMC_OK)
                result = UMC::UMC_OK;
            else if (unitResult != UMC::UMC_ERR_NOT_ENOUGH_DATA)
                return unitResult;
        } else {
            logIf(LOG_ERROR, "decode", [](std::ostream& line) { line << "Data is not aligned properly"; });
        }
    } catch (const std::runtime_error& e) {
        logIf(LOG_ERROR, "decode", [&e](std::ostream& line) { line << "RUN TIME ERROR: " << e.what(); });
    } catch (...) {
        logIf(LOG_ERROR, "decode", [](std::ostream& line) { line << "EXCEPTION CAUGHT!"; });
    }
    return result;
}

UMC::Status IppVideoDecoderMPEGBase::decodeUnit(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                                UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                                Ipp32u in_targetHeight)
{
    // A decoder whose init failed half-way has nothing to decode with.
    if (!m_ptrVideoDecoder || !m_ptrVideoDecoderParams || !m_ptrVideoProcessing || !m_ptrMediaDataIn ||
        !m_ptrVideoDataOut)
        return UMC::UMC_ERR_NOT_INITIALIZED;

    // Reading index 3 is in range because isDataAligned has checked for at least 4 bytes.
    const Ipp8u startCode = in_byteDataSrc[3];
    logIf(LOG_DEBUG, "decode", [&](std::ostream& line) { line << "Entering with size = " << in_byteDataSrcSize; });

    // A sync unit moves IDLE to SYNC and, through appendInSync, on to LOADING within the same
    // call. So load decodes that very unit, and runUnit never sees it.
    if (m_decoderState == DECODER_STATE_IDLE) {
        if (startCode != m_variant.syncStartCode)
            return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        logIf(LOG_DEBUG, "decode", [](std::ostream& line) { line << "State = DECODER_STATE_SYNC"; });
        m_decoderState = DECODER_STATE_SYNC;
    }
    if (m_decoderState == DECODER_STATE_SYNC) {
        const UMC::Status status = appendInSync(in_byteDataSrc, in_byteDataSrcSize, startCode);
        if (status != UMC::UMC_OK)
            return status;
    }
    if (m_decoderState == DECODER_STATE_LOADING)
        return load(in_colorFormat, in_targetWidth, in_targetHeight);
    return runUnit(in_byteDataSrc, in_byteDataSrcSize, startCode);
}

UMC::Status IppVideoDecoderMPEGBase::backToIdle(UMC::Status in_result)
{
    // Dropping the held bytes makes the next sync unit start from an empty buffer. The status is
    // passed through so that callers can reset and return in one step.
    m_ptrMediaDataIn->Reset();
    m_decoderState = DECODER_STATE_IDLE;
    return in_result;
}

UMC::Status IppVideoDecoderMPEGBase::appendInSync(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                                  Ipp8u in_startCode)
{
    UMC::MediaData& in = *m_ptrMediaDataIn;
    const size_t held = in.GetDataSize();
    // Room from the data pointer on: the whole buffer whenever the data starts at its start.
    const size_t capacity = in.GetBufferSize() - static_cast<size_t>(in.GetDataPointer() - in.GetBufferPointer());
    // The check is written as two tests so that held plus the new size can never wrap. For
    // example, with capacity 100, held 90 and 20 new bytes, 20 fits the capacity, but 90 > 80
    // rejects it.
    if (in_byteDataSrcSize > capacity || held > capacity - in_byteDataSrcSize) {
        logIf(LOG_DEBUG, "decode", [this](std::ostream& line) {
            line << m_variant.codecName << " input data overflow: UMC_ERR_NOT_INITIALIZED";
        });
        return backToIdle(UMC::UMC_ERR_NOT_INITIALIZED);
    }
    // The unit is appended after the bytes already held, and the data size then grows to match.
    std::memcpy(in.GetDataPointer() + held, in_byteDataSrc, in_byteDataSrcSize);
    in.SetDataSize(held + in_byteDataSrcSize);

    // Only a sync unit moves on to LOADING, and it is marked as an I-picture for the decoder.
    if (in_startCode != m_variant.syncStartCode)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    logIf(LOG_DEBUG, "decode", [](std::ostream& line) { line << "State = DECODER_STATE_LOADING"; });
    in.SetFrameType(UMC::I_PICTURE);
    m_decoderState = DECODER_STATE_LOADING;
    return UMC::UMC_OK;
}

UMC::Status IppVideoDecoderMPEGBase::timedGetFrame(vm_tick& out_ticks)
{
    // The elapsed ticks are added to m_decodeTime whether or not GetFrame succeeds.
    const vm_tick t0 = vm_time_get_tick();
    const UMC::Status ret = m_ptrVideoDecoder->GetFrame(m_ptrMediaDataIn.get(), m_ptrVideoDataOut.get());
    out_ticks = vm_time_get_tick() - t0;
    m_decodeTime += out_ticks;
    return ret;
}

UMC::Status IppVideoDecoderMPEGBase::load(UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                          Ipp32u in_targetHeight)
{
    // The decoder runs on one thread with reordering. m_pData points at the input buffer holding
    // the sync unit, so Init reads the stream from it.
    UMC::VideoDecoderParams& params = *m_ptrVideoDecoderParams;
    params.pPostProcessing = m_ptrVideoProcessing.get();
    params.info.stream_type = m_variant.streamType;
    params.numThreads = 1;
    params.lFlags = UMC::FLAG_VDEC_REORDER;
    params.m_pData = m_ptrMediaDataIn.get();

    UMC::VideoDecoderParams info;
    // GetInfo fills a separate parameter record; its clip size, interlace type and aspect ratio
    // drive the rest of this method.
    if (m_ptrVideoDecoder->Init(&params) != UMC::UMC_OK || m_ptrVideoDecoder->GetInfo(&info) != UMC::UMC_OK) {
        logIf(LOG_ERROR, "decode", [](std::ostream& line) { line << "Failed init decoder"; });
        return backToIdle(UMC::UMC_ERR_NOT_INITIALIZED);
    }

    UMC::VideoProcessingParams processing;
    // Post-processing is set before the first GetFrame, so that picture is already deinterlaced
    // and scaled as chosen.
    chooseProcessing(info.info.interlace_type, processing);
    m_ptrVideoProcessing->SetParams(&processing);
    m_ptrVideoDataOut->SetAlignment(1);

    const Ipp32u width = static_cast<Ipp32u>(info.info.clip_info.width);
    const Ipp32u height = static_cast<Ipp32u>(info.info.clip_info.height);
    m_encodedWidth = width;
    m_encodedHeight = height;
    m_encodedPolarity = info.info.interlace_type;
    // The output picture is sized from m_decodedWidth and m_decodedHeight as they stand after this
    // call, not from the encoded size.
    setDecodingSize(in_targetWidth, in_targetHeight, width, height, static_cast<Ipp32u>(info.info.aspect_ratio_width),
                    static_cast<Ipp32u>(info.info.aspect_ratio_height));
    // Sizes the picture cannot take leave it without a buffer: no picture is then written.
    m_ptrVideoDataOut->Init(static_cast<Ipp32s>(m_decodedWidth), static_cast<Ipp32s>(m_decodedHeight), in_colorFormat, 8);
    m_ptrVideoDataOut->Alloc();
    logIf(LOG_DEBUG, "decode", [this](std::ostream& line) {
        line << "PICTURE SIZE(" << m_decodedWidth << "x" << m_decodedHeight << ")";
    });

    vm_tick ticks = 0;
    const UMC::Status ret = timedGetFrame(ticks);
    logIf(LOG_DEBUG, "decode", [](std::ostream& line) { line << "State = DECODER_STATE_RUNNING"; });
    // RUNNING is set even when the first GetFrame fails, so the next unit goes to runUnit instead
    // of reloading. Only a successful frame is counted.
    m_decoderState = DECODER_STATE_RUNNING;
    if (ret != UMC::UMC_OK)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    logIf(LOG_DEBUG, "decode", [this](std::ostream& line) {
        line << "FRAME(" << m_framesProcessed << "), DECODED SIZE(" << m_ptrVideoDataOut->GetDataSize() << ")";
    });
    ++m_framesProcessed;
    return UMC::UMC_OK;
}

UMC::Status IppVideoDecoderMPEGBase::runUnit(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                             Ipp8u in_startCode)
{
    UMC::MediaData& in = *m_ptrMediaDataIn;
    // The whole buffer counts as room here, because Reset empties it and the copy goes to the
    // buffer's start.
    const size_t capacity = in.GetBufferSize();
    in.Reset();
    if (in_byteDataSrcSize > capacity) {
        logIf(LOG_WARN, "decode",
              [](std::ostream& line) { line << "NAL input data overflow: UMC_ERR_INVALID_STREAM"; });
        // After an overflow, the decoder waits for the next sync unit and reloads from it.
        return backToIdle(UMC::UMC_ERR_INVALID_STREAM);
    }
    std::memcpy(in.GetBufferPointer(), in_byteDataSrc, in_byteDataSrcSize);
    in.SetDataSize(in_byteDataSrcSize);

    std::ostringstream label;
    // The label text is built only when debug logging is on, but the frame type is set either way.
    in.SetFrameType(labelUnit(in_byteDataSrc, in_byteDataSrcSize, enabled(LOG_DEBUG) ? &label : nullptr));
    logIf(LOG_DEBUG, "decode", [&](std::ostream& line) {
        line << "DECODING " << m_variant.codecName << "(" << static_cast<int>(in_startCode) << "), " << label.str()
             << "SIZE(" << in.GetDataSize() << ")";
    });

    vm_tick lastDecodeTime = 0;
    if (timedGetFrame(lastDecodeTime) != UMC::UMC_OK)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    logIf(LOG_DEBUG, "decode", [&](std::ostream& line) {
        line << "FRAME(" << m_framesProcessed << "), DECODED SIZE(" << m_ptrVideoDataOut->GetDataSize() << "), TIME("
             << lastDecodeTime * 1000000 / vm_time_get_frequency() << ")";
    });
    ++m_framesProcessed;
    // logPerformance runs after a successful frame whenever the count is 100 or more.
    if (m_framesProcessed >= 100)
        logPerformance();
    return UMC::UMC_OK;
}

Ipp8u* IppVideoDecoderMPEGBase::getDecodeMemory()
{
    try {
        // No output picture is handed out before RUNNING. After a failed GetFrame while RUNNING,
        // the buffer pointer is still returned.
        if (m_decoderState != DECODER_STATE_RUNNING || !m_ptrVideoDataOut)
            return nullptr;
        return m_ptrVideoDataOut->GetBufferPointer();
    } catch (...) {
        logIf(LOG_ERROR, "getDecodeMemory", [](std::ostream& line) { line << "EXCEPTION CAUGHT!"; });
        return nullptr;
    }
}

Ipp32u IppVideoDecoderMPEGBase::getDecodeMemorySize()
{
    try {
        // Returns zero outside RUNNING, matching getDecodeMemory.
        if (m_decoderState != DECODER_STATE_RUNNING || !m_ptrVideoDataOut)
            return 0;
        return static_cast<Ipp32u>(m_ptrVideoDataOut->GetDataSize());
    } catch (...) {
        logIf(LOG_ERROR, "getDecodeMemorySize", [](std::ostream& line) { line << "EXCEPTION CAUGHT!"; });
        return 0;
    }
}

void IppVideoDecoderMPEGBase::flushLastDecodeMemory() {}

} // namespace Vantrel
