/*
 * Thin pass-throughs to POSIX open (read-write), read, write, close and sleep, returning those
 * calls' results unchanged.
 */
#include "device.h"

#include <fcntl.h>
#include <unistd.h>

int deviceOpen(const char* path)
{
    return open(path, O_RDWR);
}

ssize_t deviceRead(int fd, void* buf, size_t count)
{
    return read(fd, buf, count);
}

ssize_t deviceWrite(int fd, const void* buf, size_t count)
{
    return write(fd, buf, count);
}

int deviceClose(int fd)
{
    return close(fd);
}

void waitSeconds(unsigned seconds)
{
    sleep(seconds);
}
