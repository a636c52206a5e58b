// Abstract video decoder: picture access, the three sizes and the decode-time average.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "IppCodec.h"
#include "ipp_core.h"
#include "umc_core.h"
#include "vm_core.h"

namespace Vantrel {

class IppVideoDecoder : public IppCodec {
public:
    typedef boost::shared_ptr<IppVideoDecoder> ptr;
    typedef boost::weak_ptr<IppVideoDecoder> wptr;

    ~IppVideoDecoder() override {}

    virtual UMC::Status decode(Ipp8u* in_byteDataSrc, Ipp32u in_byteDataSrcSize, UMC::ColorFormat in_colorFormat,
                               Ipp32u in_targetWidth, Ipp32u in_targetHeight) = 0;
    virtual Ipp8u* getDecodeMemory() = 0;
    virtual Ipp32u getDecodeMemorySize() = 0;
    virtual void flushLastDecodeMemory() = 0;

    virtual Ipp32u getEncodedWidth() const { return m_encodedWidth; }
    virtual Ipp32u getEncodedHeight() const { return m_encodedHeight; }
    virtual Ipp32u getEncodedPolarity() const { return m_encodedPolarity; }
    virtual Ipp32u getDecodedWidth() const { return m_decodedWidth; }
    virtual Ipp32u getDecodedHeight() const { return m_decodedHeight; }
    virtual Ipp32u getDisplayWidth() const { return m_displayWidth; }
    virtual Ipp32u getDisplayHeight() const { return m_displayHeight; }

    Ipp32u getDecodeTimeAvgInMicroSec() const { return static_cast<Ipp32u>(m_decodeTimeAvg); }

protected:
    IppVideoDecoder() {}

    virtual void resetPerformanceCounter();
    virtual void logPerformance();
    virtual void setDecodingSize(Ipp32u in_targetWidth, Ipp32u in_targetHeight, Ipp32u in_encodedWidth,
                                 Ipp32u in_encodedHeight, Ipp32u in_aspectWidth, Ipp32u in_aspectHeight);

    Ipp32u m_encodedWidth = 0;
    Ipp32u m_encodedHeight = 0;
    Ipp32u m_encodedPolarity = 0;
    Ipp32u m_decodedWidth = 0;
    Ipp32u m_decodedHeight = 0;
    Ipp32u m_displayWidth = 0;
    Ipp32u m_displayHeight = 0;
    Ipp32u m_framesProcessed = 0;
    vm_tick m_decodeTime = 0;
    vm_tick m_decodeTimeAvg = 0;

private:
    static bool is_16_9(double in_aspectRatio);
};

} // namespace Vantrel
