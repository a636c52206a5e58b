/*
 * Reads an MPEG-2 or MPEG-1 sequence header and the extensions and user data after it into a
 * VideoStreamInfo for MpegVideoDecoderBase, and names the MPEG-2 decoder of libavcodec. The first
 * sequence extension widens the size and gives profile, level and progressiveness. A stream
 * without one is treated as MPEG-1 for the aspect ratio. For interlaced streams, fieldOrder looks
 * ahead to the first picture coding extension.
 */
#include "umc_mpeg2_decoder.h"

#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace UMC {

namespace {

enum : Ipp8u {
    PICTURE_START = 0x00,
    USER_DATA = 0xB2,
    SEQUENCE_HEADER = 0xB3,
    EXTENSION_START = 0xB5,
};

enum { SEQUENCE_EXTENSION = 1, PICTURE_CODING_EXTENSION = 8 };

const double FRAME_RATES[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

// MPEG-1 pel aspect ratios (height / width) times 10000, by code.
const Ipp32s MPEG1_PEL_ASPECT[15] = {0,     10000, 6735,  7031,  7615,  8055,  8437, 8935,
                                     9157,  9815,  10255, 10695, 10950, 11575, 12015};

void reduce(Ipp32s& w, Ipp32s& h)
{
    const Ipp32s g = std::gcd(w, h);
    if (g > 1) {
        w /= g;
        h /= g;
    }
}

// Sample aspect ratio from an MPEG-2 display aspect code and the picture size.
bool sampleAspect(Ipp32u code, bool mpeg1, Ipp32s width, Ipp32s height, Ipp32s& sarW, Ipp32s& sarH)
{
    if (mpeg1) {
        if (code == 0 || code > 14)
            return false;
        // The table holds height over width, so the ratio is 10000 : entry. Code 1 gives 10000 :
        // 10000, which reduces to 1 : 1.
        sarW = 10000;
        sarH = MPEG1_PEL_ASPECT[code];
    } else {
        static const Ipp32s DAR[5][2] = {{0, 0}, {1, 1}, {4, 3}, {16, 9}, {221, 100}};
        if (code == 0 || code > 4)
            return false;
        if (code == 1) {
            sarW = sarH = 1;
        } else {
            // Products stay below 2^31: sizes are at most 14 bits, ratios at most 221.
            sarW = DAR[code][0] * height;
            sarH = DAR[code][1] * width;
        }
    }
    reduce(sarW, sarH);
    return true;
}

struct SequenceExtension {
    bool present = false;
    Ipp32u profileLevel = 0, progressive = 1, chroma = 1, widthExt = 0, heightExt = 0;
};

// Field order from the first picture coding extension in data, when there is one.
InterlaceType fieldOrder(const Ipp8u* data, size_t size, size_t from)
{
    for (size_t pos = FindStartCode(data, size, from); pos < size; pos = FindStartCode(data, size, pos + 3)) {
        if (pos + 3 >= size || data[pos + 3] != EXTENSION_START)
            continue;
        BitReader bits(data + pos + 4, size - pos - 4);
        if (bits.Get(4) != PICTURE_CODING_EXTENSION)
            continue;
        // After the extension id come 16 bits of f_code and 2 bits of intra_dc_precision, then
        // picture_structure and top_field_first.
        bits.Skip(16 + 2);
        const Ipp32u structure = bits.Get(2);
        const Ipp32u topFirst = bits.Get(1);
        if (bits.Overrun())
            break;
        // Structure 3 is a frame picture, where top_field_first decides. A field picture comes
        // first by its own parity, with 2 being the bottom field.
        if (structure == 3)
            return topFirst ? INTERLEAVED_TOP_FIELD_FIRST : INTERLEAVED_BOTTOM_FIELD_FIRST;
        return structure == 2 ? INTERLEAVED_BOTTOM_FIELD_FIRST : INTERLEAVED_TOP_FIELD_FIRST;
    }
    return INTERLEAVED_TOP_FIELD_FIRST;
}

} // namespace

MPEG2VideoDecoder::MPEG2VideoDecoder() = default;
MPEG2VideoDecoder::~MPEG2VideoDecoder() = default;

int MPEG2VideoDecoder::CodecId() const { return AV_CODEC_ID_MPEG2VIDEO; }

Status MPEG2VideoDecoder::ParseHeaders(const Ipp8u* data, size_t size, VideoStreamInfo& info, size_t& consumed)
{
    if (size < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != SEQUENCE_HEADER)
        return UMC_ERR_INVALID_STREAM;
    BitReader seq(data + 4, size - 4);
    const Ipp32u width = seq.Get(12);
    const Ipp32u height = seq.Get(12);
    const Ipp32u aspect = seq.Get(4);
    const Ipp32u rate = seq.Get(4);
    const Ipp32u bitRate = seq.Get(18);
    // Skips marker_bit, vbv_buffer_size and constrained_parameters_flag. Each of the two flags
    // after them announces a 64-byte quantiser matrix.
    seq.Skip(1 + 10 + 1);
    if (seq.Get(1))
        seq.Skip(64 * 8);
    if (seq.Get(1))
        seq.Skip(64 * 8);
    if (seq.Overrun() || rate == 0 || rate > 8)
        return UMC_ERR_INVALID_STREAM;

    // The headers run up to the first start code that is neither an extension nor user data.
    SequenceExtension ext;
    size_t end = FindStartCode(data, size, 4 + (seq.Position() + 7) / 8);
    while (end < size && end + 3 < size && (data[end + 3] == EXTENSION_START || data[end + 3] == USER_DATA)) {
        if (data[end + 3] == EXTENSION_START && !ext.present) {
            BitReader bits(data + end + 4, size - end - 4);
            if (bits.Get(4) == SEQUENCE_EXTENSION) {
                ext.profileLevel = bits.Get(8);
                ext.progressive = bits.Get(1);
                ext.chroma = bits.Get(2);
                ext.widthExt = bits.Get(2);
                ext.heightExt = bits.Get(2);
                if (bits.Overrun() || ext.chroma == 0)
                    return UMC_ERR_INVALID_STREAM;
                ext.present = true;
            }
        }
        end = FindStartCode(data, size, end + 4);
    }

    // The two extension bits sit above the 12-bit field: a width field of 0x780 with extension 0
    // is 1920.
    const Ipp32s fullWidth = static_cast<Ipp32s>(width | ext.widthExt << 12);
    const Ipp32s fullHeight = static_cast<Ipp32s>(height | ext.heightExt << 12);
    if (fullWidth == 0 || fullHeight == 0)
        return UMC_ERR_INVALID_STREAM;
    Ipp32s sarW = 1, sarH = 1;
    // A missing sequence extension is taken to mean MPEG-1, whose aspect codes are pel ratios
    // rather than display ratios.
    if (!sampleAspect(aspect, !ext.present, fullWidth, fullHeight, sarW, sarH))
        return UMC_ERR_INVALID_STREAM;

    info.clip_info.width = fullWidth;
    info.clip_info.height = fullHeight;
    info.aspect_ratio_width = sarW;
    info.aspect_ratio_height = sarH;
    info.framerate = FRAME_RATES[rate];
    // bit_rate counts in 400 bit/s units, so 25000 gives 10,000,000 bit/s.
    info.bitrate = bitRate * 400;
    info.stream_type = MPEG2_VIDEO;
    // Profile is bits 4 to 6 of profile_and_level_indication and level is its low four bits;
    // without an extension both are 0.
    info.profile = ext.profileLevel >> 4 & 7;
    info.level = ext.profileLevel & 15;
    info.interlace_type = ext.progressive ? PROGRESSIVE : fieldOrder(data, size, end);
    // consumed ends before the first start code that is neither an extension nor user data, or at
    // size when there is none.
    consumed = end;
    return UMC_OK;
}

} // namespace UMC
