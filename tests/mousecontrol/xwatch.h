// Test kit: a second X client that watches the pointer, and a capture of
// what the library prints on standard output.
#ifndef MOUSECONTROL_TEST_XWATCH_H
#define MOUSECONTROL_TEST_XWATCH_H

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mctest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Display numbers of the private servers that with-xvfb.sh started.
std::vector<int> xvfbDisplays();

// A display number no server uses.
int unusedDisplayNumber();

struct Pointer {
    int x;
    int y;
    unsigned int mask;
};

class XWatch {
public:
    explicit XWatch(int displayNumber);
    ~XWatch();
    XWatch(const XWatch &) = delete;
    XWatch &operator=(const XWatch &) = delete;

    Pointer pointer() const;
    bool waitForPointer(int x, int y, milliseconds timeout) const;
    void warp(int x, int y);

    // Button events on the root window reach this client from then on.
    void watchButtons();
    std::optional<XButtonEvent> nextButtonEvent(milliseconds timeout);
    std::vector<XButtonEvent> buttonEventsDuring(milliseconds span);

    // While grabbed, the server serves no other client.
    void grabServer();
    void ungrabServer();

private:
    Display *d_;
    Window root_;
};

// Redirects file descriptor 1 into a file for its lifetime, so whatever was
// printed before a look is there to see; passed on to the original output at
// the end.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    std::string text() const;
    int count(const std::string &needle) const;
    bool waitFor(const std::string &needle, int times, milliseconds timeout) const;

private:
    int saved_;
    int file_;
};

}  // namespace mctest

#endif
