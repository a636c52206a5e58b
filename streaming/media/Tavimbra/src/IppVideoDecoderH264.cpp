/*
 * Decodes an H.264 byte stream that arrives in chunks of any size into pictures the caller reads
 * one at a time. frameUnits cuts each chunk at 4-byte start codes, carrying an unfinished unit
 * across calls in m_splitBuffer, and passes every complete unit through a UnitSink to decodeH264.
 * decodeH264 moves through four states: idle until a sequence parameter set arrives, sync while
 * the NAL parser collects the parameter sets, loading while the platform decoder and the first
 * picture are set up, and running while units are fed in and finished pictures are pulled out.
 * Decoded pictures queue in m_deqVideoDataOutUsed, and getDecodeMemory reads the oldest one.
 * flushLastDecodeMemory must return each picture to m_deqVideoDataOutFree, as at most four are
 * allocated. reset, called on every fatal condition, drops all pictures and buffered data and
 * sends the state back to idle.
 */
#include "IppVideoDecoderH264.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "umc_h264_au_stream.h"
#include "umc_h264_video_decoder.h"
#include "umc_media_data.h"
#include "umc_video_data.h"
#include "umc_video_decoder.h"
#include "umc_video_processing.h"
#include "vm_core.h"

namespace Vantrel {

namespace {

// Sentinel for "no start code". The search bounds keep every real position below it.
const Ipp32u END_OF_BUFFER = 0xFFFFFFFF;
// Cap on the pictures allocated between resets, counting the one made while loading; the free and
// used queues together never hold more.
const Ipp32u OUTPUT_ALLOCATION_LIMIT = 4;
const Ipp32u START_CODE_SIZE = 4;
const Ipp32u NAL_UT_SPS = 7;
// A start code plus the NAL header byte, whose low five bits give the unit type.
const Ipp32u SMALLEST_UNIT = 5;
const Ipp32u PERFORMANCE_WINDOW = 100;
const Ipp32u TWO_THREADS_FROM_WIDTH = 960;
const Ipp32u FLAG_REORDER = 4;

// One line "IppVideoDecoderH264::<method>[<id>] -> <parts>", built only when its level is on.
template <typename... Parts>
void logLine(const JNILogger::ptr& in_logger, LOG_LEVEL in_level, const char* in_method, int in_id,
             const Parts&... in_parts) noexcept
{
    // Streams every part in order through one fold expression; nothing is formatted when the level
    // is off, as logDecoderLine checks that first.
    logDecoderLine(in_logger, in_level, "IppVideoDecoderH264", in_method, in_id,
                   [&](std::ostream& line) { (line << ... << in_parts); });
}

// The picture size a sequence set announces, in the crop units of 4:2:0 video.
inline void setEncodedSize(UMC::H264SequenceSetParse& in_h264SeqSet, Ipp32u& out_encodedWidth,
                           Ipp32u& out_encodedHeight)
{
    // Example: 120 macroblocks wide, 68 map units high, frame_mbs_only_flag 1 and a bottom crop of
    // 4 give 1920 × (1088 − 8), that is 1920 × 1080. With frame_mbs_only_flag 0, the height and
    // the vertical crop both double.
    out_encodedWidth = (in_h264SeqSet.pic_width_in_mbs_minus1 + 1) * 16 -
                       2 * (in_h264SeqSet.frame_crop_left_offset + in_h264SeqSet.frame_crop_right_offset);
    out_encodedHeight = (2 - in_h264SeqSet.frame_mbs_only_flag) * (in_h264SeqSet.pic_height_in_map_units_minus1 + 1) * 16 -
                        2 * (in_h264SeqSet.frame_crop_top_offset + in_h264SeqSet.frame_crop_bottom_offset) *
                            (2 - in_h264SeqSet.frame_mbs_only_flag);
}

// A unit decoder's result folded into the call's: false when the call must stop with it.
bool fold(UMC::Status in_unitResult, UMC::Status& io_result)
{
    // A call reports UMC_OK once any unit left a picture ready, and UMC_ERR_NOT_ENOUGH_DATA if
    // none did. Any other status replaces the call's result and stops it at that unit.
    if (in_unitResult == UMC::UMC_OK)
        io_result = UMC::UMC_OK;
    else if (in_unitResult != UMC::UMC_ERR_NOT_ENOUGH_DATA)
        io_result = in_unitResult;
    return in_unitResult == UMC::UMC_OK || in_unitResult == UMC::UMC_ERR_NOT_ENOUGH_DATA;
}

} // namespace

const unsigned char IppVideoDecoderH264::pucCodecGuid[37] = "49AD5275-DA0E-4684-8D8D-81EBE75BABFF";

IppCodec::ptr IppVideoDecoderH264::create()
{
    return IppCodec::ptr(new IppVideoDecoderH264());
}

IppVideoDecoderH264::IppVideoDecoderH264() : m_decoderState(DECODER_STATE_IDLE), m_outputAllocationCount(0) {}

// Creates every object the decoder uses, sharing the codec's message store with the parameters and
// post-processing. A throw is only logged, and frameUnits then refuses to run with a missing
// object. NAL_BUFFER_SIZE bounds the pending unit, the parser and the input buffer alike.
void IppVideoDecoderH264::init(JNILogger::ptr in_logger, int inm_instanceID)
{
    try {
        IppVideoDecoder::init(in_logger, inm_instanceID);
        m_ptrVideoDecoder.reset(new UMC::H264VideoDecoder());
        m_ptrVideoDecoderParams.reset(new UMC::VideoDecoderParams());
        m_ptrVideoDecoderParams->messages = m_platformMessages;
        m_ptrVideoProcessing.reset(new UMC::VideoProcessing());
        m_ptrVideoProcessing->SetMessages(m_platformMessages);
        m_ptrMediaDataIn.reset(new UMC::MediaData(0));
        m_splitBuffer = MemoryContainer::create(NAL_BUFFER_SIZE);
        m_ptrNALParser.reset(new UMC::H264_AU_Stream());
        m_ptrNALParser->Init(NAL_BUFFER_SIZE);
        if (m_ptrMediaDataIn->Alloc(NAL_BUFFER_SIZE) != UMC::UMC_OK)
            logLine(m_jniLogger, LOG_ERROR, "init", m_instanceID, "Failed media data allocation");
        logLine(m_jniLogger, LOG_DEBUG, "init", m_instanceID, "Codec ready");
    } catch (...) {
        logLine(m_jniLogger, LOG_ERROR, "init", m_instanceID, "EXCEPTION CAUGHT!");
    }
}

IppVideoDecoderH264::~IppVideoDecoderH264()
{
    try {
        logLine(m_jniLogger, LOG_DEBUG, "~IppVideoDecoderH264", m_instanceID, "CLEANING DECODER...");
        // Close runs while every member still exists; the members release their objects only after
        // the destructor body.
        if (m_ptrVideoDecoder)
            m_ptrVideoDecoder->Close();
        logLine(m_jniLogger, LOG_DEBUG, "~IppVideoDecoderH264", m_instanceID, "CLEANING DECODER DONE!");
    } catch (...) {
    }
    // Members go in the reverse of their declaration order, the platform decoder last.
}

// The caller guarantees four readable bytes; this tests for 00 00 00 01 at the very beginning.
bool IppVideoDecoderH264::isDataAligned(const Ipp8u* in_byteDataSrc) const
{
    return in_byteDataSrc[0] == 0x00 && in_byteDataSrc[1] == 0x00 && in_byteDataSrc[2] == 0x00 &&
           in_byteDataSrc[3] == 0x01;
}

// A start code only counts when at least one byte follows it. With in_maxPos 10, a code at 6 is
// not found, because k stops at 5. The 64-bit sum keeps a position near 2^32 from wrapping.
Ipp32u IppVideoDecoderH264::getNextStartCodePos(const Ipp8u* in_byteDataSrc, Ipp32u in_position,
                                                Ipp32u in_maxPos) const
{
    if (Ipp64u(in_position) + START_CODE_SIZE >= in_maxPos)
        return END_OF_BUFFER;
    for (Ipp32u k = in_position; k + 4 < in_maxPos; ++k) {
        if (in_byteDataSrc[k] == 0x00 && in_byteDataSrc[k + 1] == 0x00 && in_byteDataSrc[k + 2] == 0x00 &&
            in_byteDataSrc[k + 3] == 0x01)
            return k;
    }
    return END_OF_BUFFER;
}

UMC::Status IppVideoDecoderH264::decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                        UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                        Ipp32u in_targetHeight)
{
    // Binds the output format and target size, so frameUnits can split units without knowing what
    // decoding needs.
    struct H264Sink : UnitSink {
        H264Sink(IppVideoDecoderH264& in_decoder, UMC::ColorFormat in_format, Ipp32u in_width, Ipp32u in_height)
            : decoder(in_decoder), format(in_format), width(in_width), height(in_height)
        {
        }
        UMC::Status operator()(Ipp8u* in_unit, Ipp32u in_size) override
        {
            return decoder.decodeH264(in_unit, in_size, format, width, height);
        }
        IppVideoDecoderH264& decoder;
        UMC::ColorFormat format;
        Ipp32u width, height;
    } sink(*this, in_colorFormat, in_targetWidth, in_targetHeight);
    return frameUnits(in_byteDataSrc, in_byteDataSrcSize, sink);
}

// Example with nothing pending: a 23-byte chunk holding a 14-byte unit and then a 9-byte unit,
// each opening with 00 00 00 01, sends the first unit to the sink. The second is kept in
// m_splitBuffer, because only a later start code shows where it ends.
UMC::Status IppVideoDecoderH264::frameUnits(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UnitSink& io_sink)
{
    UMC::Status result = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    // A decoder whose init stopped early has nothing to decode with.
    if (!m_splitBuffer || !m_ptrNALParser || !m_ptrVideoDecoder || !m_ptrVideoDecoderParams ||
        !m_ptrVideoProcessing || !m_ptrMediaDataIn)
        return UMC::UMC_ERR_NOT_INITIALIZED;
    if (in_byteDataSrc == nullptr || in_byteDataSrcSize == 0)
        return result;
    try {
        Ipp32u offset = 0;
        // A chunk that opens with a start code ends the pending unit exactly, so that unit is
        // decoded whole.
        if (in_byteDataSrcSize >= START_CODE_SIZE && isDataAligned(in_byteDataSrc)) {
            const Ipp32u pendingSize = static_cast<Ipp32u>(m_splitBuffer->size());
            if (pendingSize > 0 && !fold(decodePending(io_sink, pendingSize), result))
                return result;
        } else {
            // With nothing pending, the chunk's leading bytes are taken as the start of a unit,
            // and the search for its end begins four bytes in.
            Ipp32u searchFrom = START_CODE_SIZE;
            if (m_splitBuffer->size() > 0) {
                // The pending unit goes on in this input; a start code may straddle the two.
                searchFrom = resolveSplitStartCode(in_byteDataSrc, in_byteDataSrcSize, io_sink, result);
                if (searchFrom == END_OF_BUFFER)
                    return result;
            }
            offset = getNextStartCodePos(in_byteDataSrc, searchFrom, in_byteDataSrcSize);
            if (offset == END_OF_BUFFER) {
                // No end found: the whole chunk joins the pending unit. write throws once the unit
                // outgrows the buffer, and the catch below then drops the unit.
                m_splitBuffer->write(in_byteDataSrc, in_byteDataSrcSize);
                return result;
            }
            m_splitBuffer->write(in_byteDataSrc, offset);
            if (!fold(decodePending(io_sink, static_cast<Ipp32u>(m_splitBuffer->size())), result))
                return result;
        }
        // Each unit ends where the next start code begins. The search starts past the current
        // start code so it cannot find itself.
        for (Ipp32u next = getNextStartCodePos(in_byteDataSrc, offset + START_CODE_SIZE, in_byteDataSrcSize);
             next != END_OF_BUFFER;
             next = getNextStartCodePos(in_byteDataSrc, offset + START_CODE_SIZE, in_byteDataSrcSize)) {
            if (!fold(io_sink(in_byteDataSrc + offset, next - offset), result))
                return result;
            offset = next;
        }
        // The last unit stays pending, since its end is only known once a later start code
        // arrives.
        m_splitBuffer->write(in_byteDataSrc + offset, in_byteDataSrcSize - offset);
    } catch (const std::runtime_error& e) {
        m_splitBuffer->reset();
        logLine(m_jniLogger, LOG_ERROR, "decode", m_instanceID, "RUN TIME ERROR: ", e.what());
    } catch (...) {
        m_splitBuffer->reset();
        logLine(m_jniLogger, LOG_ERROR, "decode", m_instanceID, "EXCEPTION CAUGHT!");
    }
    return result;
}

// Looks for a start code that begins in the pending unit's last bytes and ends in the new chunk,
// reading both as one sequence. On a hit, the pending bytes before the code are decoded and the
// code's held bytes become the new pending unit. The return value is the chunk position just past
// that start code. Example: 20 pending bytes ending 00 00 and a chunk opening 00 01 65 give a hit
// at 18, decode 18 bytes, keep 2 and return 2. END_OF_BUFFER tells the caller to stop with
// io_result.
Ipp32u IppVideoDecoderH264::resolveSplitStartCode(const Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                                  UnitSink& io_sink, UMC::Status& io_result)
{
    // The last four positions of the pending unit were not searched: no byte followed them yet.
    const Ipp64u pendingSize = m_splitBuffer->size();
    const Ipp64u total = pendingSize + in_byteDataSrcSize;
    const Ipp8u* pending = m_splitBuffer->data();
    auto byteAt = [&](Ipp64u in_pos) { return in_pos < pendingSize ? pending[in_pos] : in_byteDataSrc[in_pos - pendingSize]; };
    // Short pending units are scanned from position 4, so their own start code at 0 is never taken
    // for a new one.
    const Ipp64u first = pendingSize > START_CODE_SIZE * 2 ? pendingSize - START_CODE_SIZE : START_CODE_SIZE;
    for (Ipp64u k = first; k < pendingSize && k + START_CODE_SIZE < total; ++k) {
        if (byteAt(k) != 0x00 || byteAt(k + 1) != 0x00 || byteAt(k + 2) != 0x00 || byteAt(k + 3) != 0x01)
            continue;
        // The pending unit ends at k; the next one starts with the start code bytes held there.
        Ipp8u startCode[START_CODE_SIZE];
        // held is 1 to 4, the start code bytes still in the pending buffer. They are copied out
        // before decodePending empties the buffer they are written back into.
        const size_t held = static_cast<size_t>(pendingSize - k);
        std::memcpy(startCode, pending + k, held);
        const bool goOn = fold(decodePending(io_sink, static_cast<Ipp32u>(k)), io_result);
        if (!goOn)
            return END_OF_BUFFER;
        m_splitBuffer->write(startCode, held);
        return static_cast<Ipp32u>(START_CODE_SIZE - held);
    }
    // Further start codes must begin behind the pending unit's own.
    return pendingSize >= START_CODE_SIZE ? 0 : static_cast<Ipp32u>(START_CODE_SIZE - pendingSize);
}

// The pending buffer is empty on return whatever the sink does, so a failing or throwing unit is
// never decoded twice or merged into the next.
UMC::Status IppVideoDecoderH264::decodePending(UnitSink& io_sink, Ipp32u in_size)
{
    // Emptied before the result counts, also when the unit decoder throws.
    struct EmptyAfter {
        MemoryContainer& buffer;
        ~EmptyAfter() { buffer.reset(); }
    } emptyAfter{*m_splitBuffer};
    return io_sink(m_splitBuffer->data(), in_size);
}

// Runs one complete unit, start code included, through the state machine. One call can pass from
// sync through loading, so the unit that completes the parameter sets also starts the decoder.
UMC::Status IppVideoDecoderH264::decodeH264(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize,
                                            UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                            Ipp32u in_targetHeight)
{
    if (in_byteDataSrcSize < SMALLEST_UNIT) {
        logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "Entering with size = ", in_byteDataSrcSize,
                ", SKIPPED TOO SMALL");
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    }
    // nal_unit_type, the low five bits of the byte after the start code; 7 marks a sequence
    // parameter set.
    const Ipp32u nalStartCode = in_byteDataSrc[4] & 0x1F;
    logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "Entering with size = ", in_byteDataSrcSize, ", NAL = ",
            nalStartCode);

    if (m_decoderState == DECODER_STATE_IDLE) {
        // Units before the first sequence parameter set are ignored.
        if (nalStartCode != NAL_UT_SPS)
            return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "State = DECODER_STATE_SYNC");
        m_decoderState = DECODER_STATE_SYNC;
    }
    if (m_decoderState == DECODER_STATE_SYNC) {
        const UMC::Status status = syncStep(in_byteDataSrc, in_byteDataSrcSize);
        if (status != UMC::UMC_OK)
            return status;
    }
    if (m_decoderState == DECODER_STATE_LOADING)
        return loadingStep(in_colorFormat, in_targetWidth, in_targetHeight);
    return runningStep(in_byteDataSrc, in_byteDataSrcSize, nalStartCode, in_colorFormat);
}

// Passes the unit to the NAL parser without its 4-byte start code.
UMC::Status IppVideoDecoderH264::putUnit(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    UMC::MediaData dataNALU(0);
    dataNALU.SetBufferPointer(in_byteDataSrc + START_CODE_SIZE, in_byteDataSrcSize - START_CODE_SIZE);
    dataNALU.SetDataSize(in_byteDataSrcSize - START_CODE_SIZE);
    const UMC::Status status = m_ptrNALParser->PutData(&dataNALU);
    // Only past a size that no legal picture reaches: its access unit goes on without the unit.
    if (status == UMC::UMC_ERR_NOT_ENOUGH_BUFFER)
        logLine(m_jniLogger, LOG_WARN, "decode", m_instanceID, "Access unit too large, unit of size = ",
                in_byteDataSrcSize, " DROPPED");
    return status;
}

// Returns UMC_ERR_NOT_ENOUGH_DATA and stays in sync until the parser yields both parameter sets.
// It then moves to loading and hands the parser's output to m_ptrMediaDataIn through
// LockOutputData.
UMC::Status IppVideoDecoderH264::syncStep(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize)
{
    if (putUnit(in_byteDataSrc, in_byteDataSrcSize) != UMC::UMC_OK)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    UMC::H264SequenceSetParse seqSet;
    UMC::H264PictureSetParse picSet;
    if (m_ptrNALParser->GetDecodedSets(&seqSet, &picSet) != UMC::UMC_OK)
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "State = DECODER_STATE_LOADING");
    m_decoderState = DECODER_STATE_LOADING;
    m_ptrNALParser->LockOutputData(m_ptrMediaDataIn.get());
    return UMC::UMC_OK;
}

// Every failure while loading ends in a reset, so the decoder waits for the next sequence
// parameter set and tries again.
UMC::Status IppVideoDecoderH264::failInit()
{
    logLine(m_jniLogger, LOG_ERROR, "decode", m_instanceID, "Failed init decoder");
    reset();
    return UMC::UMC_ERR_NOT_INITIALIZED;
}

UMC::Status IppVideoDecoderH264::loadingStep(UMC::ColorFormat in_colorFormat, Ipp32u in_targetWidth,
                                             Ipp32u in_targetHeight)
{
    UMC::H264SequenceSetParse seqSet;
    UMC::H264PictureSetParse picSet;
    if (m_ptrNALParser->GetDecodedSets(&seqSet, &picSet) != UMC::UMC_OK)
        return failInit();
    // Taken from the sequence set only to choose the thread count; the platform's clip size
    // replaces it below.
    setEncodedSize(seqSet, m_encodedWidth, m_encodedHeight);

    UMC::VideoDecoderParams& params = *m_ptrVideoDecoderParams;
    params.pPostProcessing = m_ptrVideoProcessing.get();
    params.info.stream_type = UMC::H264_VIDEO;
    params.lFlags = FLAG_REORDER;
    params.m_pData = m_ptrMediaDataIn.get();
    // Two threads from a width of 960; for example, 1280×720 gets two and 640×480 gets one.
    params.numThreads = m_encodedWidth >= TWO_THREADS_FROM_WIDTH ? 2 : 1;
    if (m_ptrVideoDecoder->Init(&params) != UMC::UMC_OK)
        return failInit();
    UMC::H264VideoDecoderParams info;
    if (m_ptrVideoDecoder->GetInfo(&info) != UMC::UMC_OK)
        return failInit();

    UMC::VideoProcessingParams processing;
    // Interlaced content is blended by post-processing, and progressive content is not
    // deinterlaced.
    const bool progressive = info.info.interlace_type == UMC::PROGRESSIVE;
    processing.m_DeinterlacingMethod = progressive ? UMC::NO_DEINTERLACING : UMC::DEINTERLACING_BLEND;
    processing.InterpolationMethod = progressive ? 1 : 2;
    m_ptrVideoProcessing->SetParams(&processing);

    m_encodedWidth = static_cast<Ipp32u>(info.info.clip_info.width);
    m_encodedHeight = static_cast<Ipp32u>(info.info.clip_info.height);
    m_encodedPolarity = static_cast<Ipp32u>(info.info.interlace_type);
    // The decoded picture size follows the target size and aspect ratio; a zero target width or
    // height keeps the encoded size.
    setDecodingSize(in_targetWidth, in_targetHeight, m_encodedWidth, m_encodedHeight,
                    static_cast<Ipp32u>(info.info.aspect_ratio_width), static_cast<Ipp32u>(info.info.aspect_ratio_height));

    // A picture that cannot be allocated (an absurd target size) would never receive a frame.
    PTR_UMC_VIDEO_DATA picture = makePicture(in_colorFormat);
    if (!picture)
        return failInit();
    // The first picture counts toward OUTPUT_ALLOCATION_LIMIT.
    ++m_outputAllocationCount;
    logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "PICTURE SIZE(", m_decodedWidth, "x", m_decodedHeight, ")");

    const UMC::Status status = timedGetFrame(picture.get());
    logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "State = DECODER_STATE_RUNNING");
    // Running from here even when this first GetFrame gives no picture; the picture then waits in
    // the free queue for a later unit.
    m_decoderState = DECODER_STATE_RUNNING;
    if (status != UMC::UMC_OK) {
        m_deqVideoDataOutFree.push_back(picture);
        return UMC::UMC_ERR_NOT_ENOUGH_DATA;
    }
    logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "FRAME(", m_framesProcessed, "), DECODED SIZE(",
            picture->GetDataSize(), ")");
    ++m_framesProcessed;
    m_deqVideoDataOutUsed.push_back(picture);
    return UMC::UMC_OK;
}

// Feeds one unit to the parser, then pulls every picture the platform decoder can finish, reusing
// free pictures before allocating new ones. Returns UMC_OK while any picture waits in the used
// queue, so a picture not yet flushed keeps later calls reporting UMC_OK.
UMC::Status IppVideoDecoderH264::runningStep(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, Ipp32u in_nalType,
                                             UMC::ColorFormat in_colorFormat)
{
    UMC::Status result = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    if (putUnit(in_byteDataSrc, in_byteDataSrcSize) == UMC::UMC_OK) {
        // A new sequence set with a different size ends the stream. After the reset, the next
        // sequence set starts it over at the new size.
        if (in_nalType == NAL_UT_SPS) {
            UMC::H264SequenceSetParse seqSet;
            UMC::H264PictureSetParse picSet;
            if (m_ptrNALParser->GetDecodedSets(&seqSet, &picSet) == UMC::UMC_OK) {
                Ipp32u width = 0, height = 0;
                setEncodedSize(seqSet, width, height);
                if (width != m_encodedWidth || height != m_encodedHeight) {
                    logLine(m_jniLogger, LOG_WARN, "decode", m_instanceID, "Format change detected, OLD ",
                            m_encodedWidth, "x", m_encodedHeight, ", NEW ", width, "x", height,
                            ": UMC_ERR_INVALID_STREAM");
                    reset();
                    return UMC::UMC_ERR_INVALID_STREAM;
                }
            }
        }
        m_ptrNALParser->LockOutputData(m_ptrMediaDataIn.get());
        logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "DECODING NAL(", in_nalType, "), SIZE(",
                m_ptrMediaDataIn->GetDataSize(), ")");
        // Each successful GetFrame moves the free queue's front to the used queue and tries again,
        // so one unit can yield several pictures. Any status other than UMC_ERR_INVALID_STREAM
        // just ends the loop.
        for (;;) {
            PTR_UMC_VIDEO_DATA picture;
            if (!m_deqVideoDataOutFree.empty()) {
                picture = m_deqVideoDataOutFree.front();
            } else if (m_outputAllocationCount < OUTPUT_ALLOCATION_LIMIT) {
                picture = makePicture(in_colorFormat);
                if (picture) {
                    m_deqVideoDataOutFree.push_back(picture);
                    ++m_outputAllocationCount;
                }
            }
            // No free picture left, or none could be allocated.
            if (!picture) {
                logLine(m_jniLogger, LOG_ERROR, "decode", m_instanceID,
                        "Output memory allocation overflow : UMC_ERR_INVALID_STREAM");
                reset();
                return UMC::UMC_ERR_INVALID_STREAM;
            }
            const UMC::Status status = timedGetFrame(picture.get());
            if (status == UMC::UMC_OK) {
                logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "One ready decoded picture");
                m_deqVideoDataOutFree.pop_front();
                m_deqVideoDataOutUsed.push_back(picture);
                continue;
            }
            if (status == UMC::UMC_ERR_INVALID_STREAM) {
                logLine(m_jniLogger, LOG_ERROR, "decode", m_instanceID,
                        "Decoder has reached an invalid decode state : UMC_ERR_INVALID_STREAM");
                reset();
                return UMC::UMC_ERR_INVALID_STREAM;
            }
            break;
        }
    }
    // m_framesProcessed counts calls that end with a picture ready, not the pictures decoded.
    if (!m_deqVideoDataOutUsed.empty()) {
        logLine(m_jniLogger, LOG_DEBUG, "decode", m_instanceID, "FRAME(", m_framesProcessed, "), DECODED SIZE(",
                m_deqVideoDataOutUsed.front()->GetDataSize(), "), USED SIZE = ", m_deqVideoDataOutUsed.size());
        result = UMC::UMC_OK;
        ++m_framesProcessed;
        if (m_framesProcessed >= PERFORMANCE_WINDOW)
            logPerformance();
    }
    return result;
}

// Sized by m_decodedWidth and m_decodedHeight from setDecodingSize, with 8 bits per sample and
// alignment 1; an empty pointer on any failure.
PTR_UMC_VIDEO_DATA IppVideoDecoderH264::makePicture(UMC::ColorFormat in_colorFormat)
{
    PTR_UMC_VIDEO_DATA picture(new UMC::VideoData());
    picture->SetAlignment(1);
    if (picture->Init(static_cast<Ipp32s>(m_decodedWidth), static_cast<Ipp32s>(m_decodedHeight), in_colorFormat, 8) !=
            UMC::UMC_OK ||
        picture->Alloc() != UMC::UMC_OK)
        return PTR_UMC_VIDEO_DATA();
    return picture;
}

// Ticks add to m_decodeTime whatever the status, so failed calls weigh on the average.
UMC::Status IppVideoDecoderH264::timedGetFrame(UMC::VideoData* io_picture)
{
    const vm_tick start = vm_time_get_tick();
    const UMC::Status status = m_ptrVideoDecoder->GetFrame(m_ptrMediaDataIn.get(), io_picture);
    m_decodeTime += vm_time_get_tick() - start;
    return status;
}

// Drops the pending unit, the input data and every picture, and replaces the NAL parser with a
// fresh one, so decoding restarts at the next sequence parameter set. The platform decoder object
// is kept and initialised again in loadingStep.
void IppVideoDecoderH264::reset()
{
    m_splitBuffer->reset();
    m_ptrMediaDataIn->Reset();
    m_decoderState = DECODER_STATE_IDLE;
    m_deqVideoDataOutUsed.clear();
    m_deqVideoDataOutFree.clear();
    m_outputAllocationCount = 0;
    m_ptrNALParser.reset(new UMC::H264_AU_Stream());
    m_ptrNALParser->Init(NAL_BUFFER_SIZE);
}

// The oldest decoded picture, which stays the answer until flushLastDecodeMemory releases it.
Ipp8u* IppVideoDecoderH264::getDecodeMemory()
{
    try {
        if (!m_deqVideoDataOutUsed.empty())
            return m_deqVideoDataOutUsed.front()->GetBufferPointer();
    } catch (...) {
        logLine(m_jniLogger, LOG_ERROR, "getDecodeMemory", m_instanceID, "EXCEPTION CAUGHT!");
    }
    return nullptr;
}

Ipp32u IppVideoDecoderH264::getDecodeMemorySize()
{
    try {
        if (!m_deqVideoDataOutUsed.empty())
            return static_cast<Ipp32u>(m_deqVideoDataOutUsed.front()->GetDataSize());
    } catch (...) {
        logLine(m_jniLogger, LOG_ERROR, "getDecodeMemorySize", m_instanceID, "EXCEPTION CAUGHT!");
    }
    return 0;
}

// Moves the picture getDecodeMemory returned back to the free queue for reuse. Without this call
// the used queue grows until runningStep runs out of pictures and resets.
void IppVideoDecoderH264::flushLastDecodeMemory()
{
    try {
        if (m_deqVideoDataOutUsed.empty())
            return;
        m_deqVideoDataOutFree.push_back(m_deqVideoDataOutUsed.front());
        m_deqVideoDataOutUsed.pop_front();
    } catch (...) {
        logLine(m_jniLogger, LOG_ERROR, "flushLastDecodeMemory", m_instanceID, "EXCEPTION CAUGHT!");
    }
}

} // namespace Vantrel
