// The X side: one library-wide connection, opened for each operation and
// closed again (with a sync, so the event has reached the server on return).
#include "mousecontrol.h"

#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstdio>

int display = 99;
int screen = 99;
Display *dpy = nullptr;
Window win = 0;

namespace {

// Serialises every use of the shared connection across threads and control
// records. Recursive, as the operations call one another.
pthread_mutex_t xMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

class XLock {
public:
    XLock() { pthread_mutex_lock(&xMutex); }
    ~XLock() { pthread_mutex_unlock(&xMutex); }
    XLock(const XLock &) = delete;
    XLock &operator=(const XLock &) = delete;
};

pthread_once_t xThreadsOnce = PTHREAD_ONCE_INIT;

void initXThreads() { XInitThreads(); }

enum class Dimension { Width, Height };

int screenSize(int displayNumber, int screenNumber, Dimension which) {
    XLock lock;
    if (openDisplay(displayNumber, screenNumber) != 0) return 0;
    if (screenNumber < 0 || screenNumber >= ScreenCount(dpy)) return 0;
    return which == Dimension::Width ? DisplayWidth(dpy, screenNumber)
                                     : DisplayHeight(dpy, screenNumber);
}

// Exact 64-bit product; the low 32 bits are the X coordinate.
unsigned int scale(unsigned int span, unsigned int position, unsigned int offset) {
    return static_cast<unsigned int>(static_cast<std::uint64_t>(span) * position / 4096 + offset);
}

void fakeButton(int button, int displayNumber, int screenNumber, bool press) {
    XLock lock;
    if (openDisplay(displayNumber, screenNumber) != 0) return;
    XTestFakeButtonEvent(dpy, static_cast<unsigned int>(button), press ? True : False, CurrentTime);
    closeDisplay();
}

}  // namespace

int openDisplay(int displayNumber, int screenNumber) {
    XLock lock;
    if (displayNumber != display) printf("The display has changed to %d\n", displayNumber);
    if (screenNumber != screen) printf("The screen has changed to %d\n", screenNumber);
    display = displayNumber;
    screen = screenNumber;
    if (dpy != nullptr) return 0;

    pthread_once(&xThreadsOnce, initXThreads);
    char name[10];
    if (snprintf(name, sizeof name, ":%d.%d", displayNumber, screenNumber) < 0) name[0] = '\0';
    dpy = XOpenDisplay(name);
    if (dpy == nullptr) {
        printf("Cannot open Display: %d Screen: %d\n", display, screen);
        return 1;
    }
    XSetErrorHandler(myhandler);
    return 0;
}

int closeDisplay(void) {
    XLock lock;
    if (dpy != nullptr) {
        XSync(dpy, False);
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
    return 0;
}

int myhandler(Display *connection, XErrorEvent *event) {
    char text[200];
    XGetErrorText(connection, event->error_code, text, sizeof text);
    printf("Xlib error: %s\n", text);
    return 0;
}

int mouseControlThread_getScreenWidth(int displayNumber, int screenNumber) {
    return screenSize(displayNumber, screenNumber, Dimension::Width);
}

int mouseControlThread_getScreenHeight(int displayNumber, int screenNumber) {
    return screenSize(displayNumber, screenNumber, Dimension::Height);
}

void mouseControlThread_moveMouse(MouseControlBlock *record, unsigned int x, unsigned int y,
                                  int displayNumber, int screenNumber, unsigned int width,
                                  unsigned int height, unsigned char enabled) {
    if (enabled == 0) return;
    XLock lock;
    if (width == 0)
        width = static_cast<unsigned int>(mouseControlThread_getScreenWidth(displayNumber, screenNumber));
    if (width == 0) return;
    if (height == 0)
        height = static_cast<unsigned int>(mouseControlThread_getScreenHeight(displayNumber, screenNumber));
    if (height == 0) return;
    if (openDisplay(displayNumber, screenNumber) != 0) return;

    win = DefaultRootWindow(dpy);
    if (win == 0) {
        fprintf(stderr, "Can't get root window\n");
        return;
    }
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, static_cast<int>(scale(width, x, record->xOffset)),
                 static_cast<int>(scale(height, y, record->yOffset)));
    closeDisplay();
}

void mouseControlThread_mousePress(int button, int displayNumber, int screenNumber,
                                   unsigned char enabled) {
    if (enabled == 0) return;
    printf("mousePress: begin2\n");
    fakeButton(button, displayNumber, screenNumber, true);
}

void mouseControlThread_mouseRelease(int button, int displayNumber, int screenNumber,
                                     unsigned char enabled) {
    if (enabled == 0) return;
    fakeButton(button, displayNumber, screenNumber, false);
}

void mouseControlThread_processEvents(int displayNumber, int screenNumber, unsigned char enabled) {
    if (enabled == 0) return;
    XLock lock;
    if (openDisplay(displayNumber, screenNumber) == 0)
        closeDisplay();
    else
        printf("An error occurred opening display\n");
}
