/*
 * Implements FakeJvm by filling a JNI function table and an invocation table with plain C++
 * functions, so the library's natives can run against jni.h without starting a Java virtual
 * machine. Each JNIEnv handed out is the first member of a per-thread EnvBox, and the JavaVM is
 * the first member of a VmBox, so every table function casts its pointer back to the box to reach
 * the shared Impl and that thread's pending flag. Impl keeps the state all threads share behind
 * one mutex: level switches, removed methods, trace lines and counts, live strings and owned
 * arrays. The pin, release and pending-call counters are atomics outside that mutex. Anything a
 * real virtual machine would reject goes to refuse, which prints a line and aborts.
 */
#include "fake_jni.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace qvtest {

namespace {

// Only this exact slash-separated path is found by FindClass; THE_CLASS and PERFORMANCE_FIELD are
// non-null tags that the code only compares and never dereferences.
const char* const CLASS_PATH = "com/vantrel/qorvista/streaming/media/codec/Tavimbra";
jclass const THE_CLASS = reinterpret_cast<jclass>(0x1000);
jfieldID const PERFORMANCE_FIELD = reinterpret_cast<jfieldID>(0x2000);

// Method ids: a switch is its index + 1, trace comes after them.
const char* const SWITCHES[] = {"traceLogDebugEnabled", "traceLogInfoEnabled", "traceLogWarnEnabled",
                                "traceLogErrorEnabled"};
// SWITCH_COUNT is 4, so the switch ids are 1 to 4 and TRACE is 5; no id is 0, so none can be
// confused with the null a failed lookup returns.
const uintptr_t SWITCH_COUNT = sizeof SWITCHES / sizeof SWITCHES[0];
const uintptr_t TRACE = SWITCH_COUNT + 1;

// The JNIEnv* given to the natives is the address of env, and boxOf casts that pointer straight
// back to the whole EnvBox, so env has to stay the first member.
struct EnvBox {
    JNIEnv_ env;
    FakeJvm::Impl* owner;
    std::thread::id thread;
    // Set by raise, cleared by exceptionClear, and read by call to count the calls made while it
    // is set.
    bool pending; // only its own thread touches it
};
// The same first-member rule applies here: of(vm) casts the JavaVM* back to the VmBox to find its
// owner.
struct VmBox {
    JavaVM_ vm;
    FakeJvm::Impl* owner;
};

} // namespace

// Aborts rather than throwing, so no C++ exception ever passes through the natives, and death
// tests can match the line printed on standard error.
[[noreturn]] void refuse(const std::string& what)
{
    std::fprintf(stderr, "fake JVM: %s\n", what.c_str());
    std::abort();
}

// A jarray is the address of an ArrayBase (see JavaArray::handle), so the cast recovers the
// object; only null is checked, so the handle must come from a live array.
ArrayBase& ArrayBase::of(jarray array)
{
    if (array == nullptr)
        refuse("a null array");
    return *reinterpret_cast<ArrayBase*>(array);
}

struct FakeJvm::Impl {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    VmBox vm{};
    // These are only ever incremented and read, so they are atomics and need no mutex.
    std::atomic<int> callsWithPending{0};
    std::atomic<int> pins{0};
    std::atomic<int> releases{0};

    mutable std::mutex mutex; // guards everything below
    std::map<std::thread::id, std::unique_ptr<EnvBox>> envs;
    // Indexed by method id minus 1, in SWITCHES order; all false until setSwitches is called.
    bool switches[SWITCH_COUNT] = {};
    // methodId answers null for these names whatever the signature.
    std::set<std::string> removed;
    bool classFound = true;
    bool attachFails = false;
    std::vector<TraceLine> lines;
    // Lines below this level are only counted in lineCounts; the default 0 keeps every line with a
    // level of 0 or more.
    int keptFrom = 0;
    std::map<int, size_t> lineCounts;
    // Keyed by the address of the owned std::string, which is also the jstring handed out, so one
    // lookup maps a handle back to its text.
    std::map<const void*, std::unique_ptr<std::string>> strings;
    std::vector<std::unique_ptr<ArrayBase>> arrays;

    // Creates the calling thread's EnvBox on first use and returns the same JNIEnv on every later
    // call; the box stays at one address while the map grows.
    JNIEnv* threadEnv()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<EnvBox>& box = envs[std::this_thread::get_id()];
        if (!box) {
            box = std::make_unique<EnvBox>();
            box->env.functions = &functions;
            box->owner = this;
            box->thread = std::this_thread::get_id();
        }
        return &box->env;
    }

    // A removed name fails before anything else; trace must match its signature exactly and a
    // switch needs "()Z". Example: traceLogWarnEnabled with ()Z is index 2, so its id is 3. Any
    // other name or signature gives null, which getStaticMethodID turns into a pending exception.
    jmethodID methodId(const char* name, const char* sig)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (removed.count(name) != 0)
            return nullptr;
        if (std::strcmp(name, "trace") == 0 && std::strcmp(sig, "(Ljava/lang/String;I)V") == 0)
            return reinterpret_cast<jmethodID>(TRACE);
        for (uintptr_t i = 0; i < SWITCH_COUNT; ++i)
            if (std::strcmp(name, SWITCHES[i]) == 0 && std::strcmp(sig, "()Z") == 0)
                return reinterpret_cast<jmethodID>(i + 1);
        return nullptr;
    }

    bool switchValue(jmethodID id) const
    {
        // The subtraction is unsigned, so id 0 wraps to a huge index; it is refused like TRACE,
        // whose index is 4.
        const uintptr_t index = reinterpret_cast<uintptr_t>(id) - 1;
        if (index >= SWITCH_COUNT)
            refuse("CallStaticBooleanMethod with a method that is no switch");
        std::lock_guard<std::mutex> lock(mutex);
        return switches[index];
    }

    // The string is built before the lock is taken, and its heap address becomes the jstring. That
    // address stays valid until deleteRef or forgetAll erases the entry.
    jstring newString(const char* text)
    {
        auto value = std::make_unique<std::string>(text);
        jstring ref = reinterpret_cast<jstring>(value.get());
        std::lock_guard<std::mutex> lock(mutex);
        strings[ref] = std::move(value);
        return ref;
    }

    void deleteRef(jobject ref)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Erasing a ref that is not in the map does nothing.
        strings.erase(ref);
    }

    void trace(jstring message, jint level)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto entry = strings.find(message);
        if (entry == strings.end())
            refuse("trace with a string that is not alive");
        // Every line is counted at its level, even one that keptFrom then drops. For example,
        // after keepLinesFrom(2) a level 1 line raises lineCounts[1] but adds nothing to lines.
        ++lineCounts[level];
        if (level >= keptFrom)
            lines.push_back({*entry->second, level});
    }
};

namespace {

// Every call but those JNI allows with an exception pending goes through here.
EnvBox& boxOf(JNIEnv* env)
{
    EnvBox& box = *reinterpret_cast<EnvBox*>(env);
    // Comparing the owning thread catches a JNIEnv carried to another thread, which JNI does not
    // allow.
    if (box.thread != std::this_thread::get_id())
        refuse("a JNIEnv used on a thread it does not belong to");
    return box;
}

FakeJvm::Impl& call(JNIEnv* env)
{
    EnvBox& box = boxOf(env);
    // A call made while an exception is pending is counted rather than refused, so tests can
    // assert that the count stays 0.
    if (box.pending)
        ++box.owner->callsWithPending;
    return *box.owner;
}

// A lookup that fails in a real virtual machine leaves an exception (NoClassDefFoundError, ...) pending.
template <typename Ref> Ref raise(JNIEnv* env)
{
    // Only the calling thread's flag is set; the envs of other threads stay clear.
    boxOf(env).pending = true;
    return nullptr;
}

jclass JNICALL findClass(JNIEnv* env, const char* name)
{
    FakeJvm::Impl& jvm = call(env);
    bool found;
    {
        std::lock_guard<std::mutex> lock(jvm.mutex);
        // After setClassFound(false), even the right path fails.
        found = jvm.classFound && std::strcmp(name, CLASS_PATH) == 0;
    }
    return found ? THE_CLASS : raise<jclass>(env);
}

jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig)
{
    jmethodID id = call(env).methodId(name, sig);
    // The name lookup runs first, so a known name asked for on a wrong class is still counted as a
    // call and raises.
    return cls == THE_CLASS && id != nullptr ? id : raise<jmethodID>(env);
}

// jni.h's C++ wrappers call the va_list forms.
jboolean JNICALL callStaticBooleanMethodV(JNIEnv* env, jclass, jmethodID id, va_list)
{
    // The va_list is ignored because the switch methods take no arguments.
    return call(env).switchValue(id) ? JNI_TRUE : JNI_FALSE;
}

void JNICALL callStaticVoidMethodV(JNIEnv* env, jclass, jmethodID id, va_list args)
{
    FakeJvm::Impl& jvm = call(env);
    if (reinterpret_cast<uintptr_t>(id) != TRACE)
        refuse("CallStaticVoidMethod with a method that is not trace");
    // Arguments are read in trace's declared order, a String and then an int.
    jstring message = va_arg(args, jstring);
    jint level = va_arg(args, jint);
    jvm.trace(message, level);
}

jstring JNICALL newStringUTF(JNIEnv* env, const char* text)
{
    FakeJvm::Impl& jvm = call(env);
    if (text == nullptr)
        refuse("NewStringUTF with a null text");
    return jvm.newString(text);
}

// Goes through boxOf and not call, because JNI allows DeleteLocalRef while an exception is
// pending, so it is never counted.
void JNICALL deleteLocalRef(JNIEnv* env, jobject ref) { boxOf(env).owner->deleteRef(ref); }

// Neither is counted either: JNI allows both while an exception is pending.
jboolean JNICALL exceptionCheck(JNIEnv* env) { return boxOf(env).pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL exceptionClear(JNIEnv* env) { boxOf(env).pending = false; }

jfieldID JNICALL getStaticFieldID(JNIEnv* env, jclass cls, const char* name, const char* sig)
{
    call(env);
    // logNativePerformance with signature Z is the only field known, and its value is always
    // false.
    const bool found = cls == THE_CLASS && std::strcmp(name, "logNativePerformance") == 0 && std::strcmp(sig, "Z") == 0;
    return found ? PERFORMANCE_FIELD : raise<jfieldID>(env);
}

jboolean JNICALL getStaticBooleanField(JNIEnv* env, jclass, jfieldID field)
{
    call(env);
    if (field != PERFORMANCE_FIELD)
        refuse("GetStaticBooleanField with an unknown field");
    return JNI_FALSE;
}

jsize JNICALL getArrayLength(JNIEnv* env, jarray array)
{
    call(env);
    return static_cast<jsize>(ArrayBase::of(array).length());
}

jbyte* JNICALL getByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy)
{
    FakeJvm::Impl& jvm = call(env);
    std::vector<jbyte>& data = ByteArray::of(array).data();
    // Each pin is counted here and each release in releaseByteArrayElements, so a test can compare
    // the two counts. isCopy is false because the pointer is the vector's own storage.
    ++jvm.pins;
    if (isCopy != nullptr)
        *isCopy = JNI_FALSE;
    data.reserve(1); // a real virtual machine gives a pointer for an empty array too
    return data.data();
}

// The mode and pointer are ignored: writes through the pointer already landed in the vector, so
// there is nothing to copy back or discard.
void JNICALL releaseByteArrayElements(JNIEnv* env, jbyteArray, jbyte*, jint) { ++boxOf(env).owner->releases; }

// A real virtual machine writes nothing for a region outside the array and throws
// ArrayIndexOutOfBoundsException; here the test ends, so the fault cannot go unnoticed.
template <typename T>
void setRegion(const char* name, JNIEnv* env, jarray array, jsize start, jsize length, const T* from)
{
    call(env);
    std::vector<T>& data = JavaArray<T>::of(array).data();
    // Both values are widened to size_t before adding, so start INT_MAX with length 2 gives
    // 2147483649 rather than overflowing jsize, and that is refused against a size of 4.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > data.size())
        refuse(std::string(name) + ": region " + std::to_string(start) + "+" + std::to_string(length) +
               " outside an array of " + std::to_string(data.size()));
    // An empty region passes at any start up to the end, even from a null buffer, for example
    // start 5 and length 0 on an array of 5.
    if (length == 0)
        return;
    if (from == nullptr)
        refuse(std::string(name) + " from a null buffer");
    std::memcpy(data.data() + start, from, static_cast<size_t>(length) * sizeof(T));
}

void JNICALL setIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize length, const jint* from)
{
    setRegion("SetIntArrayRegion", env, array, start, length, from);
}

void JNICALL setByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize length, const jbyte* from)
{
    setRegion("SetByteArrayRegion", env, array, start, length, from);
}

FakeJvm::Impl& of(JavaVM* vm) { return *reinterpret_cast<VmBox*>(vm)->owner; }

jint JNICALL attachCurrentThread(JavaVM* vm, void** penv, void*)
{
    FakeJvm::Impl& jvm = of(vm);
    {
        std::lock_guard<std::mutex> lock(jvm.mutex);
        // attachFails affects only AttachCurrentThread; GetEnv still succeeds.
        if (jvm.attachFails)
            return JNI_ERR;
    }
    *penv = jvm.threadEnv();
    return JNI_OK;
}

// Ignores the version and never reports a detached thread: any thread gets its env, created on
// first use.
jint JNICALL getEnv(JavaVM* vm, void** penv, jint)
{
    *penv = of(vm).threadEnv();
    return JNI_OK;
}

} // namespace

// Only the entries set below are filled; every other slot in the table stays null from the
// value-initialisation in Impl.
FakeJvm::FakeJvm() : m_impl(std::make_unique<Impl>())
{
    JNINativeInterface_& f = m_impl->functions;
    f.FindClass = findClass;
    f.GetStaticMethodID = getStaticMethodID;
    f.CallStaticBooleanMethodV = callStaticBooleanMethodV;
    f.CallStaticVoidMethodV = callStaticVoidMethodV;
    f.NewStringUTF = newStringUTF;
    f.DeleteLocalRef = deleteLocalRef;
    f.ExceptionCheck = exceptionCheck;
    f.ExceptionClear = exceptionClear;
    f.GetStaticFieldID = getStaticFieldID;
    f.GetStaticBooleanField = getStaticBooleanField;
    f.GetArrayLength = getArrayLength;
    f.GetByteArrayElements = getByteArrayElements;
    f.ReleaseByteArrayElements = releaseByteArrayElements;
    f.SetIntArrayRegion = setIntArrayRegion;
    f.SetByteArrayRegion = setByteArrayRegion;
    m_impl->invoke.AttachCurrentThread = attachCurrentThread;
    m_impl->invoke.GetEnv = getEnv;
    m_impl->vm.vm.functions = &m_impl->invoke;
    // Impl lives behind a unique_ptr, so the owner address stored here and in every EnvBox stays
    // valid for the FakeJvm's whole life.
    m_impl->vm.owner = m_impl.get();
}

FakeJvm::~FakeJvm() = default;

JavaVM* FakeJvm::vm() { return &m_impl->vm.vm; }
JNIEnv* FakeJvm::env() { return m_impl->threadEnv(); }
jclass FakeJvm::cls() const { return THE_CLASS; }

void FakeJvm::setSwitches(bool debug, bool info, bool warn, bool error)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const bool values[SWITCH_COUNT] = {debug, info, warn, error};
    std::copy(values, values + SWITCH_COUNT, m_impl->switches);
}

void FakeJvm::removeMethod(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->removed.insert(name);
}

void FakeJvm::setClassFound(bool found)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->classFound = found;
}

void FakeJvm::setAttachFails(bool fails)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->attachFails = fails;
}

std::vector<TraceLine> FakeJvm::lines() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // tracing.
    return m_impl->lines;
}

std::vector<std::string> FakeJvm::texts() const
{
    std::vector<std::string> result;
    // Takes a single snapshot through lines(), so lines that arrive meanwhile do not change the
    // result.
    for (const TraceLine& line : lines())
        result.push_back(line.text);
    return result;
}

std::vector<std::string> FakeJvm::textsAt(int level) const
{
    std::vector<std::string> result;
    for (const TraceLine& line : lines())
        if (line.level == level)
            result.push_back(line.text);
    return result;
}

void FakeJvm::clearLines()
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Counts are cleared as well, which is what lineCount's "since the last clearLines" means;
    // strings and arrays stay alive.
    m_impl->lines.clear();
    m_impl->lineCounts.clear();
}

void FakeJvm::keepLinesFrom(int level)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->keptFrom = level;
}

size_t FakeJvm::lineCount(int level) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto entry = m_impl->lineCounts.find(level);
    return entry == m_impl->lineCounts.end() ? 0 : entry->second;
}

size_t FakeJvm::liveStrings() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->strings.size();
}

void FakeJvm::forgetAll()
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->lines.clear();
    m_impl->lineCounts.clear();
    // After this, every jstring and FakeJvm-owned jbyteArray handed out earlier no longer refers
    // to a live object, so call it only between calls into the library.
    m_impl->strings.clear();
    m_impl->arrays.clear();
}

int FakeJvm::callsWithPendingException() const { return m_impl->callsWithPending; }

jbyteArray FakeJvm::byteArray(const std::vector<uint8_t>& bytes)
{
    // Built outside the lock; the handle is the ArrayBase address, which stays fixed while the
    // vector of unique_ptrs grows.
    auto array = std::make_unique<ByteArray>(std::vector<jbyte>(bytes.begin(), bytes.end()));
    jbyteArray handle = array->handle();
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->arrays.push_back(std::move(array));
    return handle;
}

jbyteArray FakeJvm::byteArray(const std::string& text)
{
    return byteArray(std::vector<uint8_t>(text.begin(), text.end()));
}

int FakeJvm::byteArrayReleases() const { return m_impl->releases; }
int FakeJvm::byteArrayPins() const { return m_impl->pins; }

} // namespace qvtest
