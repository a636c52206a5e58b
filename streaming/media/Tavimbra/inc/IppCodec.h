// Root of every decoder: instance id, logger, performance switch and what the codec platform says about
// the decoder's work.
#pragma once

#include <memory>

#include <boost/shared_ptr.hpp>

#include "JNILogger.h"
#include "vm_messages.h"

namespace Vantrel {

class IppCodec {
public:
    typedef boost::shared_ptr<IppCodec> ptr;

    virtual void init(JNILogger::ptr in_logger, int in_instanceID);
    virtual ~IppCodec();

    int getID() const { return m_instanceID; }
    void enablePerformance();
    // Sends what the codec platform said about this decoder's work since the last call as debug lines
    // through the decoder's logger, when its debug switch is on; otherwise the lines are dropped.
    void forwardPlatformMessages();

protected:
    IppCodec();
    IppCodec(const IppCodec&) = delete;
    IppCodec& operator=(const IppCodec&) = delete;

    bool m_isPerformanceEnabled;
    JNILogger::ptr m_jniLogger;
    int m_instanceID;
    // Shared with the decoder's platform objects, which the derived decoders hand it to.
    std::shared_ptr<UMC::MessageStore> m_platformMessages;
};

} // namespace Vantrel
