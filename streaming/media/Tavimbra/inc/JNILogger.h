// Logging bridge: every line ends in the Java class's static trace(String, int).
#pragma once

#include <jni.h>

#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Vantrel {

enum LOG_LEVEL {
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERROR = 4
};

class JNILogger {
public:
    typedef boost::shared_ptr<JNILogger> ptr;

    static ptr create(JavaVM* in_cachedJVM);
    virtual ~JNILogger();

    void log(const std::string& in_text, LOG_LEVEL in_level) const;
    void error(const std::string& in_text) const { log(in_text, LOG_ERROR); }
    void warn(const std::string& in_text) const { log(in_text, LOG_WARN); }
    void debug(const std::string& in_text) const { log(in_text, LOG_DEBUG); }
    // The switch of a level: decoders build a line only when it is set.
    bool isEnabled(LOG_LEVEL in_level) const;

    // Sends one line whatever the switches say; falls back to standard output.
    static void logToJava(JavaVM* in_jvm, LOG_LEVEL in_level, const std::string& in_text);
    // From now on nothing calls into Java: for the library's last moments, when the
    // virtual machine may be gone.
    static void disableJava();

private:
    explicit JNILogger(JavaVM* in_cachedJVM);
    JNILogger(const JNILogger&) = delete;
    JNILogger& operator=(const JNILogger&) = delete;

    JavaVM* _cachedJVM;

public:
    bool _isDebugEnabled;
    bool _isInfoEnabled;
    bool _isWarnEnabled;
    bool _isErrorEnabled;
};

// Sends "<class>::<method>[<id>] -> " and what in_build writes, built only when the logger's switch for the
// level is on. Never throws: a line that cannot be built or sent is lost, so destructors and exception
// handlers may log.
template <class Build>
void logDecoderLine(const JNILogger::ptr& in_logger, LOG_LEVEL in_level, const char* in_className,
                    const char* in_method, int in_instanceId, Build in_build) noexcept
{
    try {
        if (!in_logger || !in_logger->isEnabled(in_level))
            return;
        std::ostringstream line;
        line << in_className << "::" << in_method << "[" << in_instanceId << "] -> ";
        in_build(static_cast<std::ostream&>(line));
        in_logger->log(line.str(), in_level);
    } catch (...) {
    }
}

} // namespace Vantrel
