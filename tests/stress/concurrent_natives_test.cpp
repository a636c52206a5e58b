// Decoders of every kind decoding at once through the natives, each on its own thread, while other
// threads open and close further instance ids (some twice, so the second open replaces the first).
// Each pass must deliver exactly what a single-threaded pass delivers, and the registry lines must
// tell one consistent story. Built once more under ThreadSanitizer (label tsan).
#include <atomic>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "native_jvm.h"

using namespace qvstress;

namespace {

int passes()
{
    const char* text = std::getenv("QV_STRESS_PASSES");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 3;
}

struct Job {
    const Stream* stream;
    VideoSetup setup;
    Output reference;
};

// What a churn thread did.
struct Churn {
    int opens = 0;
    int failedOpens = 0;
    int closes = 0;
    int failedCloses = 0;
};

void churn(const Library& library, jint firstId, const std::atomic<bool>& stop, Churn& out)
{
    for (int round = 0; !stop; ++round) {
        const Kind kind = ALL_KINDS[round % 6];
        const jint id = firstId + round % 7;
        // Every third round the same id twice: the first decoder goes with the replacement.
        jlong handle = 0;
        for (int open = 0; open < (round % 3 == 0 ? 2 : 1); ++open) {
            handle = library.open(kind, id);
            ++out.opens;
            out.failedOpens += handle == 0;
        }
        if (handle != 0) {
            ++out.closes;
            out.failedCloses += !library.close(kind, handle, id);
        }
    }
}

// Open lines name a handle per id; every close must name the handle of the last open of its id and find it.
void expectConsistentRegistryLines(const std::vector<TraceLine>& lines, int maxEntries, int opens, int closes)
{
    const std::regex openLine(R"(Tavimbra\[open(Video|Audio)Decoder\] - Instance:(-?\d+), ID:(\d+))");
    const std::regex closeLine(R"(Tavimbra\[close(Video|Audio)Decoder\] - Instance:(-?\d+), JAVA ID:(\d+), )"
                               R"(MAP ID:(\d+), REMOVED FROM INTERNAL MAP, SIZE: (\d+))");
    std::map<std::string, std::set<std::string>> opened; // kind:id -> handles opened under it
    int openLines = 0, closeLines = 0;
    std::smatch m;
    for (const TraceLine& line : lines) {
        if (std::regex_match(line.text, m, openLine)) {
            EXPECT_EQ(2, line.level) << line.text;
            opened[m[1].str() + ":" + m[2].str()].insert(m[3]);
            ++openLines;
        } else if (std::regex_match(line.text, m, closeLine)) {
            EXPECT_EQ(2, line.level) << line.text;
            EXPECT_EQ(m[3], m[4]) << line.text;
            EXPECT_EQ(1u, opened[m[1].str() + ":" + m[2].str()].count(m[4])) << "never opened: " << line.text;
            EXPECT_LE(std::stoi(m[5]), maxEntries) << line.text;
            ++closeLines;
        } else {
            ADD_FAILURE() << "unexpected line: " << line.text;
        }
    }
    EXPECT_EQ(opens, openLines);
    EXPECT_EQ(closes, closeLines);
}

TEST(ConcurrentNatives, EveryKindDecodesInThreadsAsAlone)
{
    FakeJvm jvm;
    jvm.setSwitches(true, true, true, true); // decoders build their debug lines too
    jvm.keepLinesFrom(2);
    Library library(jvm);
    jvm.clearLines(); // the library's own start-up lines
    MediaDir media;
    std::vector<Stream> streams; // not resized below: the jobs point into it
    for (Kind kind : ALL_KINDS)
        streams.push_back(media.make(kind));
    // From 960 pixels wide the H.264 decoder runs a second decoding thread of its own.
    streams.push_back(media.make(Kind::H264, "960x96"));

    // Two setups per video kind (RGB32 into bars, YUV at the coded size), one per audio kind; each twice.
    std::vector<Job> jobs;
    for (const Stream& stream : streams) {
        if (isVideo(stream.kind)) {
            jobs.push_back({&stream, {0, 160, 90}, {}});
            jobs.push_back({&stream, {1, 0, 0}, {}});
        } else {
            jobs.push_back({&stream, {0, 0, 0}, {}});
        }
    }
    jint id = 100;
    for (Job& job : jobs) {
        ASSERT_TRUE(decodePass(library, *job.stream, job.setup, id++, job.reference)) << kindName(job.stream->kind);
        EXPECT_GE(job.reference.hashes.size(), 3u) << kindName(job.stream->kind);
        EXPECT_EQ(0, job.reference.invalid) << kindName(job.stream->kind);
    }
    int opens = static_cast<int>(jobs.size()), closes = opens;

    const int copies = 2, rounds = passes();
    std::vector<std::thread> workers;
    std::vector<int> mismatches(jobs.size() * copies, 0), failures(jobs.size() * copies, 0);
    for (size_t j = 0; j < jobs.size(); ++j) {
        for (int c = 0; c < copies; ++c) {
            const size_t slot = j * copies + c;
            const jint workerId = 1000 + static_cast<jint>(slot);
            workers.emplace_back([&, j, slot, workerId] {
                for (int round = 0; round < rounds; ++round) {
                    Output out;
                    failures[slot] += !decodePass(library, *jobs[j].stream, jobs[j].setup, workerId, out);
                    mismatches[slot] += out.hashes != jobs[j].reference.hashes || out.invalid != 0;
                }
            });
        }
    }
    std::atomic<bool> stop(false);
    Churn churns[2];
    std::thread churners[2] = {std::thread([&] { churn(library, 5000, stop, churns[0]); }),
                               std::thread([&] { churn(library, 6000, stop, churns[1]); })};
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    for (std::thread& churner : churners)
        churner.join();

    for (size_t slot = 0; slot < mismatches.size(); ++slot) {
        EXPECT_EQ(0, failures[slot]) << kindName(jobs[slot / copies].stream->kind) << " open or close failed";
        EXPECT_EQ(0, mismatches[slot]) << kindName(jobs[slot / copies].stream->kind) << " output differs";
    }
    opens += static_cast<int>(workers.size()) * rounds;
    closes += static_cast<int>(workers.size()) * rounds;
    for (const Churn& c : churns) {
        EXPECT_GT(c.opens, 0);
        EXPECT_EQ(0, c.failedOpens);
        EXPECT_EQ(0, c.failedCloses);
        opens += c.opens - c.failedOpens;
        closes += c.closes;
    }
    // Each registry can hold every worker's id and seven churn ids per churn thread.
    expectConsistentRegistryLines(jvm.lines(), static_cast<int>(workers.size()) + 14, opens, closes);
    EXPECT_GT(jvm.lineCount(1), 0u);
    EXPECT_EQ(0u, jvm.liveStrings());

    // Nothing was left behind in either registry.
    for (Kind kind : {Kind::MPEG2, Kind::AAC}) {
        jvm.clearLines();
        ASSERT_TRUE(library.close(kind, library.open(kind, 99999), 99999));
        const std::vector<TraceLine> lines = jvm.lines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_NE(std::string::npos, lines[1].text.find("REMOVED FROM INTERNAL MAP, SIZE: 0")) << lines[1].text;
    }
}

// Components that each call initClass before their decoders, from threads of their own: initClass again and
// again while other threads open, decode and close. The registry lock must stay the one lock: every close
// finds its decoder and every pass delivers what it delivers alone.
TEST(ConcurrentNatives, InitClassFromEveryThreadLeavesOpensAndClosesAlone)
{
    FakeJvm jvm;
    jvm.keepLinesFrom(2);
    Library library(jvm);
    MediaDir media;
    Stream stream = media.make(Kind::AAC);
    stream.calls.resize(3); // short passes: opens and closes come thick
    const VideoSetup audio{0, 0, 0};
    Output alone;
    ASSERT_TRUE(decodePass(library, stream, audio, 1999, alone));
    ASSERT_FALSE(alone.hashes.empty());
    jvm.clearLines();

    const int threads = 16, rounds = 100 * passes();
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                failures[t] += QV_NATIVE(initClass)(library.env(), library.cls()) != JNI_TRUE;
                Output out;
                failures[t] += !decodePass(library, stream, audio, 2000 + t, out) || out.hashes != alone.hashes;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    // One line per initClass, open and close, and nothing else (no close that missed its entry).
    std::map<std::string, size_t> kinds;
    for (const std::string& text : jvm.texts()) {
        if (text == "Tavimbra[initClass] - Result:1")
            ++kinds["initClass"];
        else if (text.rfind("Tavimbra[openAudioDecoder] - Instance:", 0) == 0)
            ++kinds["open"];
        else if (text.find("REMOVED FROM INTERNAL MAP") != std::string::npos)
            ++kinds["close"];
        else
            ++kinds[text];
    }
    const size_t calls = static_cast<size_t>(threads) * rounds;
    EXPECT_EQ((std::map<std::string, size_t>{{"close", calls}, {"initClass", calls}, {"open", calls}}), kinds);
}

} // namespace
