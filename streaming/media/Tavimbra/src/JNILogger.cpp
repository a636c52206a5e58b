/*
 * Sends log lines from native code to a static trace method of a Java class over JNI, and writes
 * them to stdout whenever Java cannot be reached. The constructor reads four static boolean
 * switches once, so isEnabled answers from cached flags without calling into the JVM. Each log
 * call attaches the calling thread, looks up the class and trace again, and clears any pending
 * Java exception after each JNI step. disableJava sets a process-wide flag; after that, no thread
 * attaches, every line goes to stdout, and later loggers start with all levels off.
 */
#include "JNILogger.h"

#include <atomic>
#include <cassert>
#include <cstdio>

namespace Vantrel {

namespace {

const char* const JAVA_CLASS_PATH = "com/vantrel/qorvista/streaming/media/codec/Tavimbra";

// Unbuffered-looking fallback: no line end and no flush, as the Java side expects.
void writeToStdout(const char* in_text) { std::fputs(in_text, stdout); }

// A failed lookup or a throwing Java method must not leave an exception pending.
bool clearPendingException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

// This flag is atomic because any logging thread may read it while another thread sets it.
std::atomic<bool> javaDisabled(false);

JNIEnv* attachCurrentThread(JavaVM* jvm)
{
    if (jvm == nullptr || javaDisabled.load())
        return nullptr;
    JNIEnv* env = nullptr;
    // A thread that is already attached gets its existing JNIEnv back.
    if (jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        return nullptr;
    return env;
}

jclass findJavaClass(JNIEnv* env)
{
    jclass javaClass = env->FindClass(JAVA_CLASS_PATH);
    // A class returned while an exception is pending is released and treated as missing.
    if (clearPendingException(env) && javaClass != nullptr) {
        env->DeleteLocalRef(javaClass);
        return nullptr;
    }
    return javaClass;
}

bool readSwitch(JNIEnv* env, jclass javaClass, const char* in_method)
{
    // Looks up a static boolean method that takes no arguments. With no class, the lookup is
    // skipped and the level stays off.
    jmethodID method = javaClass != nullptr ? env->GetStaticMethodID(javaClass, in_method, "()Z") : nullptr;
    if (method == nullptr) {
        clearPendingException(env);
        writeToStdout((std::string("Cannot link to JAVA ") + in_method + "()").c_str());
        return false;
    }
    jboolean value = env->CallStaticBooleanMethod(javaClass, method);
    // A switch whose Java method throws also counts as off.
    if (clearPendingException(env))
        return false;
    return value == JNI_TRUE;
}

} // namespace

JNILogger::ptr JNILogger::create(JavaVM* in_cachedJVM) { return ptr(new JNILogger(in_cachedJVM)); }

JNILogger::JNILogger(JavaVM* in_cachedJVM)
    : _cachedJVM(in_cachedJVM), _isDebugEnabled(false), _isInfoEnabled(false), _isWarnEnabled(false),
      _isErrorEnabled(false)
{
    // The assert is checked only in debug builds. Otherwise a null JVM leaves all four levels off,
    // because attachCurrentThread returns null.
    assert(in_cachedJVM != nullptr);
    JNIEnv* env = attachCurrentThread(_cachedJVM);
    if (env == nullptr)
        return;
    // Without the class none of the four switches can be linked.
    jclass javaClass = findJavaClass(env);
    _isDebugEnabled = readSwitch(env, javaClass, "traceLogDebugEnabled");
    _isInfoEnabled = readSwitch(env, javaClass, "traceLogInfoEnabled");
    _isWarnEnabled = readSwitch(env, javaClass, "traceLogWarnEnabled");
    _isErrorEnabled = readSwitch(env, javaClass, "traceLogErrorEnabled");
    // Local references live until the native frame returns, so the class is released here.
    if (javaClass != nullptr)
        env->DeleteLocalRef(javaClass);
}

void JNILogger::disableJava() { javaDisabled.store(true); }

// This only drops the pointer; the thread is not detached and the JVM is left running.
JNILogger::~JNILogger() { _cachedJVM = nullptr; }

bool JNILogger::isEnabled(LOG_LEVEL in_level) const
{
    switch (in_level) {
    case LOG_DEBUG:
        return _isDebugEnabled;
    case LOG_INFO:
        return _isInfoEnabled;
    case LOG_WARN:
        return _isWarnEnabled;
    case LOG_ERROR:
        return _isErrorEnabled;
    }
    // Any value outside the four levels reads as off.
    return false;
}

void JNILogger::log(const std::string& in_text, LOG_LEVEL in_level) const { logToJava(_cachedJVM, in_level, in_text); }

void JNILogger::logToJava(JavaVM* in_jvm, LOG_LEVEL in_level, const std::string& in_text)
{
    JNIEnv* env = attachCurrentThread(in_jvm);
    if (env == nullptr) {
        writeToStdout(in_text.c_str());
        return;
    }
    jclass javaClass = findJavaClass(env);
    if (javaClass == nullptr) {
        writeToStdout(in_text.c_str());
        return;
    }
    jmethodID trace = env->GetStaticMethodID(javaClass, "trace", "(Ljava/lang/String;I)V");
    // When trace cannot be linked, a fixed notice is printed instead of the line itself.
    if (trace == nullptr) {
        clearPendingException(env);
        writeToStdout("Cannot link to JAVA trace()");
        env->DeleteLocalRef(javaClass);
        return;
    }
    jstring message = env->NewStringUTF(in_text.c_str());
    if (message == nullptr) {
        clearPendingException(env);
        writeToStdout(in_text.c_str());
        env->DeleteLocalRef(javaClass);
        return;
    }
    // The level goes over as its integer enum value. An exception thrown by trace is cleared, and
    // the line is not written to stdout.
    env->CallStaticVoidMethod(javaClass, trace, message, static_cast<jint>(in_level));
    clearPendingException(env);
    env->DeleteLocalRef(message);
    env->DeleteLocalRef(javaClass);
}

} // namespace Vantrel
