/* Touch reports to X pointer moves and button events, one worker thread per
 * control record. Plain C interface: the host shares the record's layout. */
#ifndef MOUSECONTROL_H
#define MOUSECONTROL_H

#include <pthread.h>
#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MOUSECONTROL_API __attribute__((visibility("default")))
#else
#define MOUSECONTROL_API
#endif

/* One touch report. x and y are in 1/4096 of the record's width and height. */
typedef struct MouseState {
    unsigned int x;
    unsigned int y;
    int state; /* 0 pen up, 1 pen down, 2 secondary click, else move only */
} MouseState;

/* Owned by the host; must stay in place from init until destroy returns. */
typedef struct MouseControlBlock {
    pthread_t thread;
    int exitRequest;
    MouseState mouseState;
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int reserved1;
    int reserved2;
    /* Configuration: written by the host after init, under mutex or before
     * the first report. */
    int displayNumber;
    int screenNumber;
    int enabled; /* only the low byte counts */
    int primaryButton;
    int secondaryButton;
    unsigned int width;  /* 0: the screen's width */
    unsigned int height; /* 0: the screen's height */
    unsigned int xOffset;
    unsigned int yOffset;
    /* 1 while the worker is blocked in its wait, 2 while a stored report
     * has not been taken by the worker, else 0. */
    int waiting;
} MouseControlBlock;

/* The one X connection shared by every record and caller. */
MOUSECONTROL_API extern int display;
MOUSECONTROL_API extern int screen;
MOUSECONTROL_API extern Display *dpy;
MOUSECONTROL_API extern Window win;

MOUSECONTROL_API int mouseControlThread_init(MouseControlBlock *record);
MOUSECONTROL_API int mouseControlThread_destroy(MouseControlBlock *record);
MOUSECONTROL_API int mouseControlThread_setMouseState(MouseControlBlock *record,
                                                      const MouseState *report);
MOUSECONTROL_API void *mouseMoveThread(void *record);
MOUSECONTROL_API void checkResults(const char *label, int result);

MOUSECONTROL_API int openDisplay(int displayNumber, int screenNumber);
MOUSECONTROL_API int closeDisplay(void);
MOUSECONTROL_API int myhandler(Display *connection, XErrorEvent *event);
MOUSECONTROL_API int mouseControlThread_getScreenWidth(int displayNumber, int screenNumber);
MOUSECONTROL_API int mouseControlThread_getScreenHeight(int displayNumber, int screenNumber);
MOUSECONTROL_API void mouseControlThread_moveMouse(MouseControlBlock *record, unsigned int x,
                                                   unsigned int y, int displayNumber,
                                                   int screenNumber, unsigned int width,
                                                   unsigned int height, unsigned char enabled);
MOUSECONTROL_API void mouseControlThread_mousePress(int button, int displayNumber,
                                                    int screenNumber, unsigned char enabled);
MOUSECONTROL_API void mouseControlThread_mouseRelease(int button, int displayNumber,
                                                      int screenNumber, unsigned char enabled);
MOUSECONTROL_API void mouseControlThread_processEvents(int displayNumber, int screenNumber,
                                                       unsigned char enabled);

#ifdef __cplusplus
}
#endif

#endif
