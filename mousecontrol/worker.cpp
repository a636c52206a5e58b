// The control record's life and its worker thread: every report is applied
// at once; after a report with the pen not up, 150 ms of silence lifts it.
#include "mousecontrol.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr long PENUP_TIMEOUT_MS = 150;

// Values of the record's waiting field.
constexpr int NOT_WAITING = 0;
constexpr int WAITING = 1;
constexpr int REPORT_PENDING = 2;  // stored, not yet taken by the worker

// Wall clock, as the condition variable has default attributes.
timespec penUpDeadline() {
    timeval now;
    gettimeofday(&now, nullptr);
    timespec deadline;
    deadline.tv_sec = now.tv_sec;
    deadline.tv_nsec = now.tv_usec * 1000L + PENUP_TIMEOUT_MS * 1000000L;
    if (deadline.tv_nsec > 999999999L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// Called with the mutex held. A report stored while the worker was busy is
// taken without waiting; one that lands as the deadline passes still counts
// as a report, not as the pen lifting.
int waitForReport(MouseControlBlock *record, int lastState, const timespec &deadline) {
    int rc = 0;
    if (record->waiting != REPORT_PENDING) {
        record->waiting = WAITING;
        while (record->waiting == WAITING && rc == 0) {
            if (lastState == 0) {
                rc = pthread_cond_wait(&record->cond, &record->mutex);
                checkResults("pthread_cond_wait()", rc);
            } else {
                rc = pthread_cond_timedwait(&record->cond, &record->mutex, &deadline);
                checkResults("pthread_cond_timedwait()", rc);
            }
        }
    }
    if (rc == ETIMEDOUT && record->waiting == REPORT_PENDING) rc = 0;
    record->waiting = NOT_WAITING;
    return rc;
}

// Called with the mutex held, so the report cannot change underneath.
void applyReport(MouseControlBlock *record) {
    const unsigned char enabled = static_cast<unsigned char>(record->enabled & 0xff);
    const int dn = record->displayNumber;
    const int sn = record->screenNumber;
    mouseControlThread_moveMouse(record, record->mouseState.x, record->mouseState.y, dn, sn,
                                 record->width, record->height, enabled);
    switch (record->mouseState.state) {
    case 0:
        mouseControlThread_mouseRelease(record->primaryButton, dn, sn, enabled);
        break;
    case 1:
        mouseControlThread_mousePress(record->primaryButton, dn, sn, enabled);
        break;
    case 2:
        mouseControlThread_mouseRelease(record->primaryButton, dn, sn, enabled);
        mouseControlThread_mousePress(record->secondaryButton, dn, sn, enabled);
        mouseControlThread_mouseRelease(record->secondaryButton, dn, sn, enabled);
        break;
    default:
        break;
    }
}

}  // namespace

void checkResults(const char *, int) {}

int mouseControlThread_init(MouseControlBlock *record) {
    printf("mouseControlThread_init: begin\n");
    record->exitRequest = 0;
    pthread_cond_init(&record->cond, nullptr);
    pthread_mutex_init(&record->mutex, nullptr);

    record->reserved1 = 0;
    record->displayNumber = 0;
    record->screenNumber = 0;
    record->mouseState.x = 0;
    record->mouseState.y = 0;
    record->mouseState.state = 0;
    record->xOffset = 0;
    record->yOffset = 0;
    record->width = 0;
    record->height = 0;
    record->enabled = 0;
    record->primaryButton = 1;
    record->secondaryButton = 3;
    record->waiting = NOT_WAITING;

    const int rc = pthread_create(&record->thread, nullptr, mouseMoveThread, record);
    // Without a worker the record is already told to exit, so destroy knows
    // there is nothing to join.
    if (rc != 0) record->exitRequest = 1;
    return rc;
}

int mouseControlThread_setMouseState(MouseControlBlock *record, const MouseState *report) {
    pthread_mutex_lock(&record->mutex);
    record->mouseState.x = report->x;
    record->mouseState.y = report->y;
    record->mouseState.state = report->state;
    record->waiting = REPORT_PENDING;
    checkResults("pthread_cond_broadcast()", pthread_cond_broadcast(&record->cond));
    pthread_mutex_unlock(&record->mutex);
    return 0;
}

int mouseControlThread_destroy(MouseControlBlock *record) {
    printf("Wait for threads and cleanup\n");
    pthread_mutex_lock(&record->mutex);
    const bool hasWorker = record->exitRequest == 0;
    record->exitRequest = 1;
    const MouseState current = record->mouseState;
    pthread_mutex_unlock(&record->mutex);

    if (hasWorker) {
        mouseControlThread_setMouseState(record, &current);
        pthread_join(record->thread, nullptr);
    }
    pthread_cond_destroy(&record->cond);
    pthread_mutex_destroy(&record->mutex);
    return 0;
}

void *mouseMoveThread(void *arg) {
    MouseControlBlock *record = static_cast<MouseControlBlock *>(arg);
    int lastState = 0;
    for (;;) {
        const timespec deadline = penUpDeadline();
        pthread_mutex_lock(&record->mutex);
        if (record->exitRequest != 0) break;

        const int rc = waitForReport(record, lastState, deadline);
        if (record->exitRequest == 1) {
            printf("mouseMoveThread: thread is exiting loop\n");
            break;
        }
        if (rc == ETIMEDOUT) {
            printf("mouseMoveThread: penup timer expired\n");
            record->mouseState.state = 0;
        } else if (rc != 0) {
            printf("got error %d\n", rc);
            perror("mouseMoveThread: pthread_cond_timedwait");
        }
        applyReport(record);
        lastState = record->mouseState.state;
        pthread_mutex_unlock(&record->mutex);
    }
    pthread_mutex_unlock(&record->mutex);
    printf("mouseMoveThread: thread exiting\n");
    return nullptr;
}
