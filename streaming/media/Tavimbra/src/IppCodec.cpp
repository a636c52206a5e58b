/*
 * Base state of a codec: the logger and instance id that init sets, a performance flag, and a
 * message store shared with platform objects. forwardPlatformMessages drains that store into debug
 * lines when debug logging is on.
 */
#include "IppCodec.h"

namespace Vantrel {

IppCodec::IppCodec()
    : m_isPerformanceEnabled(false), m_instanceID(0), m_platformMessages(std::make_shared<UMC::MessageStore>())
{
}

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

void IppCodec::forwardPlatformMessages()
{
    const std::vector<std::string> lines = m_platformMessages->Take();
    if (lines.empty() || !m_jniLogger || !m_jniLogger->isEnabled(LOG_DEBUG))
        return;
    for (const std::string& line : lines)
        m_jniLogger->debug(line);
}

} // namespace Vantrel
