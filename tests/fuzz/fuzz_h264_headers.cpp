// H.264 unit headers, parameter sets and access-unit assembly on fuzzer bytes: the units of an Annex B
// stream, each in a buffer of exactly its size, through the assembler with a room the first byte picks;
// every completed access unit must lie in live memory, and the first one initialises the platform decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <sanitizer/asan_interface.h>

extern "C" {
#include <libavutil/log.h>
}

#include "umc_h264_au_stream.h"
#include "umc_h264_nal.h"
#include "umc_h264_video_decoder.h"
#include "umc_media_data.h"

namespace {

volatile Ipp32u sink;

void expectLive(const Ipp8u* data, size_t size)
{
    const void* bad = data != nullptr && size != 0 ? __asan_region_is_poisoned(const_cast<Ipp8u*>(data), size) : nullptr;
    if (bad != nullptr) {
        std::fprintf(stderr, "access unit of %zu bytes is not all live\n", size);
        sink = *static_cast<const volatile Ipp8u*>(bad); // the sanitizer reports what lies there
    }
}

void initDecoder(UMC::MediaData& accessUnit)
{
    UMC::VideoDecoderParams params;
    params.numThreads = 1;
    params.m_pData = &accessUnit;
    UMC::H264VideoDecoder decoder;
    if (decoder.Init(&params) != UMC::UMC_OK)
        return;
    UMC::VideoDecoderParams info;
    if (decoder.GetInfo(&info) == UMC::UMC_OK)
        sink = static_cast<Ipp32u>(info.info.clip_info.width * info.info.clip_info.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (size < 1)
        return 0;
    static const Ipp32u ROOMS[] = {64, 1024, 65536};
    UMC::H264_AU_Stream assembler;
    if (assembler.Init(ROOMS[data[0] % 3]) != UMC::UMC_OK)
        return 0;
    const std::vector<Ipp8u> stream(data + 1, data + size);
    size_t pos = 0;
    const Ipp8u* unit = nullptr;
    size_t unitSize = 0;
    bool initialised = false;
    while (UMC::H264NextUnit(stream.data(), stream.size(), &pos, &unit, &unitSize)) {
        const std::vector<Ipp8u> exact(unit, unit + unitSize);
        UMC::MediaData in;
        in.SetBufferPointer(const_cast<Ipp8u*>(exact.data()), exact.size());
        in.SetDataSize(exact.size());
        if (assembler.PutData(&in) != UMC::UMC_OK)
            continue;
        UMC::MediaData accessUnit;
        if (assembler.LockOutputData(&accessUnit) != UMC::UMC_OK)
            continue;
        expectLive(accessUnit.GetDataPointer(), accessUnit.GetDataSize());
        UMC::H264SequenceSetParse sps;
        UMC::H264PictureSetParse pps;
        if (assembler.GetDecodedSets(&sps, &pps) == UMC::UMC_OK)
            sink = UMC::H264CroppedWidth(sps) ^ UMC::H264CroppedHeight(sps);
        if (!initialised) {
            initDecoder(accessUnit);
            initialised = true;
        }
    }
    return 0;
}
