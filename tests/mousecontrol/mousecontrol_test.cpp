// The library driven against private Xvfb servers, watched by a second X
// client in this process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "c_host.h"
#include "mousecontrol.h"
#include "xwatch.h"

using namespace mctest;

namespace {

constexpr milliseconds kPrompt{3000};  // bound for what must happen at once
// Log lines the worker prints; the tests count them or check the order they appear in.
const std::string kTimerExpired = "mouseMoveThread: penup timer expired\n";
const std::string kExitingLoop = "mouseMoveThread: thread is exiting loop\n";
const std::string kExiting = "mouseMoveThread: thread exiting\n";

// Display numbers come from the environment list. A test that asks for a second server throws, and
// so fails, when fewer are listed.
int server(size_t index = 0) {
    const std::vector<int> displays = xvfbDisplays();
    if (displays.size() <= index) throw std::runtime_error("run under with-xvfb.sh");
    return displays[index];
}

// Width, height and offsets stay zero. The cases below expect zero to mean the whole 1024x768
// screen.
HostConfig enabledOn(int displayNumber) {
    HostConfig config{};
    config.displayNumber = displayNumber;
    config.enabled = 1;
    config.primaryButton = 1;
    config.secondaryButton = 3;
    return config;
}

// A control record started through the C host and destroyed at scope end.
class Record {
public:
    // The start result is not checked; later pointer or log checks show whether the worker ran.
    explicit Record(const HostConfig &config) { c_host_start(&block_, &config); }
    ~Record() {
        // live_ is cleared by destroy(), so a record destroyed explicitly is not destroyed a
        // second time here.
        if (live_) mouseControlThread_destroy(&block_);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    void report(unsigned int x, unsigned int y, int state) { c_host_report(&block_, x, y, state); }
    void destroy() {
        live_ = false;
        mouseControlThread_destroy(&block_);
    }
    int waiting() {
        // waiting is read under the record's mutex, the same lock the host takes when it writes
        // the record.
        pthread_mutex_lock(&block_.mutex);
        const int value = block_.waiting;
        pthread_mutex_unlock(&block_.mutex);
        return value;
    }
    bool waitUntilBlocked(milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        // Polls every millisecond until the worker marks itself as waiting, and gives up at the
        // timeout.
        while (waiting() != 1) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }
    // The worker holds the mutex through its pass; nothing else does here.
    bool waitUntilActing(milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        // A successful trylock means nobody holds the mutex, so it is released at once and tried
        // again. The first failure means the worker is inside its pass.
        while (pthread_mutex_trylock(&block_.mutex) == 0) {
            pthread_mutex_unlock(&block_.mutex);
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }

private:
    MouseControlBlock block_{};
    bool live_ = true;
};

// Each piece is searched only after the end of the previous match. For text "ab", {"a","b"} is in
// order but {"b","a"} is not.
bool inOrder(const std::string &text, const std::vector<std::string> &pieces) {
    size_t at = 0;
    for (const std::string &piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos) return false;
        at += piece.size();
    }
    return true;
}

class XTestBed : public ::testing::Test {
protected:
    // Parks the pointer at (5,5) so a test can tell that nothing moved it.
    void SetUp() override { watch.warp(5, 5); }

    StdoutCapture capture;  // first in, last out: outlives every record
    // Declared after capture, so it is built after stdout is redirected and closed before capture
    // ends.
    XWatch watch{server()};
};

// --- pen states ---------------------------------------------------------

struct ButtonEvent {
    int type;
    unsigned int button;
};

// A pen case: the reported state, the raw enabled value, the configured primary button, the
// expected button events in order, and the expected counts of press lines and timer expiries.
struct PenCase {
    const char *name;
    int state;
    int enabled;
    int primaryButton;
    std::vector<ButtonEvent> events;
    int pressLines;
    int timerExpiries;
};

// Lets gtest print the case name instead of raw bytes.
void PrintTo(const PenCase &c, std::ostream *os) { *os << c.name; }

class PenStates : public XTestBed, public ::testing::WithParamInterface<PenCase> {};

// x 2048, y 1024 on the 1024x768 screen (record width and height 0).
constexpr int kPenX = 512;
constexpr int kPenY = 192;

TEST_P(PenStates, ButtonsPositionAndTimeOut) {
    const PenCase &c = GetParam();
    watch.watchButtons();
    HostConfig config = enabledOn(server());
    config.enabled = c.enabled;
    config.primaryButton = c.primaryButton;
    Record record(config);
    record.report(2048, 1024, c.state);

    // Gather until everything expected came (or a generous bound passed),
    // then a quiet spell to catch anything extra.
    std::vector<XButtonEvent> events;
    const auto end = Clock::now() + milliseconds(5000);
    // Stops early once every expected event and timer expiry has arrived, or after 5 seconds.
    while (Clock::now() < end && (events.size() < c.events.size() ||
                                  capture.count(kTimerExpired) < c.timerExpiries)) {
        if (auto event = watch.nextButtonEvent(milliseconds(20))) events.push_back(*event);
    }
    // The quiet spell catches a surplus event that a matching count would otherwise hide.
    for (const XButtonEvent &event : watch.buttonEventsDuring(milliseconds(300)))
        events.push_back(event);

    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, c.events[i].type) << "event " << i;
        EXPECT_EQ(events[i].button, c.events[i].button) << "event " << i;
        EXPECT_EQ(events[i].x_root, kPenX) << "event " << i;
        EXPECT_EQ(events[i].y_root, kPenY) << "event " << i;
    }
    // The press must last between 140 ms and 2000 ms by the server's event timestamps.
    if (c.state == 1 && events.size() == 2) {
        const long heldMs = static_cast<long>(events[1].time - events[0].time);
        EXPECT_GE(heldMs, 140);
        EXPECT_LE(heldMs, 2000);
    }
    const Pointer p = watch.pointer();
    // Only the low byte of enabled counts. 256 leaves the pointer at (5,5), while 257 moves it to
    // (512,192).
    EXPECT_EQ(p.x, c.enabled & 0xff ? kPenX : 5);
    EXPECT_EQ(p.y, c.enabled & 0xff ? kPenY : 5);
    EXPECT_EQ(p.mask, 0u) << "a button is still down";
    EXPECT_EQ(capture.count("mousePress: begin2\n"), c.pressLines);
    EXPECT_EQ(capture.count(kTimerExpired), c.timerExpiries);
}

const ButtonEvent press1{ButtonPress, 1}, release1{ButtonRelease, 1};

// A disabled record still expects one timer expiry, even though it sends no events.
INSTANTIATE_TEST_SUITE_P(
    Reports, PenStates,
    ::testing::Values(
        PenCase{"PenDownPressesAndTimesOut", 1, 1, 1, {press1, release1}, 1, 1},
        PenCase{"SecondaryClick", 2, 1, 1, {{ButtonPress, 3}, {ButtonRelease, 3}}, 1, 1},
        PenCase{"MoveOnlyStillTimesOut", 5, 1, 1, {}, 0, 1},
        PenCase{"PenUpHasNoTimeOut", 0, 1, 1, {}, 0, 0},
        PenCase{"ConfiguredPrimaryButton", 1, 1, 2, {{ButtonPress, 2}, {ButtonRelease, 2}}, 1, 1},
        PenCase{"DisabledSendsNothing", 1, 0, 1, {}, 0, 1},
        PenCase{"OnlyTheLowByteEnables", 1, 256, 1, {}, 0, 1},
        PenCase{"LowByteSetEnables", 1, 257, 1, {press1, release1}, 1, 1}),
    [](const ::testing::TestParamInfo<PenCase> &info) { return std::string(info.param.name); });

class PenUp : public XTestBed {};

TEST_F(PenUp, ReleasesAtOnceWhereItIsReported) {
    watch.watchButtons();
    Record record(enabledOn(server()));
    record.report(2048, 1024, 1);
    const auto pressed = watch.nextButtonEvent(kPrompt);
    ASSERT_TRUE(pressed && pressed->type == ButtonPress);

    // Scaled to the 1024x768 screen: 1024*1024/4096 = 256 and 2048*768/4096 = 384.
    record.report(1024, 2048, 0);  // (256, 384)
    const auto released = watch.nextButtonEvent(kPrompt);
    ASSERT_TRUE(released && released->type == ButtonRelease);
    EXPECT_EQ(released->button, 1u);
    EXPECT_EQ(released->x_root, 256);
    EXPECT_EQ(released->y_root, 384);
    // The pen-up release ends the press, so no further events and no timer expiry follow.
    EXPECT_TRUE(watch.buttonEventsDuring(milliseconds(400)).empty());
    EXPECT_EQ(capture.count(kTimerExpired), 0);
}

// --- scaling --------------------------------------------------------------

struct ScaleCase {
    unsigned int width, height, x, y, xOffset, yOffset;
    int pixelX, pixelY;
};

void PrintTo(const ScaleCase &c, std::ostream *os) {
    *os << "width " << c.width << " height " << c.height << " x " << c.x << " y " << c.y
        << " offsets " << c.xOffset << "," << c.yOffset;
}

class Scaling : public XTestBed, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, PlacesThePointer) {
    const ScaleCase &c = GetParam();
    MouseControlBlock record{};
    record.xOffset = c.xOffset;
    record.yOffset = c.yOffset;
    // Called directly with a zeroed record that carries only the offsets.
    mouseControlThread_moveMouse(&record, c.x, c.y, server(), 0, c.width, c.height, 1);
    // The move syncs before it returns, so the server has it already.
    const Pointer p = watch.pointer();
    EXPECT_EQ(p.x, c.pixelX);
    EXPECT_EQ(p.y, c.pixelY);
    EXPECT_EQ(dpy, nullptr) << "the connection stays open after a move";
}

// Expected pixels are offset + coordinate*size/4096, truncated, with size 0 meaning the screen
// size. For the last case, 2047*1024/4096 = 511, plus 3 gives 514, and 4096*600/4096 + 7 gives
// 607.
INSTANTIATE_TEST_SUITE_P(
    Moves, Scaling,
    ::testing::Values(ScaleCase{800, 600, 2048, 2048, 0, 0, 400, 300},
                      ScaleCase{1024, 768, 1, 1, 0, 0, 0, 0},
                      ScaleCase{300, 200, 4096, 4096, 100, 50, 400, 250},
                      ScaleCase{0, 0, 2048, 1024, 0, 0, 512, 192},
                      ScaleCase{800, 0, 1024, 2048, 0, 0, 200, 384},
                      ScaleCase{0, 600, 2047, 4096, 3, 7, 514, 607}));

TEST_F(Scaling, ThroughTheRecordWithOffsets) {
    HostConfig config = enabledOn(server());
    config.width = 300;
    config.height = 200;
    config.xOffset = 100;
    config.yOffset = 50;
    Record record(config);
    record.report(4096, 2048, 5);
    // 4096*300/4096 + 100 = 400, and 2048*200/4096 + 50 = 150.
    EXPECT_TRUE(watch.waitForPointer(400, 150, kPrompt));
}

// --- the shared connection (needs a fresh process and two servers) -----

class Connection : public XTestBed {};

TEST_F(Connection, FollowsTheNumbersAndReusesAnOpenConnection) {
    const int a = server(0), b = server(1);
    XWatch other(b);
    other.warp(7, 7);

    EXPECT_EQ(mouseControlThread_getScreenWidth(a, 0), 1024);
    EXPECT_TRUE(inOrder(capture.text(), {"The display has changed to " + std::to_string(a) + "\n",
                                         "The screen has changed to 0\n"}));
    EXPECT_NE(dpy, nullptr) << "a size query leaves the connection open";
    EXPECT_EQ(mouseControlThread_getScreenHeight(a, 0), 768);
    // Screen 1 does not exist on the Xvfb server, so the query yields 0. It still announces a
    // screen change, which is the third line counted next.
    EXPECT_EQ(mouseControlThread_getScreenWidth(a, 1), 0) << "no such screen on this connection";
    EXPECT_EQ(capture.count("has changed"), 3);

    // The move announces display b but goes out on the open connection to a.
    MouseControlBlock record{};
    mouseControlThread_moveMouse(&record, 2048, 2048, b, 0, 100, 100, 1);
    EXPECT_EQ(capture.count("The display has changed to " + std::to_string(b) + "\n"), 1);
    EXPECT_EQ(dpy, nullptr);
    // 2048*100/4096 = 50 lands on server a, and server b's pointer stays at the 7 warped above.
    EXPECT_EQ(watch.pointer().x, 50);
    EXPECT_EQ(other.pointer().x, 7);

    mouseControlThread_moveMouse(&record, 2048, 2048, b, 0, 200, 200, 1);
    // Now the move reaches b: 2048*200/4096 = 100.
    EXPECT_EQ(other.pointer().x, 100);
    EXPECT_EQ(other.pointer().y, 100);

    mouseControlThread_processEvents(b, 0, 1);
    EXPECT_EQ(dpy, nullptr);
    // Between the queries and here the count rises from three to five. One of those lines is the
    // single display-b line checked above.
    EXPECT_EQ(capture.count("has changed"), 5);
}

// --- reports --------------------------------------------------------------

class Reports : public XTestBed {};

TEST_F(Reports, ReportRightAfterInitIsApplied) {
    // Most likely stored before the worker first waits.
    Record record(enabledOn(server()));
    // 1024*1024/4096 = 256 and 1024*768/4096 = 192.
    record.report(1024, 1024, 0);
    EXPECT_TRUE(watch.waitForPointer(256, 192, kPrompt));
}

TEST_F(Reports, LastOfABurstStands) {
    Record record(enabledOn(server()));
    // Three hundred reports in a row, each overwriting the last. Only the final one must take
    // effect.
    for (unsigned int i = 0; i < 300; ++i) record.report(16 * i, 8 * i, 0);
    record.report(3072, 3072, 0);  // (768, 576)
    EXPECT_TRUE(watch.waitForPointer(768, 576, kPrompt));
    // The pointer must still be there after a pause, so no earlier report was replayed late.
    std::this_thread::sleep_for(milliseconds(300));
    const Pointer p = watch.pointer();
    EXPECT_EQ(p.x, 768);
    EXPECT_EQ(p.y, 576);
}

TEST_F(Reports, ReportWhileTheWorkerActsIsApplied) {
    Record record(enabledOn(server()));
    ASSERT_TRUE(record.waitUntilBlocked(kPrompt));
    watch.grabServer();  // the worker's pass stalls on its X work
    record.report(1024, 1024, 0);
    // The grab stalls the worker inside its pass while it holds the mutex, so the next report can
    // only queue.
    ASSERT_TRUE(record.waitUntilActing(kPrompt));
    std::thread late([&] { record.report(2048, 2048, 0); });  // blocks behind the pass
    // Gives the late report time to reach the lock before the pass is released.
    std::this_thread::sleep_for(milliseconds(100));
    watch.ungrabServer();
    late.join();
    // 2048 maps to (512,384), so the report made during the pass was applied after it.
    EXPECT_TRUE(watch.waitForPointer(512, 384, kPrompt));
}

// --- destroy ----------------------------------------------------------------

class Destroy : public XTestBed, public ::testing::WithParamInterface<int> {};

TEST_P(Destroy, WhileWaiting) {
    Record record(enabledOn(server()));
    record.report(2048, 2048, GetParam());
    // Reaching the target shows the report was taken. waitUntilBlocked then confirms the worker is
    // waiting again before destroy.
    ASSERT_TRUE(watch.waitForPointer(512, 384, kPrompt));
    ASSERT_TRUE(record.waitUntilBlocked(kPrompt));
    record.destroy();
    EXPECT_TRUE(inOrder(capture.text(), {"Wait for threads and cleanup\n", kExitingLoop, kExiting}));
    // Destroy ends the wait, for both the unlimited wait and the timed one, without a timer
    // expiry.
    EXPECT_EQ(capture.count(kTimerExpired), 0);
}

// Pen up waits without limit, a move waits for the pen-up deadline.
INSTANTIATE_TEST_SUITE_P(Waits, Destroy, ::testing::Values(0, 5));

TEST_F(Destroy, WhileActingWaitsForThePass) {
    Record record(enabledOn(server()));
    ASSERT_TRUE(record.waitUntilBlocked(kPrompt));
    watch.grabServer();
    record.report(2048, 2048, 0);
    ASSERT_TRUE(record.waitUntilActing(kPrompt));

    std::atomic<bool> returned{false};
    std::thread host([&] {
        record.destroy();
        returned = true;
    });
    // While the server is grabbed, destroy must stay blocked behind the worker's pass.
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_FALSE(returned) << "destroy returned while the worker was still acting";
    watch.ungrabServer();
    host.join();

    EXPECT_EQ(watch.pointer().x, 512) << "the pass was cut short";
    const std::string text = capture.text();
    EXPECT_TRUE(inOrder(text, {"Wait for threads and cleanup\n", kExiting}));
    EXPECT_EQ(capture.count(kExiting), 1);
    // The loop-exit line may or may not appear here, but it may never appear twice.
    EXPECT_LE(capture.count(kExitingLoop), 1);
}

// --- two records on two servers ----------------------------------------------

class TwoRecords : public XTestBed {};

struct Region {
    int left, top, width, height;
    // Half-open bounds: left and top are inside, left+width and top+height are not.
    bool contains(const Pointer &p) const {
        return p.x >= left && p.x < left + width && p.y >= top && p.y < top + height;
    }
};

TEST_F(TwoRecords, DrivenAtOnceFromTwoThreads) {
    const int displays[2] = {server(0), server(1)};
    const Region regions[2] = {{0, 0, 400, 300}, {500, 400, 400, 300}};
    std::atomic<bool> driving{true};
    std::atomic<int> strayPositions{0};
    std::atomic<int> samples{0};

    // Each pointer, once in its record's region, must never leave it.
    std::thread sampler([&] {
        XWatch watches[2] = {XWatch(displays[0]), XWatch(displays[1])};
        bool entered[2] = {false, false};
        while (driving) {
            for (int i = 0; i < 2; ++i) {
                const Pointer p = watches[i].pointer();
                if (regions[i].contains(p))
                    entered[i] = true;
                else if (entered[i])
                    ++strayPositions;
            }
            ++samples;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    // The last coordinates each driver reported. Each thread writes only its own row, and the row
    // is read after join.
    unsigned int last[2][2] = {};
    auto drive = [&](int i) {
        HostConfig config = enabledOn(displays[i]);
        config.width = static_cast<unsigned int>(regions[i].width);
        config.height = static_cast<unsigned int>(regions[i].height);
        config.xOffset = static_cast<unsigned int>(regions[i].left);
        config.yOffset = static_cast<unsigned int>(regions[i].top);
        Record record(config);
        // A different seed per thread gives each server its own sequence of coordinates.
        unsigned int seed = 12345u + static_cast<unsigned int>(i);
        const int states[] = {1, 5, 1, 2, 0};
        const auto end = Clock::now() + milliseconds(3000);
        for (int n = 0; Clock::now() < end; ++n) {
            // Each coordinate takes the bits above the low 8 of the advanced seed, modulo 4096,
            // giving 0 to 4095.
            seed = seed * 1103515245u + 12345u;
            last[i][0] = (seed >> 8) % 4096;
            seed = seed * 1103515245u + 12345u;
            last[i][1] = (seed >> 8) % 4096;
            record.report(last[i][0], last[i][1], states[n % 5]);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // Lift the pen and let it land: destroy does not wait for a report.
        record.report(last[i][0], last[i][1], 0);
        // Expected landing pixel. For example, 2048 on the first region gives 0 + 2048*400/4096 =
        // 200.
        const int x = regions[i].left + static_cast<int>(last[i][0] * 400u / 4096u);
        const int y = regions[i].top + static_cast<int>(last[i][1] * 300u / 4096u);
        XWatch own(displays[i]);
        const auto settled = Clock::now() + milliseconds(10000);
        // Waits up to 10 seconds for the pointer to reach that pixel with no button down.
        for (Pointer p = own.pointer(); (p.x != x || p.y != y || p.mask != 0) && Clock::now() < settled;
             p = own.pointer())
            std::this_thread::sleep_for(milliseconds(1));
    };
    std::thread first(drive, 0), second(drive, 1);
    first.join();
    second.join();
    // The sampler stops only after both drivers have settled, so their last positions are checked
    // too.
    driving = false;
    sampler.join();

    for (int i = 0; i < 2; ++i) {
        XWatch check(displays[i]);
        const Pointer p = check.pointer();
        EXPECT_EQ(p.x, regions[i].left + static_cast<int>(last[i][0] * 400u / 4096u)) << "server " << i;
        EXPECT_EQ(p.y, regions[i].top + static_cast<int>(last[i][1] * 300u / 4096u)) << "server " << i;
        EXPECT_EQ(p.mask, 0u) << "server " << i;
    }
    EXPECT_GT(samples, 0);
    EXPECT_EQ(strayPositions, 0);
    // Neither record may log an X error or a failed open while both run at once.
    EXPECT_EQ(capture.count("Xlib error"), 0);
    EXPECT_EQ(capture.count("Cannot open Display"), 0);
}

// --- a display that cannot be opened ---------------------------------------

class Unopenable : public XTestBed {};

TEST_F(Unopenable, PrintsAndSendsNothing) {
    const int missing = unusedDisplayNumber();
    const std::string cannot = "Cannot open Display: " + std::to_string(missing) + " Screen: 0\n";
    watch.watchButtons();

    // A press on a display with no server prints its begin line, then the open failure, and leaves
    // dpy unset.
    mouseControlThread_mousePress(1, missing, 0, 1);
    EXPECT_TRUE(inOrder(capture.text(), {"mousePress: begin2\n", cannot}));
    EXPECT_EQ(dpy, nullptr);
    EXPECT_EQ(mouseControlThread_getScreenWidth(missing, 0), 0);
    mouseControlThread_processEvents(missing, 0, 1);
    EXPECT_TRUE(inOrder(capture.text(), {cannot, "An error occurred opening display\n"}));

    HostConfig config = enabledOn(missing);
    Record record(config);
    record.report(2048, 2048, 1);
    // The pen-down timer still expires even though nothing could be sent.
    EXPECT_TRUE(capture.waitFor(kTimerExpired, 1, kPrompt));
    record.destroy();
    EXPECT_TRUE(watch.buttonEventsDuring(milliseconds(100)).empty());
    // The real server's pointer stays at the (5,5) from SetUp.
    EXPECT_EQ(watch.pointer().x, 5);
    EXPECT_EQ(dpy, nullptr);

    // A name longer than its buffer is cut, not overrun.
    EXPECT_EQ(mouseControlThread_getScreenHeight(123456789, 0), 0);
    EXPECT_EQ(capture.count("Cannot open Display: 123456789 Screen: 0\n"), 1);

    // And the library still works afterwards.
    MouseControlBlock plain{};
    mouseControlThread_moveMouse(&plain, 0, 0, server(), 0, 100, 100, 1);
    EXPECT_EQ(watch.pointer().x, 0);
}

// --- protocol errors -------------------------------------------------------

class XErrors : public XTestBed {};

TEST_F(XErrors, ArePrintedAndTheLibraryGoesOn) {
    watch.watchButtons();
    // Button 200 is rejected by the server with BadValue. The error is printed and the connection
    // is dropped.
    mouseControlThread_mousePress(200, server(), 0, 1);  // no such button
    EXPECT_TRUE(inOrder(capture.text(), {"mousePress: begin2\n", "Xlib error: BadValue"}));
    EXPECT_EQ(dpy, nullptr);
    EXPECT_TRUE(watch.buttonEventsDuring(milliseconds(100)).empty());

    mouseControlThread_mousePress(1, server(), 0, 1);
    mouseControlThread_mouseRelease(1, server(), 0, 1);
    const auto press = watch.nextButtonEvent(kPrompt);
    const auto release = watch.nextButtonEvent(kPrompt);
    ASSERT_TRUE(press && release);
    EXPECT_EQ(press->type, ButtonPress);
    EXPECT_EQ(release->type, ButtonRelease);
    // The press and release that follow must produce no further error lines.
    EXPECT_EQ(capture.count("Xlib error"), 1);
}

// --- exported names ----------------------------------------------------------

TEST(Exports, EveryInterfaceNameIsUnmangled) {
    // RTLD_NOLOAD returns a handle only when the library is already loaded into this process, here
    // by linking.
    void *library = dlopen(MOUSECONTROL_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name :
         {"mouseControlThread_init", "mouseControlThread_destroy", "mouseControlThread_setMouseState",
          "mouseControlThread_moveMouse", "mouseControlThread_mousePress",
          "mouseControlThread_mouseRelease", "mouseControlThread_processEvents",
          "mouseControlThread_getScreenWidth", "mouseControlThread_getScreenHeight", "mouseMoveThread",
          "openDisplay", "closeDisplay", "myhandler", "checkResults", "display", "screen", "dpy", "win"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

}  // namespace

int main(int argc, char **argv) {
    // The library prints whole lines; a host watching them needs them as they come.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
