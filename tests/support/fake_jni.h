// A stand-in Java virtual machine for C++ tests and fuzz targets: captures what the library sends to the
// Java class (trace lines, level-switch queries) and provides Java arrays and strings, without starting a
// JVM. Every call it serves is safe from any number of threads at once; as in a real virtual machine each
// thread has its own JNIEnv, with its own pending exception.
//
// What a real virtual machine would refuse ends the test with a line on standard error: a region outside
// an array, an array of another element type, a trace with a string already deleted, a JNIEnv used on a
// thread it does not belong to.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

struct TraceLine {
    std::string text;
    int level;
    bool operator==(const TraceLine& other) const { return text == other.text && level == other.level; }
};

// A Java array as the natives see it. Made by a test (owned by it) or by FakeJvm::byteArray (owned by the
// fake); a handle is only good while its array lives.
class ArrayBase {
public:
    virtual ~ArrayBase() = default;
    virtual size_t length() const = 0;
    // The array behind a handle, or the end of the test for a null handle.
    static ArrayBase& of(jarray array);
};

template <typename T> struct JavaArrayHandle;
template <> struct JavaArrayHandle<jbyte> {
    typedef jbyteArray type;
};
template <> struct JavaArrayHandle<jint> {
    typedef jintArray type;
};

// Ends the test with what a real virtual machine would not have let through.
[[noreturn]] void refuse(const std::string& what);

template <typename T> class JavaArray : public ArrayBase {
public:
    typedef typename JavaArrayHandle<T>::type Handle;

    explicit JavaArray(size_t length = 0) : m_data(checked(length)) {}
    explicit JavaArray(const std::vector<T>& data) : m_data(data) { checked(data.size()); }

    size_t length() const override { return m_data.size(); }
    // The elements, to fill or inspect; the length is what they hold when the natives are called.
    std::vector<T>& data() { return m_data; }
    const std::vector<T>& data() const { return m_data; }

    Handle handle() { return reinterpret_cast<Handle>(static_cast<ArrayBase*>(this)); }
    // An array of another element type ends the test: a real virtual machine would not have let it through.
    static JavaArray& of(jarray array)
    {
        JavaArray* typed = dynamic_cast<JavaArray*>(&ArrayBase::of(array));
        if (typed == nullptr)
            refuse("an array of another element type");
        return *typed;
    }

private:
    static size_t checked(size_t length)
    {
        if (length > 0x7FFFFFFFu)
            refuse("an array longer than Java allows");
        return length;
    }

    std::vector<T> m_data;
};
typedef JavaArray<jbyte> ByteArray;
typedef JavaArray<jint> IntArray;

class FakeJvm {
public:
    FakeJvm();
    ~FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JavaVM* vm();
    // The calling thread's environment.
    JNIEnv* env();
    // The Java class the natives belong to.
    jclass cls() const;

    // What traceLogDebugEnabled() ... traceLogErrorEnabled() answer (all false until set).
    void setSwitches(bool debug, bool info, bool warn, bool error);
    // Makes a static method of the Java class unknown (e.g. "trace", "traceLogWarnEnabled").
    void removeMethod(const std::string& name);
    void setClassFound(bool found);
    void setAttachFails(bool fails);

    // Trace lines in the order they arrived, from every thread.
    std::vector<TraceLine> lines() const;
    std::vector<std::string> texts() const;
    std::vector<std::string> textsAt(int level) const;
    void clearLines();
    // Lines below the level are only counted: the natives send debug lines whatever the switches, and
    // long runs send very many of them.
    void keepLinesFrom(int level);
    // Lines that arrived at the level since the last clearLines(), kept or not.
    size_t lineCount(int level) const;
    // Strings made by NewStringUTF and not deleted yet (must be 0 between calls into the library).
    size_t liveStrings() const;
    // Forgets lines, strings and the arrays it made (for long runs such as fuzzing).
    void forgetAll();

    // Number of JNI calls made while an exception was pending on the calling thread (must stay 0).
    int callsWithPendingException() const;

    // A byte array owned by the fake, alive until forgetAll() or the end of the fake.
    jbyteArray byteArray(const std::vector<uint8_t>& bytes);
    jbyteArray byteArray(const std::string& text);
    int byteArrayReleases() const;
    int byteArrayPins() const;

    // Defined in fake_jni.cpp, used by its function tables.
    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace qvtest
