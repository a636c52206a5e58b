// A platform video decoder's Init on fuzzer bytes held in a MediaData of exactly their size,
// as the MPEG decoders hand it their first unit; a decoder that accepts the headers must describe a
// picture and leave the data pointer inside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "umc_media_data.h"
#include "umc_video_decoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qvfuzz {

template <typename Decoder> void initOnHeaders(const uint8_t* data, size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    std::vector<Ipp8u> bytes(data, data + size);
    UMC::MediaData in;
    in.SetBufferPointer(bytes.data(), bytes.size());
    in.SetDataSize(bytes.size());

    UMC::VideoDecoderParams params;
    params.numThreads = 1;
    params.m_pData = &in;
    Decoder decoder;
    if (decoder.Init(&params) != UMC::UMC_OK)
        return;
    UMC::VideoDecoderParams info;
    if (decoder.GetInfo(&info) != UMC::UMC_OK || info.info.clip_info.width <= 0 || info.info.clip_info.height <= 0 ||
        info.info.aspect_ratio_width <= 0 || info.info.aspect_ratio_height <= 0)
        std::abort();
    if (in.GetDataPointer() < bytes.data() || in.GetDataPointer() + in.GetDataSize() != bytes.data() + bytes.size())
        std::abort();
    decoder.Close();
}

} // namespace qvfuzz
