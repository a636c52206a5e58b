#include "umc_mpeg_video_base.h"

#include "umc_video_data.h"

namespace UMC {

Ipp32u BitReader::Get(int n)
{
    Ipp32u value = 0;
    for (int i = 0; i < n; ++i) {
        if (m_pos >= m_bits) {
            m_overrun = true;
            return 0;
        }
        const Ipp32u bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
        value = (value << 1) | bit;
        ++m_pos;
    }
    return value;
}

void BitReader::Skip(size_t n)
{
    if (n > m_bits - m_pos) {
        m_pos = m_bits;
        m_overrun = true;
        return;
    }
    m_pos += n;
}

size_t FindStartCode(const Ipp8u* data, size_t size, size_t from)
{
    for (size_t i = from; i + 3 <= size; ++i) {
        if (data[i + 2] > 1) {
            i += 2; // no prefix can end here or at the two bytes before
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return size;
}

MpegVideoDecoderBase::MpegVideoDecoderBase() = default;
MpegVideoDecoderBase::~MpegVideoDecoderBase() = default;

Status MpegVideoDecoderBase::Init(VideoDecoderParams* params)
{
    Close();
    if (params == nullptr || params->m_pData == nullptr)
        return UMC_ERR_NULL_PTR;
    MediaData* in = params->m_pData;
    if (in->GetDataPointer() == nullptr || in->GetDataSize() == 0)
        return UMC_ERR_NOT_ENOUGH_DATA;

    VideoStreamInfo info;
    size_t consumed = 0;
    Status status = ParseHeaders(in->GetDataPointer(), in->GetDataSize(), info, consumed);
    if (status != UMC_OK)
        return status;

    AvVideoCoreParams coreParams;
    coreParams.codecId = CodecId();
    coreParams.numThreads = params->numThreads > 0 ? params->numThreads : 1;
    // The decoder learns the stream from the same headers we read.
    coreParams.extradata = in->GetDataPointer();
    coreParams.extradataSize = consumed;
    coreParams.messages = params->messages;
    m_ownProcessing.SetMessages(params->messages);
    status = m_core.Open(coreParams);
    if (status != UMC_OK)
        return status;

    m_params = *params;
    m_params.info = info;
    m_params.m_pData = nullptr;
    m_headers.assign(in->GetDataPointer(), in->GetDataPointer() + consumed);
    in->MoveDataPointer(static_cast<Ipp32s>(consumed));
    return UMC_OK;
}

Status MpegVideoDecoderBase::Deliver(MediaData* out)
{
    VideoData* picture = dynamic_cast<VideoData*>(out);
    if (picture == nullptr)
        return UMC_ERR_NULL_PTR;
    VideoProcessing* processing = m_params.pPostProcessing ? m_params.pPostProcessing : &m_ownProcessing;
    return processing->ProcessFrame(m_core.Frame(), picture);
}

Status MpegVideoDecoderBase::GetFrame(MediaData* in, MediaData* out)
{
    if (!m_core.IsOpen())
        return UMC_ERR_NOT_INITIALIZED;
    if (dynamic_cast<VideoData*>(out) == nullptr)
        return UMC_ERR_NULL_PTR;

    if (in == nullptr || in->GetDataSize() == 0) {
        if (!m_draining) {
            m_core.SendEndOfStream();
            m_draining = true;
        }
        return m_core.ReceiveFrame() == UMC_OK ? Deliver(out) : UMC_ERR_NOT_ENOUGH_DATA;
    }
    if (m_draining) {
        m_core.Flush();
        m_draining = false;
    }

    // The headers go in front of the first packet, as a demuxer hands them over: libavcodec takes
    // another inverse DCT when it meets Xvid's user data there and reads the packet again, and only
    // a video object layer in that packet gets its quantiser matrices arranged for the new one.
    const Ipp8u* data = in->GetDataPointer();
    size_t size = in->GetDataSize();
    in->MoveDataPointer(static_cast<Ipp32s>(size));
    std::vector<Ipp8u> first;
    if (!m_headers.empty()) {
        first.swap(m_headers);
        first.insert(first.end(), data, data + size);
        data = first.data();
        size = first.size();
    }
    Status sent = m_core.SendPacket(data, size);
    if (sent == UMC_ERR_NOT_ENOUGH_BUFFER) {
        // A picture is still waiting: it goes out now, the packet follows it in.
        Status got = m_core.ReceiveFrame() == UMC_OK ? Deliver(out) : UMC_ERR_NOT_ENOUGH_DATA;
        m_core.SendPacket(data, size);
        return got;
    }
    const Status received = m_core.ReceiveFrame();
    if (received == UMC_OK)
        return Deliver(out);
    return sent != UMC_OK ? sent : received;
}

Status MpegVideoDecoderBase::GetInfo(VideoDecoderParams* params)
{
    if (params == nullptr)
        return UMC_ERR_NULL_PTR;
    if (!m_core.IsOpen())
        return UMC_ERR_NOT_INITIALIZED;
    params->info = m_params.info;
    params->lFlags = m_params.lFlags;
    params->numThreads = m_params.numThreads;
    params->pPostProcessing = m_params.pPostProcessing;
    return UMC_OK;
}

Status MpegVideoDecoderBase::Close()
{
    m_core.Close();
    m_params = VideoDecoderParams();
    m_draining = false;
    m_headers.clear();
    return UMC_OK;
}

} // namespace UMC
