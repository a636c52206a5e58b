// How fast a touch report reaches the X server, and how close to 150 ms the
// pen-up release comes. Prints figures; judges nothing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mousecontrol.h"
#include "xwatch.h"

using namespace mctest;
using Micros = std::chrono::duration<double, std::micro>;

namespace {

// Keeps the library's own lines out of the figures.
class QuietStdout {
public:
    // Flushes before redirecting, so anything already buffered still reaches the real stdout. Only
    // the descriptor is swapped to /dev/null, so any output the library sends through that
    // descriptor is dropped until the destructor puts it back.
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    // Flushes again before restoring, so lines buffered while quiet go to /dev/null and do not
    // appear after the figures.
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    // A duplicate of the original stdout descriptor, owned by this object and closed once it has
    // been restored.
    int saved_;
};

// Wraps one control record: init, then display and enabled set under the record's mutex before any
// report, as the header requires; copying is deleted because the record must stay in place until
// destroy.
class Record {
public:
    explicit Record(int displayNumber) {
        mouseControlThread_init(&block_);
        pthread_mutex_lock(&block_.mutex);
        block_.displayNumber = displayNumber;
        block_.enabled = 1;
        pthread_mutex_unlock(&block_.mutex);
    }
    ~Record() { mouseControlThread_destroy(&block_); }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    // State 5 falls under "else move only" in the header, so it moves the pointer without buttons;
    // state 1 is pen down.
    void report(unsigned int x, unsigned int y, int state) {
        const MouseState s{x, y, state};
        mouseControlThread_setMouseState(&block_, &s);
    }

private:
    MouseControlBlock block_;
};

// Nearest rank with rounding on a sorted copy, leaving the caller's order alone: for 1000 values
// and p 0.99, 0.99 × 999 + 0.5 = 989.51, so index 989.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// From the report to the position another client sees; every report moves.
std::vector<double> reportLatencies(Record &record, XWatch &watch, int count) {
    std::vector<double> latencies;
    for (int i = -20; i < count; ++i) {  // the first 20 warm up
        // x runs 64, 72, … 3256 and then wraps; each step of 8 units is 2 pixels on a 1024-wide
        // screen, so every report lands on a new pixel. For x 64: y 4032, px 16, py 756.
        const unsigned int x = 64 + 8u * static_cast<unsigned int>((i + 20) % 400);
        const unsigned int y = 4096 - x;
        const int px = static_cast<int>(1024u * x / 4096u), py = static_cast<int>(768u * y / 4096u);
        const auto start = Clock::now();
        record.report(x, y, 5);
        // Busy-polls another client's view until the exact pixel shows; it does not return if that
        // pixel never arrives.
        for (Pointer p = watch.pointer(); p.x != px || p.y != py; p = watch.pointer()) {
        }
        if (i >= 0) latencies.push_back(Micros(Clock::now() - start).count());
    }
    return latencies;
}

// Press seen to release seen, both by the same client, less 150 ms.
std::vector<double> penUpDeviations(Record &record, XWatch &watch, int count) {
    std::vector<double> deviations;
    // Button events are selected before the first press, so none is missed.
    watch.watchButtons();
    for (int i = 0; i < count; ++i) {
        // Only a pen-down report is sent; the release that follows is the library's own, and both
        // times are taken when each event arrives here.
        record.report(1024 + 16u * static_cast<unsigned int>(i), 2048, 1);
        const auto press = watch.nextButtonEvent(milliseconds(2000));
        const auto pressed = Clock::now();
        const auto release = watch.nextButtonEvent(milliseconds(2000));
        const auto released = Clock::now();
        // A touch with a missing or misordered event is skipped, so the result can hold fewer than
        // count entries.
        if (!press || !release || press->type != ButtonPress || release->type != ButtonRelease) {
            std::fprintf(stderr, "touch %d: press or release missing\n", i);
            continue;
        }
        // Press and release seen 151.3 ms apart give +1.3.
        deviations.push_back(Micros(released - pressed).count() / 1000.0 - 150.0);
        std::this_thread::sleep_for(milliseconds(20));
    }
    return deviations;
}

}  // namespace

int main(int argc, char **argv) {
    // With no Xvfb display, the wrapper is run with "1" followed by this program's own argv; execv
    // returns only on failure.
    if (xvfbDisplays().empty()) {
        // Run again under a private Xvfb.
        std::vector<char *> args{const_cast<char *>(MOUSECONTROL_WITH_XVFB), const_cast<char *>("1")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("mousecontrol_bench: " MOUSECONTROL_WITH_XVFB);
        return 1;
    }
    const int reports = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int touches = argc > 2 ? std::atoi(argv[2]) : 40;
    const int displayNumber = xvfbDisplays().front();

    std::vector<double> latencies, deviations;
    {
        XWatch watch(displayNumber);
        QuietStdout quiet;
        Record record(displayNumber);
        latencies = reportLatencies(record, watch, reports);
        deviations = penUpDeviations(record, watch, touches);
    }
    std::printf("mousecontrol on Xvfb :%d (1024x768)\n", displayNumber);
    std::printf("report to new pointer position seen by another client, %d reports:\n", reports);
    std::printf("  median %.0f us, p99 %.0f us, min %.0f us, max %.0f us\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 0.0), percentile(latencies, 1.0));
    if (!deviations.empty()) {
        std::printf("pen-up release after the press, minus 150 ms, %zu touches:\n", deviations.size());
        std::printf("  median %+.2f ms, p99 %+.2f ms, min %+.2f ms, max %+.2f ms\n",
                    percentile(deviations, 0.5), percentile(deviations, 0.99),
                    percentile(deviations, 0.0), percentile(deviations, 1.0));
    }
    return 0;
}
