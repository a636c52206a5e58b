// Test access to the H.264 decoder's framing, state and pool.
#pragma once

#include <boost/pointer_cast.hpp>

#include "IppVideoDecoderH264.h"
#include "umc_h264_au_stream.h"
#include "umc_video_decoder.h"
#include "umc_video_processing.h"

namespace Vantrel {

// Every member is static and reads or drives the decoder's members directly, so tests can watch
// framing, state and the output picture pool without running a full decode.
struct IppVideoDecoderH264TestPeer {
    typedef IppVideoDecoderH264::UnitSink UnitSink;

    static IppVideoDecoderH264::ptr make(JNILogger::ptr logger, int id)
    {
        // create() hands back a pointer of another type, so it is cast down before init gives the
        // decoder the logger and the id that its logged error lines carry.
        IppVideoDecoderH264::ptr decoder = boost::static_pointer_cast<IppVideoDecoderH264>(IppVideoDecoderH264::create());
        decoder->init(logger, id);
        return decoder;
    }
    // The bytes are taken by value so callers can pass temporaries; the vector dies when this
    // returns, so a sink must copy any unit it keeps, as Recorder does.
    static UMC::Status frame(IppVideoDecoderH264& d, std::vector<uint8_t> bytes, UnitSink& sink)
    {
        return d.frameUnits(bytes.data(), static_cast<Ipp32u>(bytes.size()), sink);
    }
    // Lets an ordinary stream reach the assembler's bound.
    static void limitAccessUnits(IppVideoDecoderH264& d, size_t limit)
    {
        d.m_ptrNALParser->Init(static_cast<Ipp32u>(limit), limit);
    }
    static int state(const IppVideoDecoderH264& d) { return d.m_decoderState; }
    // Bytes of the unit still waiting for its end, start code included.
    static size_t pending(const IppVideoDecoderH264& d) { return d.m_splitBuffer->size(); }
    static Ipp32u numThreads(const IppVideoDecoderH264& d) { return d.m_ptrVideoDecoderParams->numThreads; }
    static UMC::VideoProcessingParams processing(const IppVideoDecoderH264& d)
    {
        UMC::VideoProcessingParams params;
        d.m_ptrVideoProcessing->GetParams(&params);
        return params;
    }
    static size_t freePictures(const IppVideoDecoderH264& d) { return d.m_deqVideoDataOutFree.size(); }
    static size_t readyPictures(const IppVideoDecoderH264& d) { return d.m_deqVideoDataOutUsed.size(); }
    static Ipp32u allocations(const IppVideoDecoderH264& d) { return d.m_outputAllocationCount; }
    static Ipp32u framesProcessed(const IppVideoDecoderH264& d) { return d.m_framesProcessed; }
};

} // namespace Vantrel
