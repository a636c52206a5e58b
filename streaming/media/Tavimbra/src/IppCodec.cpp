#include "IppCodec.h"

namespace Vantrel {

IppCodec::IppCodec() : m_isPerformanceEnabled(false), m_instanceID(0) {}

IppCodec::~IppCodec() {}

void IppCodec::init(JNILogger::ptr in_logger, int in_instanceID)
{
    m_jniLogger = in_logger;
    m_instanceID = in_instanceID;
}

void IppCodec::enablePerformance()
{
    if (m_isPerformanceEnabled)
        return;
    m_isPerformanceEnabled = true;
}

} // namespace Vantrel
