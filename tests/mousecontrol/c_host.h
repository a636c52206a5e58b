/* The part of the test host written in C: it starts, configures and feeds a
 * control record the way a C host process does. */
#ifndef MOUSECONTROL_TEST_C_HOST_H
#define MOUSECONTROL_TEST_C_HOST_H

#include "mousecontrol.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostConfig {
    int displayNumber;
    int screenNumber;
    int enabled;
    int primaryButton;
    int secondaryButton;
    unsigned int width;
    unsigned int height;
    unsigned int xOffset;
    unsigned int yOffset;
} HostConfig;

int c_host_start(MouseControlBlock *record, const HostConfig *config);
void c_host_report(MouseControlBlock *record, unsigned int x, unsigned int y, int state);

#ifdef __cplusplus
}
#endif

#endif
