// Abstract audio decoder: PCM access and the decode-time average.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "IppCodec.h"
#include "ipp_core.h"
#include "umc_core.h"

namespace Vantrel {

class IppAudioDecoder : public IppCodec {
public:
    typedef boost::shared_ptr<IppAudioDecoder> ptr;
    typedef boost::weak_ptr<IppAudioDecoder> wptr;

    ~IppAudioDecoder() override {}

    virtual UMC::Status decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize) = 0;
    virtual Ipp8u* getDecodeMemory() = 0;
    virtual Ipp32u getDecodeMemorySize() = 0;

    Ipp32u getDecodeTimeAvgInMicroSec() const { return m_decodeTimeAvg; }

protected:
    IppAudioDecoder() {}

    virtual void resetPerformanceCounter();
    virtual void logPerformance();

    Ipp64u m_decodeTime = 0;
    Ipp32u m_framesProcessed = 0;
    Ipp32u m_decodeTimeAvg = 0;
};

} // namespace Vantrel
