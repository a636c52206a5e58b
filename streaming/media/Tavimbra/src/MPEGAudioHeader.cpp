/*
 * Decodes the four-byte header that starts an MPEG-1 audio frame into samples per frame, bit rate,
 * sample rate, channel count and frame length in bytes. The constructor checks the sync word,
 * bitrate index, version bit, layer and sampling index in that order, and sets isValid only at the
 * end. A rejected header can still leave some fields filled, so callers must test isValid first.
 */
#include "MPEGAudioHeader.h"

const Ipp32u MPEG_AUDIO_L1_FRAME_SIZE = 384;
const Ipp32u MPEG_AUDIO_L2_FRAME_SIZE = 1152;
const Ipp32u MPEG_AUDIO_L3_FRAME_SIZE = 1152;

const Ipp32u MPEG1AudioSampleRateTable[4] = {44100, 48000, 32000, 0};

// Indexed by bitrate_index; 0 for free format (0) and the forbidden value (15).
const Ipp32u MPEG1AudioBitRateTableLayer1[16] = {0,      32000,  64000,  96000,  128000, 160000, 192000, 224000,
                                                 256000, 288000, 320000, 352000, 384000, 416000, 448000, 0};
const Ipp32u MPEG1AudioBitRateTableLayer2[16] = {0,      32000,  48000,  56000,  64000,  80000,  96000,  112000,
                                                 128000, 160000, 192000, 224000, 256000, 320000, 384000, 0};
const Ipp32u MPEG1AudioBitRateTableLayer3[16] = {0,     32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                                 112000, 128000, 160000, 192000, 224000, 256000, 320000, 0};

namespace Vantrel {

namespace {

const Ipp32u MPEG_SYNC_WORD = 0xFFF;
const Ipp32u MPEG_MODE_SINGLE_CHANNEL = 3;
enum { LAYER_CODE_RESERVED = 0, LAYER_CODE_III = 1, LAYER_CODE_II = 2, LAYER_CODE_I = 3 };

} // namespace

MPEGAudioHeader::MPEGAudioHeader(const Ipp8u* in_audioFrame)
    : isValid(false), frameSize(0), samplesPerFrame(0), sampleRate(0), bitRate(0), channels(0)
{
    // The 12-bit sync word is all of byte 0 followed by the high nibble of byte 1.
    const Ipp32u syncWord = (static_cast<Ipp32u>(in_audioFrame[0]) << 4) + (in_audioFrame[1] >> 4);
    if (syncWord != MPEG_SYNC_WORD)
        return;
    const Ipp32u bitrateIndex = in_audioFrame[2] >> 4;
    // Index 0 (free format) and index 15 both read 0 from every bitrate table, so they are
    // rejected here, before any lookup.
    if (bitrateIndex < 1 || bitrateIndex > 14)
        return;
    // Only MPEG-1: the low-sampling-frequency extension has ID 0.
    if (((in_audioFrame[1] >> 3) & 1) != 1)
        return;
    switch ((in_audioFrame[1] >> 1) & 3) {
    case LAYER_CODE_I:
        samplesPerFrame = MPEG_AUDIO_L1_FRAME_SIZE;
        bitRate = MPEG1AudioBitRateTableLayer1[bitrateIndex];
        break;
    case LAYER_CODE_II:
        samplesPerFrame = MPEG_AUDIO_L2_FRAME_SIZE;
        bitRate = MPEG1AudioBitRateTableLayer2[bitrateIndex];
        break;
    case LAYER_CODE_III:
        samplesPerFrame = MPEG_AUDIO_L3_FRAME_SIZE;
        bitRate = MPEG1AudioBitRateTableLayer3[bitrateIndex];
        break;
    default:
        return;
    }
    // Sampling index 3 reads 0 from the table, and the check below rejects that value.
    sampleRate = MPEG1AudioSampleRateTable[(in_audioFrame[2] >> 2) & 3];
    channels = (in_audioFrame[3] >> 6) == MPEG_MODE_SINGLE_CHANNEL ? 1 : 2;
    if (sampleRate == 0)
        return;
    // Example: Layer III at 128000 bit/s and 44100 Hz gives 128000 * 1152 / 44100 = 3343 after
    // integer division, then / 8 = 417 bytes. The largest product, 384000 * 1152, still fits in 32
    // bits.
    frameSize = (bitRate * samplesPerFrame / sampleRate) / 8;
    isValid = true;
}

} // namespace Vantrel
