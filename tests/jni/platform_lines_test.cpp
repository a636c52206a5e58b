// The codec libraries' lines through the real natives, in the stand-in JVM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native_jvm.h"

using namespace qvstress;

namespace {

const int DEBUG_LEVEL = 1; // the Java class's LOG_DEBUG

// Every access unit after the first with a stretch of its data overwritten.
Stream damaged(Stream stream)
{
    for (size_t i = 1; i < stream.calls.size(); ++i) {
        Bytes& call = stream.calls[i];
        for (size_t k = call.size() / 2; k < call.size() / 2 + 24 && k < call.size(); ++k)
            call[k] = static_cast<uint8_t>(0x5A ^ k);
    }
    return stream;
}

} // namespace

// The decoder's own logger, made at its open, forwards its lines: a Java class it cannot fully link to is
// reported once for the decoder, not again with every call that has lines to forward.
TEST(PlatformLines, ALoggerThatCannotLinkSaysSoOncePerDecoder)
{
    FakeJvm jvm;
    jvm.setSwitches(true, true, true, true);
    jvm.removeMethod("traceLogWarnEnabled");
    const Library library(jvm);
    const MediaDir dir;
    const Stream stream = damaged(dir.make(Kind::H264, "1280x720", 10));
    Output out;
    testing::internal::CaptureStdout();
    const bool opened = decodePass(library, stream, VideoSetup{1, 0, 0}, 41, out);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);

    int forwarded = 0;
    for (const std::string& text : jvm.textsAt(DEBUG_LEVEL))
        forwarded += text.rfind("libavcodec: ", 0) == 0;
    EXPECT_GT(forwarded, 1) << "the damaged stream's lines reach Java";
    EXPECT_EQ("Cannot link to JAVA traceLogWarnEnabled()", said);
}
