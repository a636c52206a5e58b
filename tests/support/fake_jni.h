// A stand-in Java virtual machine for C++ tests: captures what the library sends to the Java class
// (trace lines, level-switch queries) and provides byte arrays, without starting a JVM.
#pragma once

#include <jni.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

struct TraceLine {
    std::string text;
    int level;
    bool operator==(const TraceLine& other) const { return text == other.text && level == other.level; }
};

class FakeJvm {
public:
    FakeJvm();
    ~FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JavaVM* vm();
    JNIEnv* env();

    // What traceLogDebugEnabled() ... traceLogErrorEnabled() answer.
    void setSwitches(bool debug, bool info, bool warn, bool error);
    // Makes a static method of the Java class unknown (e.g. "trace", "traceLogWarnEnabled").
    void removeMethod(const std::string& name);
    void setClassFound(bool found);
    void setAttachFails(bool fails);

    const std::vector<TraceLine>& lines() const { return m_lines; }
    std::vector<std::string> texts() const;
    std::vector<std::string> textsAt(int level) const;
    void clearLines() { m_lines.clear(); }
    // Forgets lines, strings and arrays made so far (for long runs such as fuzzing).
    void forgetAll();

    // Number of JNI calls made while an exception was pending (must stay 0).
    int callsWithPendingException() const { return m_callsWithPendingException; }

    jbyteArray byteArray(const std::vector<uint8_t>& bytes);
    jbyteArray byteArray(const std::string& text);
    int byteArrayReleases() const { return m_releases; }
    int byteArrayPins() const { return m_pins; }

    // Internal hooks used by the function tables.
    struct Array {
        std::vector<jbyte> bytes;
    };
    bool m_pending = false;
    int m_callsWithPendingException = 0;
    bool m_classFound = true;
    bool m_attachFails = false;
    std::map<std::string, bool> m_switches;
    std::set<std::string> m_removed;
    std::vector<TraceLine> m_lines;
    std::deque<std::string> m_strings;
    std::deque<Array> m_arrays;
    std::vector<std::string> m_methodNames;
    int m_releases = 0;
    int m_pins = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qvtest
