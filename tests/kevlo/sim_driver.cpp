/*
 * Puts the tool's device functions (open, read, write, close, wait) on top of one global
 * SimDriver, and appends each call to its log before anything else happens. A fresh driver's
 * descriptor is valid only while it has more opens than closes. A read of zero bytes returns the
 * version word. Any other read copies the mirrored inputs, capped by the request, the four lines
 * and deliver. A write must be exactly four bytes, and those bytes become the outputs. The fail
 * flags force -1 returns on demand.
 */
#include "sim_driver.h"

#include "device.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSimFd = 7;
SimDriver gDriver;

bool isOpenFd(int fd)
{
    // A second close, or any use after a close, fails because opens no longer exceed closes.
    return fd == kSimFd && gDriver.opens > gDriver.closes;
}

// Counts the write being made as well.
int writesSoFar()
{
    // The write is logged before this is counted. With writesBeforeFailure 1, the first write
    // counts 1 and passes, and the second counts 2 and fails.
    return static_cast<int>(std::count_if(gDriver.calls.begin(), gDriver.calls.end(),
                                          [](const std::string& call) { return call.rfind("write ", 0) == 0; }));
}

}  // namespace

std::string SimDriver::inputs() const
{
    // Line n is character 3 - n; its partner line 3 - n is character n, so
    // each input shows the output mirrored across the string.
    std::string shown = "1111";
    if (!crossOver)
        return shown;
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = outputs[3 - i] == '0' ? '0' : '1';
    return shown;
}

SimDriver& simDriver()
{
    return gDriver;
}

void resetSimDriver()
{
    // Replaces the whole driver: log, counters, flags and outputs all go back to their defaults.
    gDriver = SimDriver{};
}

int deviceOpen(const char* path)
{
    gDriver.calls.push_back(std::string("open ") + path);
    if (gDriver.failOpen)
        return -1;
    ++gDriver.opens;
    return kSimFd;
}

ssize_t deviceRead(int fd, void* buf, size_t count)
{
    gDriver.calls.push_back("read " + std::to_string(count));
    if (!isOpenFd(fd) || gDriver.failRead)
        return -1;
    if (count == 0)
        return gDriver.versionWord;
    const std::string lines = gDriver.inputs();
    // deliver caps each read to simulate short reads. With deliver 2 and count 4, only "11" of the
    // four lines is copied.
    const size_t n = std::min({count, lines.size(), static_cast<size_t>(gDriver.deliver)});
    std::memcpy(buf, lines.data(), n);
    return static_cast<ssize_t>(n);
}

ssize_t deviceWrite(int fd, const void* buf, size_t count)
{
    gDriver.calls.push_back("write " + std::string(static_cast<const char*>(buf), count));
    if (!isOpenFd(fd) || (gDriver.failWrite && writesSoFar() > gDriver.writesBeforeFailure))
        return -1;
    if (count != 4)
        return -1;
    gDriver.outputs.assign(static_cast<const char*>(buf), count);
    return 4;
}

int deviceClose(int fd)
{
    gDriver.calls.push_back("close " + std::to_string(fd));
    if (!isOpenFd(fd))
        return -1;
    ++gDriver.closes;
    return 0;
}

void waitSeconds(unsigned seconds)
{
    gDriver.calls.push_back("wait " + std::to_string(seconds));
}
