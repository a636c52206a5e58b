/*
 * Decodes one MPEG-1 audio frame per GetFrame call. ReadHeader takes the layer, byte length,
 * sample count and channel count from four header bytes. GetFrame then checks the room in out,
 * reopens the AudioAvCore whenever the layer needs another codec, decodes that frame's bytes and
 * consumes them from in. Init refuses params that carry data or a stream type, and only closes the
 * core.
 */
#include "umc_mp3_decoder.h"

#include "umc_audio_av_core.h"

namespace UMC {

namespace {

const Ipp32u HEADER_BYTES = 4;
const Ipp32u SAMPLE_RATES[4] = {44100, 48000, 32000, 0};
// kbit/s by layer (I, II, III) and bitrate_index; 0: free format or forbidden.
const Ipp32u BIT_RATES[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

struct FrameShape {
    int layer = 0;
    Ipp32u length = 0;
    Ipp32u samples = 0;
    int channels = 0;
};

// MPEG-1 headers only; free-format frames have no length we could cut at.
bool ReadHeader(const Ipp8u* p, FrameShape& shape)
{
    // Together with the first byte, this checks the 11 sync bits and the version bits that mark
    // MPEG-1.
    if (p[0] != 0xFF || (p[1] & 0xF8) != 0xF8)
        return false;
    const int layerCode = (p[1] >> 1) & 3;
    const Ipp32u bitrateIndex = p[2] >> 4;
    const Ipp32u rate = SAMPLE_RATES[(p[2] >> 2) & 3];
    if (layerCode == 0 || rate == 0)
        return false;
    // Layer codes 3, 2 and 1 stand for layers I, II and III.
    shape.layer = 4 - layerCode;
    const Ipp32u bitRate = BIT_RATES[shape.layer - 1][bitrateIndex] * 1000;
    if (bitRate == 0)
        return false;
    const Ipp32u padding = (p[2] >> 1) & 1;
    shape.samples = shape.layer == 1 ? 384 : 1152;
    shape.length = shape.layer == 1 ? (12 * bitRate / rate + padding) * 4 : 144 * bitRate / rate + padding;
    // Channel mode 3 is single channel; the other three modes carry two channels.
    shape.channels = (p[3] >> 6) == 3 ? 1 : 2;
    return true;
}

AVCodecID CodecOfLayer(int layer)
{
    return layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
}

} // namespace

MP3DecoderInt::MP3DecoderInt() : m_core(new AudioAvCore) {}

MP3DecoderInt::~MP3DecoderInt() {}

Status MP3DecoderInt::Init(AudioCodecParams* params)
{
    if (params == nullptr)
        return UMC_ERR_NULL_PTR;
    if (params->m_pData != nullptr || params->m_info_in.stream_type != UNDEF_AUDIO)
        return UMC_ERR_UNSUPPORTED;
    m_core->SetMessages(params->messages);
    m_core->Close();
    m_initialized = true;
    return UMC_OK;
}

Status MP3DecoderInt::Close()
{
    m_core->Close();
    m_initialized = false;
    return UMC_OK;
}

Status MP3DecoderInt::GetFrame(MediaData* in, MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_initialized)
        return UMC_ERR_NOT_INITIALIZED;
    const size_t available = in->GetDataSize();
    FrameShape shape;
    if (available < HEADER_BYTES)
        return UMC_ERR_NOT_ENOUGH_DATA;
    if (!ReadHeader(in->GetDataPointer(), shape))
        return UMC_ERR_INVALID_STREAM;
    // Needs room for one frame of 16-bit samples, for example 1152 * 2 * 2 = 4608 bytes for stereo
    // layer III. When out is too small, in is not touched.
    if (static_cast<size_t>(shape.samples) * shape.channels * sizeof(Ipp16s) > AudioAvCore::Room(out))
        return UMC_ERR_NOT_ENOUGH_BUFFER;

    // The layer picks libavcodec's decoder; a stream that changes layer gets a fresh one.
    const AVCodecID codec = CodecOfLayer(shape.layer);
    if (m_core->CodecId() != codec) {
        const Status opened = m_core->Open(codec, nullptr, 0);
        if (opened != UMC_OK)
            return opened;
    }
    // A frame cut short by the end of the data is decoded from what is there, and its bytes are
    // consumed even when decoding fails.
    const size_t length = shape.length < available ? shape.length : available;
    const Status decoded = m_core->Decode(in->GetDataPointer(), length);
    in->MoveDataPointer(static_cast<Ipp32s>(length));
    if (decoded != UMC_OK)
        return decoded;
    return m_core->Write(out, shape.channels);
}

} // namespace UMC
