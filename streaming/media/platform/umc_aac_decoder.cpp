/*
 * Decodes AAC with the shared libavcodec audio core, which is opened on the first GetFrame once
 * the leading bytes show ADIF or ADTS. Init only checks parameters and resets state.
 * OpenFromFirstFrame picks the format, and TakeAdtsFrame cuts one ADTS frame and reads its channel
 * count. GetFrame then checks out's room, decodes, consumes the bytes and writes PCM in the
 * frame's own layout.
 */
#include "umc_aac_decoder.h"

#include "umc_aac_adif.h"
#include "umc_audio_av_core.h"

namespace UMC {

namespace {

const size_t ADTS_HEADER_BYTES = 7;
// Channels of each ADTS channel_configuration; 0: given by a program config element.
const Ipp32u ADTS_CHANNELS[8] = {0, 1, 2, 3, 4, 5, 6, 8};

// Checks the 12 sync bits and the two layer bits of an ADTS header, which must be zero.
bool IsAdtsSync(const Ipp8u* p, size_t size) { return size >= 2 && p[0] == 0xFF && (p[1] & 0xF6) == 0xF0; }

} // namespace

AACDecoderInt::AACDecoderInt() : m_core(new AudioAvCore) {}

AACDecoderInt::~AACDecoderInt() {}

Status AACDecoderInt::Init(AudioCodecParams* params)
{
    AACDecoderParams* aacParams = dynamic_cast<AACDecoderParams*>(params);
    if (aacParams == nullptr)
        return UMC_ERR_NULL_PTR;
    if (aacParams->m_pData != nullptr || aacParams->m_info_in.stream_type != UNDEF_AUDIO ||
        aacParams->flag_SBR_support_lev != SBR_ENABLE)
        return UMC_ERR_UNSUPPORTED;
    m_core->SetMessages(params->messages);
    // Close resets the format to unknown, so the stream is identified again from the next
    // GetFrame.
    Close();
    m_initialized = true;
    return UMC_OK;
}

Status AACDecoderInt::Close()
{
    m_core->Close();
    m_initialized = false;
    m_format = FORMAT_UNKNOWN;
    m_channels = 0;
    // Until a frame is decoded, the room check assumes 1024 samples, a plain AAC frame.
    m_samplesPerFrame = 1024;
    return UMC_OK;
}

Status AACDecoderInt::OpenFromFirstFrame(MediaData* in)
{
    const Ipp8u* data = in->GetDataPointer();
    const size_t size = in->GetDataSize();
    if (IsAdif(data, size)) {
        AdifConfig config;
        if (!ParseAdifHeader(data, size, config))
            return UMC_ERR_INVALID_STREAM;
        const Status opened =
            m_core->Open(AV_CODEC_ID_AAC, config.audioSpecificConfig.data(), config.audioSpecificConfig.size());
        if (opened != UMC_OK)
            return opened;
        // The header is consumed here, so the same GetFrame goes on to decode the raw data block
        // behind it.
        in->MoveDataPointer(static_cast<Ipp32s>(config.headerBytes));
        m_channels = config.channels;
        m_format = FORMAT_ADIF;
        return UMC_OK;
    }
    // Input that is not ADIF and does not start with an ADTS sync word returns without consuming
    // anything.
    if (!IsAdtsSync(data, size))
        return UMC_ERR_NOT_ENOUGH_DATA;
    // libavcodec reads every ADTS header itself.
    const Status opened = m_core->Open(AV_CODEC_ID_AAC, nullptr, 0);
    if (opened == UMC_OK)
        m_format = FORMAT_ADTS;
    return opened;
}

Status AACDecoderInt::TakeAdtsFrame(MediaData* in, size_t& length)
{
    const Ipp8u* p = in->GetDataPointer();
    const size_t size = in->GetDataSize();
    if (!IsAdtsSync(p, size))
        return UMC_ERR_NOT_ENOUGH_DATA;
    // IsAdtsSync needs only two bytes, but the length and channel fields lie within the first
    // seven.
    if (size < ADTS_HEADER_BYTES)
        return UMC_ERR_NOT_ENOUGH_DATA;
    // This is the 13-bit frame length, header included: p[3]=0x00, p[4]=0x2E and p[5]=0xE0 give 0
    // + 368 + 7 = 375 bytes.
    const size_t frameLength = (static_cast<size_t>(p[3] & 0x03) << 11) | (static_cast<size_t>(p[4]) << 3) | (p[5] >> 5);
    if (frameLength < ADTS_HEADER_BYTES)
        return UMC_ERR_INVALID_STREAM;
    // This is the 3-bit channel configuration, taken from the last bit of p[2] and the top two of
    // p[3]. Index 0 leaves m_channels at 0, so GetFrame skips its room check.
    m_channels = ADTS_CHANNELS[((p[2] & 0x01) << 2) | (p[3] >> 6)];
    length = frameLength < size ? frameLength : size;
    return UMC_OK;
}

Status AACDecoderInt::GetFrame(MediaData* in, MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_initialized)
        return UMC_ERR_NOT_INITIALIZED;
    if (in->GetDataSize() == 0)
        return UMC_ERR_NOT_ENOUGH_DATA;
    if (m_format == FORMAT_UNKNOWN) {
        const Status opened = OpenFromFirstFrame(in);
        if (opened != UMC_OK)
            return opened;
    }
    size_t length = in->GetDataSize();
    if (m_format == FORMAT_ADTS) {
        const Status taken = TakeAdtsFrame(in, length);
        if (taken != UMC_OK)
            return taken;
    }
    // Known shape: refuse before decoding; otherwise Write refuses after it.
    if (m_channels > 0 && static_cast<size_t>(m_samplesPerFrame) * m_channels * sizeof(Ipp16s) > AudioAvCore::Room(out))
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    const Status decoded = m_core->Decode(in->GetDataPointer(), length);
    // The bytes are consumed even when decoding fails, so the next call starts behind this frame
    // instead of retrying it.
    in->MoveDataPointer(static_cast<Ipp32s>(length));
    if (decoded != UMC_OK)
        return decoded;
    // With SBR this gives 2048, so the next room check asks for 2048 × 2 channels × 2 bytes = 8192
    // bytes.
    m_samplesPerFrame = m_core->Samples();
    return m_core->Write(out, 0);
}

} // namespace UMC
