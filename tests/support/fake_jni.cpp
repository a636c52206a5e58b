#include "fake_jni.h"

#include <cstdarg>
#include <cstring>

namespace qvtest {

namespace {

const char* const CLASS_PATH = "com/vantrel/qorvista/streaming/media/codec/Tavimbra";
jclass const THE_CLASS = reinterpret_cast<jclass>(0x1000);

struct EnvBox {
    JNIEnv_ env;
    FakeJvm* owner;
};
struct VmBox {
    JavaVM_ vm;
    FakeJvm* owner;
};

FakeJvm& of(JNIEnv* env) { return *reinterpret_cast<EnvBox*>(env)->owner; }
FakeJvm& of(JavaVM* vm) { return *reinterpret_cast<VmBox*>(vm)->owner; }

void checkPending(FakeJvm& jvm)
{
    if (jvm.m_pending)
        ++jvm.m_callsWithPendingException;
}

jclass JNICALL findClass(JNIEnv* env, const char* name)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    if (jvm.m_classFound && std::strcmp(name, CLASS_PATH) == 0)
        return THE_CLASS;
    jvm.m_pending = true;
    return nullptr;
}

jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    const std::string method(name);
    const bool isSwitch = jvm.m_switches.count(method) != 0 && std::strcmp(sig, "()Z") == 0;
    const bool isTrace = method == "trace" && std::strcmp(sig, "(Ljava/lang/String;I)V") == 0;
    if (cls != THE_CLASS || jvm.m_removed.count(method) != 0 || !(isSwitch || isTrace)) {
        jvm.m_pending = true;
        return nullptr;
    }
    for (size_t i = 0; i < jvm.m_methodNames.size(); ++i)
        if (jvm.m_methodNames[i] == method)
            return reinterpret_cast<jmethodID>(i + 1);
    jvm.m_methodNames.push_back(method);
    return reinterpret_cast<jmethodID>(jvm.m_methodNames.size());
}

const std::string& methodName(FakeJvm& jvm, jmethodID id)
{
    return jvm.m_methodNames.at(reinterpret_cast<size_t>(id) - 1);
}

// jni.h's C++ wrappers call the va_list forms.
jboolean JNICALL callStaticBooleanMethodV(JNIEnv* env, jclass, jmethodID id, va_list)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    return jvm.m_switches.at(methodName(jvm, id)) ? JNI_TRUE : JNI_FALSE;
}

void JNICALL callStaticVoidMethodV(JNIEnv* env, jclass, jmethodID id, va_list args)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    jstring message = va_arg(args, jstring);
    jint level = va_arg(args, jint);
    if (methodName(jvm, id) == "trace")
        jvm.m_lines.push_back({*reinterpret_cast<std::string*>(message), level});
}

jstring JNICALL newStringUTF(JNIEnv* env, const char* text)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    jvm.m_strings.emplace_back(text);
    return reinterpret_cast<jstring>(&jvm.m_strings.back());
}

void JNICALL deleteLocalRef(JNIEnv*, jobject) {}

jboolean JNICALL exceptionCheck(JNIEnv* env) { return of(env).m_pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL exceptionClear(JNIEnv* env) { of(env).m_pending = false; }

FakeJvm::Array& arrayOf(jarray array) { return *reinterpret_cast<FakeJvm::Array*>(array); }

jsize JNICALL getArrayLength(JNIEnv* env, jarray array)
{
    checkPending(of(env));
    return static_cast<jsize>(arrayOf(array).bytes.size());
}

jbyte* JNICALL getByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy)
{
    FakeJvm& jvm = of(env);
    checkPending(jvm);
    ++jvm.m_pins;
    if (isCopy != nullptr)
        *isCopy = JNI_FALSE;
    return arrayOf(array).bytes.data();
}

void JNICALL releaseByteArrayElements(JNIEnv* env, jbyteArray, jbyte*, jint)
{
    ++of(env).m_releases;
}

jint JNICALL attachCurrentThread(JavaVM* vm, void** penv, void*)
{
    FakeJvm& jvm = of(vm);
    if (jvm.m_attachFails)
        return JNI_ERR;
    *penv = jvm.env();
    return JNI_OK;
}

jint JNICALL getEnv(JavaVM* vm, void** penv, jint)
{
    *penv = of(vm).env();
    return JNI_OK;
}

} // namespace

struct FakeJvm::Impl {
    JNINativeInterface_ functions{};
    JNIInvokeInterface_ invoke{};
    EnvBox env{};
    VmBox vm{};
};

FakeJvm::FakeJvm() : m_impl(new Impl)
{
    setSwitches(false, false, false, false);
    JNINativeInterface_& f = m_impl->functions;
    f.FindClass = findClass;
    f.GetStaticMethodID = getStaticMethodID;
    f.CallStaticBooleanMethodV = callStaticBooleanMethodV;
    f.CallStaticVoidMethodV = callStaticVoidMethodV;
    f.NewStringUTF = newStringUTF;
    f.DeleteLocalRef = deleteLocalRef;
    f.ExceptionCheck = exceptionCheck;
    f.ExceptionClear = exceptionClear;
    f.GetArrayLength = getArrayLength;
    f.GetByteArrayElements = getByteArrayElements;
    f.ReleaseByteArrayElements = releaseByteArrayElements;
    m_impl->invoke.AttachCurrentThread = attachCurrentThread;
    m_impl->invoke.GetEnv = getEnv;
    m_impl->env.env.functions = &m_impl->functions;
    m_impl->env.owner = this;
    m_impl->vm.vm.functions = &m_impl->invoke;
    m_impl->vm.owner = this;
}

FakeJvm::~FakeJvm() = default;

JavaVM* FakeJvm::vm() { return &m_impl->vm.vm; }
JNIEnv* FakeJvm::env() { return &m_impl->env.env; }

void FakeJvm::setSwitches(bool debug, bool info, bool warn, bool error)
{
    m_switches["traceLogDebugEnabled"] = debug;
    m_switches["traceLogInfoEnabled"] = info;
    m_switches["traceLogWarnEnabled"] = warn;
    m_switches["traceLogErrorEnabled"] = error;
}

void FakeJvm::forgetAll()
{
    m_lines.clear();
    m_strings.clear();
    m_arrays.clear();
}

void FakeJvm::removeMethod(const std::string& name) { m_removed.insert(name); }
void FakeJvm::setClassFound(bool found) { m_classFound = found; }
void FakeJvm::setAttachFails(bool fails) { m_attachFails = fails; }

std::vector<std::string> FakeJvm::texts() const
{
    std::vector<std::string> result;
    for (const TraceLine& line : m_lines)
        result.push_back(line.text);
    return result;
}

std::vector<std::string> FakeJvm::textsAt(int level) const
{
    std::vector<std::string> result;
    for (const TraceLine& line : m_lines)
        if (line.level == level)
            result.push_back(line.text);
    return result;
}

jbyteArray FakeJvm::byteArray(const std::vector<uint8_t>& bytes)
{
    m_arrays.push_back(Array{std::vector<jbyte>(bytes.begin(), bytes.end())});
    m_arrays.back().bytes.reserve(1); // a real JVM gives a pointer for an empty array too
    return reinterpret_cast<jbyteArray>(&m_arrays.back());
}

jbyteArray FakeJvm::byteArray(const std::string& text)
{
    return byteArray(std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace qvtest
