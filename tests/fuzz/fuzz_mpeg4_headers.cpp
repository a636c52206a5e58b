// MPEG-4 part 2 visual object sequence, video object layer and first picture header, read by Init.
#include "umc_mpeg4_decoder.h"
#include "video_headers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::initOnHeaders<UMC::MPEG4VideoDecoder>(data, size);
    return 0;
}
