#pragma once
// Everything the tool asks of the system besides the console: the driver's
// character device and the pause between setting and reading the lines.
// device.cpp makes the real calls; tests link a simulated driver instead.

#include <cstddef>
#include <sys/types.h>

int deviceOpen(const char* path);
ssize_t deviceRead(int fd, void* buf, size_t count);
ssize_t deviceWrite(int fd, const void* buf, size_t count);
int deviceClose(int fd);

// Gives the lines time to settle after a write.
void waitSeconds(unsigned seconds);
