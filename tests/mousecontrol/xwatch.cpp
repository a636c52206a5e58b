/*
 * Test helpers for the X tests. Server display numbers come from a whitespace-separated
 * environment list. A free number is one with neither a lock file nor a socket. XWatch is a second
 * client connection to one display: it reads the pointer's root position and button mask, warps
 * the pointer, selects button events on the root window, and grabs or ungrabs the server, syncing
 * after each change so the server has applied it before the call returns. StdoutCapture points
 * file descriptor 1 at an anonymous temporary file for its lifetime, reads it back on demand, and
 * on destruction restores stdout and echoes everything captured.
 */
#include "xwatch.h"

#include <sys/types.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace mctest {

std::vector<int> xvfbDisplays() {
    std::vector<int> numbers;
    if (const char *env = std::getenv("QV_XVFB_DISPLAYS")) {
        std::istringstream in(env);
        for (int n; in >> n;) numbers.push_back(n);
    }
    return numbers;
}

int unusedDisplayNumber() {
    // A number is free only if neither its lock file nor its socket exists. The search covers 4000
    // to 4999 and throws if every one is taken.
    for (int n = 4000; n < 5000; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(lock.c_str(), F_OK) != 0 && access(socket.c_str(), F_OK) != 0) return n;
    }
    throw std::runtime_error("no unused display number");
}

XWatch::XWatch(int displayNumber) {
    const std::string name = ":" + std::to_string(displayNumber);
    d_ = XOpenDisplay(name.c_str());
    // The watcher needs a live server, so failing to connect throws instead of returning a dead
    // watcher.
    if (d_ == nullptr) throw std::runtime_error("cannot open " + name);
    root_ = DefaultRootWindow(d_);
}

XWatch::~XWatch() { XCloseDisplay(d_); }

Pointer XWatch::pointer() const {
    Window root, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask = 0;
    // The coordinates start at 0, and only the root position and mask are returned.
    XQueryPointer(d_, root_, &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return {rootX, rootY, mask};
}

bool XWatch::waitForPointer(int x, int y, milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    for (;;) {
        const Pointer p = pointer();
        if (p.x == x && p.y == y) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

void XWatch::warp(int x, int y) {
    XWarpPointer(d_, None, root_, 0, 0, 0, 0, x, y);
    XSync(d_, False);
}

void XWatch::watchButtons() {
    XSelectInput(d_, root_, ButtonPressMask | ButtonReleaseMask);
    XSync(d_, False);
}

std::optional<XButtonEvent> XWatch::nextButtonEvent(milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Drains events already received or pending, skipping everything that is not a press or
        // release.
        while (XPending(d_) > 0) {
            XEvent event;
            XNextEvent(d_, &event);
            if (event.type == ButtonPress || event.type == ButtonRelease) return event.xbutton;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd fd{ConnectionNumber(d_), POLLIN, 0};
        // Sleeps on the connection's socket until data arrives or the time left runs out, then
        // drains again.
        poll(&fd, 1, static_cast<int>(left));
    }
}

std::vector<XButtonEvent> XWatch::buttonEventsDuring(milliseconds span) {
    std::vector<XButtonEvent> events;
    const auto end = Clock::now() + span;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        // Collects every button event until the span has fully passed; none is returned early.
        if (left.count() <= 0) return events;
        if (auto event = nextButtonEvent(left)) events.push_back(*event);
    }
}

void XWatch::grabServer() {
    XGrabServer(d_);
    XSync(d_, False);
}

void XWatch::ungrabServer() {
    XUngrabServer(d_);
    XSync(d_, False);
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    // The temporary file is removed once closed. The duplicated descriptor keeps it open after
    // fclose.
    std::FILE *file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("tmpfile");
    file_ = dup(fileno(file));
    std::fclose(file);
    saved_ = dup(STDOUT_FILENO);
    // Descriptor 1 now shares file_'s open file, so every write to stdout appends there.
    dup2(file_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    const std::string all = text();
    dup2(saved_, STDOUT_FILENO);
    if (write(STDOUT_FILENO, all.data(), all.size()) < 0) {
        // Only a copy for the reader of the log.
    }
    close(saved_);
    close(file_);
}

std::string StdoutCapture::text() const {
    // Flushes stdio first so buffered output is in the file before it is read.
    std::fflush(stdout);
    std::string all;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread leaves the shared offset alone, so stdout keeps appending at the end while the
        // file is read.
        const ssize_t n = pread(file_, buffer, sizeof buffer, at);
        if (n <= 0) return all;
        all.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

int StdoutCapture::count(const std::string &needle) const {
    const std::string all = text();
    int n = 0;
    // The search resumes one character past each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
    return n;
}

bool StdoutCapture::waitFor(const std::string &needle, int times, milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    // Rechecks the whole captured text every 2 ms until the needle has appeared the given number
    // of times, or the timeout passes.
    while (count(needle) < times) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

}  // namespace mctest
