// The stand-in JVM itself: what the library's tests and fuzz targets rely on it to catch.
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_jni.h"

using qvtest::ByteArray;
using qvtest::FakeJvm;
using qvtest::IntArray;

namespace {

// Uses the exact signature methodId requires; any other signature would return null and raise.
jmethodID traceMethod(JNIEnv* env, jclass cls) { return env->GetStaticMethodID(cls, "trace", "(Ljava/lang/String;I)V"); }

// Follows the sequence a native uses: make the string, pass it, then delete it, so liveStrings
// returns to 0 after each line.
void trace(JNIEnv* env, jclass cls, const std::string& text, jint level)
{
    jstring message = env->NewStringUTF(text.c_str());
    env->CallStaticVoidMethod(cls, traceMethod(env, cls), message, level);
    env->DeleteLocalRef(message);
}

TEST(FakeJvm, RegionsInsideAnArrayWriteExactlyThem)
{
    FakeJvm jvm;
    JNIEnv* env = jvm.env();
    IntArray ints(5);
    const jint picture[] = {7, 8, 9};
    // Start 2 with length 3 ends exactly at the size of 5, so it is allowed and fills the last
    // three elements.
    env->SetIntArrayRegion(ints.handle(), 2, 3, picture);
    env->SetIntArrayRegion(ints.handle(), 5, 0, nullptr); // empty region at the end: allowed
    EXPECT_EQ((std::vector<jint>{0, 0, 7, 8, 9}), ints.data());
    EXPECT_EQ(5, env->GetArrayLength(ints.handle()));

    ByteArray bytes(std::vector<jbyte>{1, 2, 3});
    const jbyte pcm[] = {-1};
    env->SetByteArrayRegion(bytes.handle(), 0, 1, pcm);
    EXPECT_EQ((std::vector<jbyte>{-1, 2, 3}), bytes.data());
    EXPECT_EQ(0, jvm.callsWithPendingException());
}

// Each case builds its own FakeJvm inside EXPECT_DEATH. The expected message is a regular
// expression, hence the escaped plus signs.
TEST(FakeJvmDeathTest, RefusesWhatARealVirtualMachineWouldNot)
{
    const jint ints[4] = {};
    const jbyte bytes[4] = {};
    struct Case {
        const char* name;
        std::function<void(FakeJvm&)> call;
        const char* message;
    } cases[] = {
        {"int region past the end",
         [&](FakeJvm& jvm) { IntArray a(4); jvm.env()->SetIntArrayRegion(a.handle(), 3, 2, ints); },
         "SetIntArrayRegion: region 3\\+2 outside an array of 4"},
        {"int region before the start",
         [&](FakeJvm& jvm) { IntArray a(4); jvm.env()->SetIntArrayRegion(a.handle(), -1, 1, ints); },
         "SetIntArrayRegion: region -1\\+1 outside an array of 4"},
        {"negative length", [&](FakeJvm& jvm) { IntArray a(4); jvm.env()->SetIntArrayRegion(a.handle(), 0, -1, ints); },
         "SetIntArrayRegion: region 0\\+-1 outside an array of 4"},
        {"start and length past 2^31",
         [&](FakeJvm& jvm) { IntArray a(4); jvm.env()->SetIntArrayRegion(a.handle(), INT_MAX, 2, ints); },
         "SetIntArrayRegion: region 2147483647\\+2 outside an array of 4"},
        {"byte region into an empty array",
         [&](FakeJvm& jvm) { ByteArray a; jvm.env()->SetByteArrayRegion(a.handle(), 0, 1, bytes); },
         "SetByteArrayRegion: region 0\\+1 outside an array of 0"},
        {"int region into a byte array",
         [&](FakeJvm& jvm) {
             ByteArray a(4);
             // The cast makes a byte array look like an int array; JavaArray<jint>::of then finds
             // no IntArray behind the handle and refuses.
             jvm.env()->SetIntArrayRegion(reinterpret_cast<jintArray>(a.handle()), 0, 1, ints);
         },
         "an array of another element type"},
        {"length of no array", [](FakeJvm& jvm) { jvm.env()->GetArrayLength(nullptr); }, "a null array"},
        {"trace with a deleted string",
         [](FakeJvm& jvm) {
             JNIEnv* env = jvm.env();
             jstring message = env->NewStringUTF("gone");
             env->DeleteLocalRef(message);
             env->CallStaticVoidMethod(jvm.cls(), traceMethod(env, jvm.cls()), message, 2);
         },
         "trace with a string that is not alive"},
        {"environment of another thread",
         [](FakeJvm& jvm) {
             JNIEnv* mainEnv = jvm.env();
             // mainEnv belongs to the test's thread, so using it inside the new thread fails
             // boxOf's thread check.
             std::thread([&] { mainEnv->NewStringUTF("x"); }).join();
         },
         "a JNIEnv used on a thread it does not belong to"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                FakeJvm jvm;
                c.call(jvm);
            },
            c.message)
            << c.name;
    }
}

TEST(FakeJvm, PendingExceptionBelongsToTheThreadThatRaisedIt)
{
    FakeJvm jvm;
    JNIEnv* env = jvm.env();
    // An unknown class path returns null and marks only this thread's env as pending.
    EXPECT_EQ(nullptr, env->FindClass("no/such/Class"));
    ASSERT_TRUE(env->ExceptionCheck());

    bool otherSawPending = true;
    std::thread([&] {
        JNIEnv* own = jvm.env();
        otherSawPending = own->ExceptionCheck();
        IntArray a(3);
        // These calls go through the other thread's own EnvBox, whose flag is clear, so they add
        // nothing to the pending count.
        own->GetArrayLength(a.handle());
        trace(own, jvm.cls(), "from the other thread", 2);
    }).join();
    EXPECT_FALSE(otherSawPending);
    EXPECT_EQ(0, jvm.callsWithPendingException());
    EXPECT_EQ(1u, jvm.lines().size());

    // Made while the FindClass exception is still pending on this thread, so it is counted exactly
    // once.
    env->NewStringUTF("while pending");
    EXPECT_EQ(1, jvm.callsWithPendingException());
    env->ExceptionClear();
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST(FakeJvm, TraceLinesFromManyThreadsAllArriveInTheirOrder)
{
    FakeJvm jvm;
    // Levels cycle from 1 to 4 by thread, and every line is kept because keptFrom stays 0.
    const int threads = 8, perThread = 2000;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&jvm, t] {
            JNIEnv* env = jvm.env();
            for (int i = 0; i < perThread; ++i)
                trace(env, jvm.cls(), std::to_string(t) + " " + std::to_string(i), 1 + t % 4);
        });
    for (std::thread& sender : senders)
        sender.join();

    const std::vector<qvtest::TraceLine> lines = jvm.lines();
    ASSERT_EQ(static_cast<size_t>(threads * perThread), lines.size());
    std::vector<int> next(threads, 0);
    int wrong = 0;
    // Lines from different threads may interleave, but each thread's numbers must arrive in order;
    // next[t] holds the number expected next from thread t.
    for (const qvtest::TraceLine& line : lines) {
        const int t = std::stoi(line.text);
        wrong += line.text != std::to_string(t) + " " + std::to_string(next[t]++) || line.level != 1 + t % 4;
    }
    EXPECT_EQ(0, wrong);
    // Every string made by trace was deleted, even with eight threads tracing at once.
    EXPECT_EQ(0u, jvm.liveStrings());
    EXPECT_EQ(0, jvm.callsWithPendingException());
}

} // namespace
