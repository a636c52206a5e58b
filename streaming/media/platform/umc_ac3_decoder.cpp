#include "umc_ac3_decoder.h"

#include "umc_audio_av_core.h"

namespace UMC {

namespace {

const Ipp32s ACMOD_2_0 = 2;
const int OUTPUT_CHANNELS = 2;
const Ipp32u SAMPLES_PER_FRAME = 1536;
// Sync word, CRC and the byte holding fscod and frmsizecod.
const size_t SYNC_INFO_BYTES = 5;
const Ipp32u FRAME_SIZE_CODES = 38;
// kbit/s of each pair of frame size codes.
const Ipp32u BIT_RATES[FRAME_SIZE_CODES / 2] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                192, 224, 256, 320, 384, 448, 512, 576, 640};

// Length in bytes of the sync frame, 0 when the sync information is not AC-3's.
Ipp32u FrameLength(const Ipp8u* p)
{
    if (p[0] != 0x0B || p[1] != 0x77)
        return 0;
    const Ipp32u fscod = p[4] >> 6;
    const Ipp32u frmsizecod = p[4] & 0x3F;
    if (fscod == 3 || frmsizecod >= FRAME_SIZE_CODES)
        return 0;
    const Ipp32u kbps = BIT_RATES[frmsizecod / 2];
    // 16-bit words per 1536 samples; at 44.1 kHz odd codes carry one word more.
    Ipp32u words = 0;
    if (fscod == 0)
        words = kbps * 2;
    else if (fscod == 2)
        words = kbps * 3;
    else
        words = kbps * 96 * 10 / 441 + (frmsizecod & 1);
    return words * 2;
}

} // namespace

AC3Decoder::AC3Decoder() : m_core(new AudioAvCore) {}

AC3Decoder::~AC3Decoder() {}

Status AC3Decoder::Init(AudioCodecParams* params)
{
    AC3DecoderParams* ac3Params = dynamic_cast<AC3DecoderParams*>(params);
    if (ac3Params == nullptr)
        return UMC_ERR_NULL_PTR;
    if (ac3Params->m_pData != nullptr || ac3Params->out_acmod != ACMOD_2_0 || ac3Params->outlfeon != 0)
        return UMC_ERR_UNSUPPORTED;
    m_core->SetMessages(params->messages);
    // libavcodec's own A/52 downmix; what it leaves at fewer channels (mono) is spread by Write.
    const Status opened = m_core->Open(AV_CODEC_ID_AC3, nullptr, 0, "downmix", "stereo");
    m_initialized = opened == UMC_OK;
    return opened;
}

Status AC3Decoder::Close()
{
    m_core->Close();
    m_initialized = false;
    return UMC_OK;
}

Status AC3Decoder::GetFrame(MediaData* in, MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_initialized)
        return UMC_ERR_NOT_INITIALIZED;
    const size_t available = in->GetDataSize();
    if (available < SYNC_INFO_BYTES)
        return UMC_ERR_NOT_ENOUGH_DATA;
    const Ipp32u length = FrameLength(in->GetDataPointer());
    if (length == 0)
        return UMC_ERR_INVALID_STREAM;
    if (SAMPLES_PER_FRAME * OUTPUT_CHANNELS * sizeof(Ipp16s) > AudioAvCore::Room(out))
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    const size_t used = length < available ? length : available;
    const Status decoded = m_core->Decode(in->GetDataPointer(), used);
    in->MoveDataPointer(static_cast<Ipp32s>(used));
    if (decoded != UMC_OK)
        return decoded;
    return m_core->Write(out, OUTPUT_CHANNELS);
}

} // namespace UMC
