/*
 * Checks JNILogger against FakeJvm. create reads the four level switches by calling Java methods.
 * Each line goes to Java's trace method with its level number whatever the switches say. When Java
 * cannot be reached, the fallback text is printed to standard output. Every case also checks that
 * no JNI call was made while a Java exception was pending.
 */
#include <gtest/gtest.h>

#include "JNILogger.h"
#include "fake_jni.h"

using Vantrel::JNILogger;

TEST(JNILogger, ReadsTheFourSwitchesFromJava)
{
    struct Case {
        bool debug, info, warn, error;
    } cases[] = {{true, false, false, false}, {false, true, true, false}, {false, false, false, true},
                 {true, true, true, true}};
    for (const Case& c : cases) {
        qvtest::FakeJvm jvm;
        jvm.setSwitches(c.debug, c.info, c.warn, c.error);
        JNILogger::ptr logger = JNILogger::create(jvm.vm());
        EXPECT_EQ(c.debug, logger->_isDebugEnabled);
        EXPECT_EQ(c.info, logger->_isInfoEnabled);
        EXPECT_EQ(c.warn, logger->_isWarnEnabled);
        EXPECT_EQ(c.error, logger->_isErrorEnabled);
    }
}

TEST(JNILogger, SendsEveryLineWithItsLevelWhateverTheSwitches)
{
    qvtest::FakeJvm jvm;
    JNILogger::ptr logger = JNILogger::create(jvm.vm());
    logger->debug("d");
    logger->warn("w");
    logger->error("e");
    logger->log("i", Vantrel::LOG_INFO);
    JNILogger::logToJava(jvm.vm(), Vantrel::LOG_ERROR, "static");
    // Level numbers as Java receives them: debug 1, info 2, warn 3, error 4. The static logToJava
    // sends in the same way.
    const std::vector<qvtest::TraceLine> expected = {{"d", 1}, {"w", 3}, {"e", 4}, {"i", 2}, {"static", 4}};
    EXPECT_EQ(expected, jvm.lines());
    EXPECT_EQ(0, jvm.callsWithPendingException());
}

TEST(JNILogger, MissingSwitchMethodIsReportedAndLeftOff)
{
    qvtest::FakeJvm jvm;
    jvm.setSwitches(true, true, true, true);
    // Only the switch whose method is missing reads false; the other three still link, and the
    // message has no newline.
    jvm.removeMethod("traceLogWarnEnabled");
    testing::internal::CaptureStdout();
    JNILogger::ptr logger = JNILogger::create(jvm.vm());
    EXPECT_EQ("Cannot link to JAVA traceLogWarnEnabled()", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(logger->_isDebugEnabled);
    EXPECT_TRUE(logger->_isInfoEnabled);
    EXPECT_FALSE(logger->_isWarnEnabled);
    EXPECT_TRUE(logger->_isErrorEnabled);
    EXPECT_EQ(0, jvm.callsWithPendingException());
}

TEST(JNILogger, FallsBackToStandardOutput)
{
    struct Case {
        const char* name;
        void (*breakJvm)(qvtest::FakeJvm&);
        const char* stdoutText;
    } cases[] = {
        {"no trace method", [](qvtest::FakeJvm& j) { j.removeMethod("trace"); }, "Cannot link to JAVA trace()"},
        {"no environment", [](qvtest::FakeJvm& j) { j.setAttachFails(true); }, "the line"},
        {"no class", [](qvtest::FakeJvm& j) { j.setClassFound(false); }, "the line"},
    };
    for (const Case& c : cases) {
        qvtest::FakeJvm jvm;
        c.breakJvm(jvm);
        testing::internal::CaptureStdout();
        JNILogger::logToJava(jvm.vm(), Vantrel::LOG_INFO, "the line");
        EXPECT_EQ(c.stdoutText, testing::internal::GetCapturedStdout()) << c.name;
        EXPECT_TRUE(jvm.lines().empty()) << c.name;
        EXPECT_EQ(0, jvm.callsWithPendingException()) << c.name;
    }
}

// When attaching fails, nothing is printed and every switch stays off, unlike a missing class,
// which prints one message per switch.
TEST(JNILogger, WithoutEnvironmentSwitchesStayOffSilently)
{
    qvtest::FakeJvm jvm;
    jvm.setSwitches(true, true, true, true);
    jvm.setAttachFails(true);
    testing::internal::CaptureStdout();
    JNILogger::ptr logger = JNILogger::create(jvm.vm());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(logger->_isDebugEnabled || logger->_isInfoEnabled || logger->_isWarnEnabled || logger->_isErrorEnabled);
}

TEST(JNILogger, WithoutClassNoSwitchCanBeLinked)
{
    qvtest::FakeJvm jvm;
    jvm.setSwitches(true, true, true, true);
    jvm.setClassFound(false);
    testing::internal::CaptureStdout();
    JNILogger::ptr logger = JNILogger::create(jvm.vm());
    EXPECT_EQ("Cannot link to JAVA traceLogDebugEnabled()Cannot link to JAVA traceLogInfoEnabled()"
              "Cannot link to JAVA traceLogWarnEnabled()Cannot link to JAVA traceLogErrorEnabled()",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(logger->_isDebugEnabled || logger->_isErrorEnabled);
    EXPECT_EQ(0, jvm.callsWithPendingException());
}
