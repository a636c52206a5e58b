/*
 * Reads the video object layer header of an MPEG-4 part 2 stream into a VideoStreamInfo for
 * MpegVideoDecoderBase, and names the MPEG-4 decoder of libavcodec. ParseHeaders scans start codes
 * up to the first layer. parseLayer reads that layer's size, pixel aspect and interlacing, plus
 * what a picture header needs when the remaining fields can be walked. For interlaced streams,
 * fieldOrder reads top_field_first from the first picture after the headers.
 */
#include "umc_mpeg4_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace UMC {

namespace {

enum : Ipp8u {
    VOL_FIRST = 0x20,
    VOL_LAST = 0x2F,
    VOP_START = 0xB6,
};

enum { SHAPE_RECTANGULAR = 0, SHAPE_GRAYSCALE = 3, ASPECT_EXTENDED = 15 };
enum { VOP_I = 0, VOP_P = 1 };

// Pixel aspect ratios by aspect_ratio_info.
const Ipp32s PAR[6][2] = {{0, 0}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};

struct VideoObjectLayer {
    Ipp32u verid = 1;
    Ipp32u parW = 1, parH = 1;
    Ipp32u width = 0, height = 0;
    Ipp32u timeResolution = 0;
    Ipp32u interlaced = 0;
    // Known only when the rest of the header could be followed (no sprites, no
    // complexity estimation): what reading the first picture's header needs.
    bool tail = false;
    Ipp32u newpred = 0, reducedResolution = 0;
};

int bitsFor(Ipp32u resolution)
{
    // Finds the fewest bits, at least 1 and at most 16, whose range reaches resolution: 30 gives
    // 5, 30000 gives 15 and 2 gives 1.
    int bits = 1;
    while (bits < 16 && (1u << bits) < resolution)
        ++bits;
    return bits;
}

void skipQuantMatrix(BitReader& bits)
{
    if (!bits.Get(1))
        return;
    // A loaded matrix ends early at a zero value, so fewer than 64 bytes may follow.
    for (int i = 0; i < 64 && !bits.Overrun(); ++i)
        if (bits.Get(8) == 0)
            break;
}

Status parseLayer(BitReader& bits, VideoObjectLayer& vol)
{
    bits.Skip(1 + 8); // random_accessible_vol, video_object_type_indication
    if (bits.Get(1)) {
        vol.verid = bits.Get(4);
        bits.Skip(3);
    }
    const Ipp32u aspect = bits.Get(4);
    // Code 15 carries its own width and height bytes; codes 0 and 6 to 14 are refused.
    if (aspect == ASPECT_EXTENDED) {
        vol.parW = bits.Get(8);
        vol.parH = bits.Get(8);
        if (vol.parW == 0 || vol.parH == 0)
            return UMC_ERR_INVALID_STREAM;
    } else if (aspect >= 1 && aspect <= 5) {
        vol.parW = static_cast<Ipp32u>(PAR[aspect][0]);
        vol.parH = static_cast<Ipp32u>(PAR[aspect][1]);
    } else {
        return UMC_ERR_INVALID_STREAM;
    }
    if (bits.Get(1)) { // vol_control_parameters
        bits.Skip(2 + 1);
        if (bits.Get(1))
            bits.Skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);
    }
    const Ipp32u shape = bits.Get(2);
    if (shape != SHAPE_RECTANGULAR)
        return UMC_ERR_UNSUPPORTED;
    bits.Skip(1);
    vol.timeResolution = bits.Get(16);
    bits.Skip(1);
    if (vol.timeResolution == 0)
        return UMC_ERR_INVALID_STREAM;
    // With fixed_vop_rate, the fixed increment takes as many bits as the time resolution needs.
    if (bits.Get(1))
        bits.Skip(static_cast<size_t>(bitsFor(vol.timeResolution)));
    bits.Skip(1);
    vol.width = bits.Get(13);
    bits.Skip(1);
    vol.height = bits.Get(13);
    bits.Skip(1);
    vol.interlaced = bits.Get(1);
    if (bits.Overrun() || vol.width == 0 || vol.height == 0)
        return UMC_ERR_INVALID_STREAM;

    // The rest matters only for the field order of the first picture.
    bits.Skip(1); // obmc_disable
    // sprite_enable is one bit at verid 1 and two bits otherwise. With sprites on, tail stays
    // false and fieldOrder falls back to top field first.
    if (bits.Get(vol.verid == 1 ? 1 : 2) != 0)
        return UMC_OK; // sprites
    if (bits.Get(1))
        bits.Skip(4 + 4); // not_8_bit
    if (bits.Get(1)) { // quant_type
        skipQuantMatrix(bits);
        skipQuantMatrix(bits);
    }
    if (vol.verid != 1)
        bits.Skip(1); // quarter_sample
    // A complexity_estimation_disable of 0 means estimation fields follow that are not walked, so
    // tail stays false.
    if (!bits.Get(1))
        return UMC_OK; // complexity estimation
    bits.Skip(1); // resync_marker_disable
    if (bits.Get(1))
        bits.Skip(1); // reversible_vlc
    if (vol.verid != 1) {
        vol.newpred = bits.Get(1);
        if (vol.newpred)
            bits.Skip(2 + 1);
        vol.reducedResolution = bits.Get(1);
    }
    // Set only when every bit up to reduced_resolution was read inside the data.
    vol.tail = !bits.Overrun();
    return UMC_OK;
}

// Field order from the first picture's header (vop_start_code at data[0..3]).
InterlaceType fieldOrder(const Ipp8u* data, size_t size, const VideoObjectLayer& vol)
{
    // With newpred, or a layer whose tail was not walked, the default is used.
    if (!vol.tail || vol.newpred)
        return INTERLEAVED_TOP_FIELD_FIRST;
    BitReader bits(data + 4, size - 4);
    const Ipp32u type = bits.Get(2);
    // modulo_time_base is a run of 1 bits ended by a 0. Get returns 0 once past the data, so the
    // loop ends there too.
    while (bits.Get(1) && !bits.Overrun()) {
    }
    bits.Skip(1 + static_cast<size_t>(bitsFor(vol.timeResolution)) + 1);
    if (!bits.Get(1)) // vop_coded
        return INTERLEAVED_TOP_FIELD_FIRST;
    if (type == VOP_P)
        bits.Skip(1); // rounding type
    if (vol.reducedResolution && (type == VOP_P || type == VOP_I))
        bits.Skip(1);
    bits.Skip(3); // intra_dc_vlc_thr
    const Ipp32u topFirst = bits.Get(1);
    if (bits.Overrun() || type > VOP_P + 1)
        return INTERLEAVED_TOP_FIELD_FIRST;
    return topFirst ? INTERLEAVED_TOP_FIELD_FIRST : INTERLEAVED_BOTTOM_FIELD_FIRST;
}

} // namespace

MPEG4VideoDecoder::MPEG4VideoDecoder() = default;
MPEG4VideoDecoder::~MPEG4VideoDecoder() = default;

int MPEG4VideoDecoder::CodecId() const { return AV_CODEC_ID_MPEG4; }

Status MPEG4VideoDecoder::ParseHeaders(const Ipp8u* data, size_t size, VideoStreamInfo& info, size_t& consumed)
{
    VideoObjectLayer vol;
    size_t end = size;
    bool found = false;
    // Start codes are scanned only up to the first picture, so a picture before any video object
    // layer leaves found false.
    for (size_t pos = FindStartCode(data, size, 0); pos + 3 < size; pos = FindStartCode(data, size, pos + 3)) {
        const Ipp8u code = data[pos + 3];
        if (code == VOP_START)
            break;
        if (code >= VOL_FIRST && code <= VOL_LAST) {
            BitReader bits(data + pos + 4, size - pos - 4);
            const Status status = parseLayer(bits, vol);
            if (status != UMC_OK)
                return status;
            found = true;
            // The consumed headers run to the next start code after the layer's, or to size, and
            // include whatever came before the layer.
            end = FindStartCode(data, size, pos + 4);
            break;
        }
    }
    if (!found)
        return UMC_ERR_INVALID_STREAM;

    info.clip_info.width = static_cast<Ipp32s>(vol.width);
    info.clip_info.height = static_cast<Ipp32s>(vol.height);
    info.aspect_ratio_width = static_cast<Ipp32s>(vol.parW);
    info.aspect_ratio_height = static_cast<Ipp32s>(vol.parH);
    info.stream_type = MPEG4_VIDEO;
    info.interlace_type = PROGRESSIVE;
    if (vol.interlaced) {
        // Looks past the headers for the first picture start code; without one, the order defaults
        // to top field first.
        size_t pos = FindStartCode(data, size, end);
        while (pos + 3 < size && data[pos + 3] != VOP_START)
            pos = FindStartCode(data, size, pos + 3);
        info.interlace_type = pos + 3 < size ? fieldOrder(data + pos, size - pos, vol) : INTERLEAVED_TOP_FIELD_FIRST;
    }
    consumed = end;
    return UMC_OK;
}

} // namespace UMC
