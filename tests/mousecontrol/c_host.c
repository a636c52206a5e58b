/*
 * Checks at compile time that MouseControlBlock keeps the layout a separately built host relies
 * on. The head fields must come in rising offset order. The fields from reserved1 through waiting
 * must each sit exactly 4 bytes after the previous one, and a MouseState report must be 12 bytes.
 * c_host_start runs the library's init first and then copies the host configuration into the
 * record under its mutex. c_host_report packs coordinates and a state into a MouseState and hands
 * it to the library.
 */
#include "c_host.h"

#include <stddef.h>

/* A host built apart from the library relies on the record's layout. */
#define FOLLOWS(a, b) (offsetof(MouseControlBlock, b) > offsetof(MouseControlBlock, a))
#define NEXT_INT(a, b) (offsetof(MouseControlBlock, b) == offsetof(MouseControlBlock, a) + 4)
_Static_assert(FOLLOWS(thread, exitRequest) && FOLLOWS(exitRequest, mouseState) &&
                   FOLLOWS(mouseState, cond) && FOLLOWS(cond, mutex) && FOLLOWS(mutex, reserved1),
               "record head out of order");
_Static_assert(NEXT_INT(reserved1, reserved2) && NEXT_INT(reserved2, displayNumber) &&
                   NEXT_INT(displayNumber, screenNumber) && NEXT_INT(screenNumber, enabled) &&
                   NEXT_INT(enabled, primaryButton) && NEXT_INT(primaryButton, secondaryButton) &&
                   NEXT_INT(secondaryButton, width) && NEXT_INT(width, height) &&
                   NEXT_INT(height, xOffset) && NEXT_INT(xOffset, yOffset) &&
                   NEXT_INT(yOffset, waiting),
               "record fields out of order");
_Static_assert(sizeof(MouseState) == 12, "a report is three 32-bit fields");

int c_host_start(MouseControlBlock *record, const HostConfig *config)
{
    /* Init runs before the mutex is used; the record may hold garbage until init has set it up. */
    int rc = mouseControlThread_init(record);
    /* The worker reads the configuration under the record's mutex. */
    pthread_mutex_lock(&record->mutex);
    record->displayNumber = config->displayNumber;
    record->screenNumber = config->screenNumber;
    record->enabled = config->enabled;
    record->primaryButton = config->primaryButton;
    record->secondaryButton = config->secondaryButton;
    record->width = config->width;
    record->height = config->height;
    record->xOffset = config->xOffset;
    record->yOffset = config->yOffset;
    pthread_mutex_unlock(&record->mutex);
    /* The init result is returned only after the configuration is stored, whatever that result is. */
    return rc;
}

void c_host_report(MouseControlBlock *record, unsigned int x, unsigned int y, int state)
{
    MouseState report;
    report.x = x;
    report.y = y;
    report.state = state;
    mouseControlThread_setMouseState(record, &report);
}
