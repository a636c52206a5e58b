// MPEG-2 sequence header, extensions and first picture coding extension, read by Init.
#include "umc_mpeg2_decoder.h"
#include "video_headers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::initOnHeaders<UMC::MPEG2VideoDecoder>(data, size);
    return 0;
}
