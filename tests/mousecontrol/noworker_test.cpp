// A worker thread that cannot be started: pthread_create is stood in for
// here, ahead of the C library, and fails while asked to.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "mousecontrol.h"

namespace {
// Read by the pthread_create below, and set only around the init that must fail.
bool failThreadStart = false;
}

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                              void *(*start)(void *), void *arg) {
    // Fails without creating a thread, returning the same code a real shortage of threads would.
    if (failThreadStart) return EAGAIN;
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    // The next pthread_create in lookup order is found once and kept in a static for every later
    // call.
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attr, start, arg);
}

TEST(NoWorker, InitReportsItAndDestroyJoinsNothing) {
    MouseControlBlock record;
    std::memset(&record, 0xa5, sizeof record);  // as fresh from malloc
    failThreadStart = true;
    const int rc = mouseControlThread_init(&record);
    failThreadStart = false;
    // Init passes pthread_create's error straight through.
    EXPECT_EQ(rc, EAGAIN);

    MouseState report{100, 200, 1};
    EXPECT_EQ(mouseControlThread_setMouseState(&record, &report), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mouseControlThread_destroy(&record), 0);
    // With no worker, destroy prints only its cleanup line and no exit lines from the worker.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wait for threads and cleanup\n");
}

TEST(NoWorker, AWorkerStartsWhenThreadsCanBeMade) {
    MouseControlBlock record{};
    ASSERT_EQ(mouseControlThread_init(&record), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mouseControlThread_destroy(&record), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // When threads can be made, destroy joins a real worker, which prints its exit line.
    EXPECT_NE(out.find("mouseMoveThread: thread exiting\n"), std::string::npos) << out;
}
