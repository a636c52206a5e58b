// Logging bridge: every line ends in the Java class's static trace(String, int).
#pragma once

#include <jni.h>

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

} // namespace Vantrel
