// Open/close cycles of every decoder through the natives, in every state a close can meet: never fed,
// fed its first call only, fed the whole stream, replaced by a second open under the same id.
// Leaks are caught by LeakSanitizer (build-asan); in a plain build the heap in use must come back to
// where it was after the first cycles.
#include <malloc.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "native_jvm.h"

using namespace qvstress;

namespace {

int cycles()
{
    const char* text = std::getenv("QV_SOAK_CYCLES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 20;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class OpenCloseCycles : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        s_jvm = std::make_unique<FakeJvm>();
        s_jvm->setSwitches(false, true, true, true);
        s_jvm->keepLinesFrom(2);
        s_library = std::make_unique<Library>(*s_jvm);
        s_media = std::make_unique<MediaDir>();
    }
    static void TearDownTestSuite()
    {
        s_media.reset();
        s_library.reset();
        s_jvm.reset();
    }

    // One cycle of each kind of close.
    void cycle(const Stream& stream)
    {
        const Library& library = *s_library;
        const Kind kind = stream.kind;
        ASSERT_TRUE(library.close(kind, library.open(kind, 1), 1));

        Stream first{kind, {stream.calls.front()}};
        Output out;
        ASSERT_TRUE(decodePass(library, first, {0, 160, 90}, 2, out));
        ASSERT_TRUE(decodePass(library, stream, {1, 0, 0}, 3, out));
        EXPECT_FALSE(out.hashes.empty());

        library.open(kind, 4);
        ASSERT_TRUE(library.close(kind, library.open(kind, 4), 4));
    }

    static std::unique_ptr<FakeJvm> s_jvm;
    static std::unique_ptr<Library> s_library;
    static std::unique_ptr<MediaDir> s_media;
};

std::unique_ptr<FakeJvm> OpenCloseCycles::s_jvm;
std::unique_ptr<Library> OpenCloseCycles::s_library;
std::unique_ptr<MediaDir> OpenCloseCycles::s_media;

TEST_P(OpenCloseCycles, LeaveNothingBehind)
{
    const Stream stream = s_media->make(GetParam(), "96x64", 6, 0.2);
    for (int i = 0; i < 3; ++i) // first-use tables of the codec libraries
        cycle(stream);
    s_jvm->clearLines();
    const size_t before = heapInUse();
    const int n = cycles();
    for (int i = 0; i < n; ++i) {
        cycle(stream);
        // Only the registry's own lines: no decoder complained on the way.
        for (const TraceLine& line : s_jvm->lines())
            EXPECT_EQ(2, line.level) << line.text;
        s_jvm->clearLines();
    }
    const size_t after = heapInUse();
    EXPECT_EQ(0u, s_jvm->liveStrings());
    if (before == 0)
        return; // the sanitizer owns the heap and does the counting
    // Allocator noise stays within some tens of KiB; a decoder kept alive holds far more than this.
    EXPECT_LT(after, before + 256 * 1024) << "heap grew from " << before << " to " << after;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, OpenCloseCycles, ::testing::ValuesIn(ALL_KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(kindName(info.param)); });

} // namespace
