// Root of every decoder: instance id, logger and performance switch.
#pragma once

#include <boost/shared_ptr.hpp>

#include "JNILogger.h"

namespace Vantrel {

class IppCodec {
public:
    typedef boost::shared_ptr<IppCodec> ptr;

    virtual void init(JNILogger::ptr in_logger, int in_instanceID);
    virtual ~IppCodec();

    int getID() const { return m_instanceID; }
    void enablePerformance();

protected:
    IppCodec();
    IppCodec(const IppCodec&) = delete;
    IppCodec& operator=(const IppCodec&) = delete;

    bool m_isPerformanceEnabled;
    JNILogger::ptr m_jniLogger;
    int m_instanceID;
};

} // namespace Vantrel
