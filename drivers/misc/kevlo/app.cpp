/*
 * A command-line tool for the kevlo GPIO driver. kevloMain stores the program name and parses
 * every option with getopt into a Request; -h and -v, and any error, end the run during parsing.
 * Among -r, -w, -l and -V the last one given wins, since each overwrites the request's use. A -w
 * shorter than four characters is refused only after parsing; then the device is opened, the
 * single requested operation runs, and the device is closed. Help text comes from gHelpOptions up
 * to its '#' row, and all device access goes through device.h.
 */
#include "app.h"
#include "device.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// name holds the option letter; example holds up to four paragraphs, and the empty ones are
// skipped when printed.
struct T_OPTION_DESC {
    const char* name;
    const char* desc;
    const char* example[4];
};

const char version[5] = "1.00";
// __DATE__ gives 11 characters, ", " 2 and __TIME__ 8: 21 plus the terminating NUL.
const char gTimeStamp[22] = __DATE__ ", " __TIME__;
// These three buffers are filled only through length checks (copyArgument, or the name check in
// kevloMain), so at most 127 characters plus NUL.
char gProgramName[128];
char gDeviceName[128];
char gOptionalHelpArg[128];

const T_OPTION_DESC gHelpOptions[] = {
    {"r", "Read the current state of GPIO pins",
     {"       Read the state of GPIO pins and print it in binary form (from\n"
      "       left to right: msbit to lsbit).\n",
      "       Regardless of the pin configuration (GPI or GPO), all 4 GPIOs are read.\n",
      "       Because GPOs and GPIs are connected to the same pins on the RJ45,\n"
      "       the GPO state will override the state on the input signal on GPIs.\n"
      "       Therefore GPO[x] must be set to '1' (with a previous call with the\n"
      "       \"-w\" option) before reading GPI[x].   If GPO[x] is set to '0', GPI[x]\n"
      "       will always read '0' regardless of input pin.\n",
      ""}},
    {"w", "Write all 4 GPOs",
     {"       Write all 4 GPOs. Values are specified in binary form (from\n"
      "       left to right: msbit to lsbit).\n",
      "       Write a '1' for a pin that is to be used as an input (GPI).\n",
      "       Example:\n"
      "         kevlo.exe -w 1010",
      ""}},
    {"l", "Loopback test",
     {"       This option requires a hardware cross-over short-circuiting the GPIOs as follows:\n"
      "          GPIO[0] <--> GPIO[3]\n"
      "          GPIO[1] <--> GPIO[2].\n",
      "       This option checks the electrical continuity.\n",
      "       Example:\n"
      "         kevlo.exe -l 0    // write on GPO[0] and read on GPI[3]",
      ""}},
    {"v", "Returns version number of this program",
     {"       Returns the version (and compile time) of this program.", "", "", ""}},
    {"V", "Returns version number of driver",
     {"       Returns version number of the \"kevlo\" driver.", "", "", ""}},
    {"#", "", {"", "", "", ""}},
};
// Every scan stops at the '#' row, which must come within the first 100.
static_assert(std::size(gHelpOptions) <= 100, "help table too long");

// A colon marks the letters that take an argument, so -h needs one: a bare -h comes back from
// getopt as an error and is turned into the full list by reportOptionError.
const char optionString[12] = "h:vVd:rw:l:";

enum Use { USE_NONE = -1, USE_READ = 1, USE_WRITE = 2, USE_LOOPBACK = 3, USE_VERSION = 4 };

// One character per GPIO line, '0' or '1', most significant line first.
constexpr size_t kLineCount = 4;

// What the options ask for once they are all parsed.
struct Request {
    int use = USE_NONE;
    int gpo = 0;
    // Up to 63 characters of -w fit, but only the first four are sent.
    char buf[64] = {};  // the -w argument, then the read buffer
};

bool isTerminator(const T_OPTION_DESC& row)
{
    return row.name[0] == '#';
}

// Copies an argument whole; an argument that does not fit is refused,
// never cut.
template <size_t N>
bool copyArgument(char (&dst)[N], const char* src)
{
    // For N 64, a 63-character argument is copied with its NUL; one of 64 is refused.
    const size_t len = std::strlen(src);
    if (len >= N)
        return false;
    std::memcpy(dst, src, len + 1);
    return true;
}

// One byte of the capacity is kept for the NUL, hence capacity − 1.
int refuseLongArgument(char option, size_t capacity)
{
    std::printf("\n*** ERROR ***: Argument of option -%c is too long (at most %zu characters)\n\n",
                option, capacity - 1);
    return -1;
}

int reportDeviceFailure(const char* operation)
{
    std::printf("\n*** ERROR ***: Could not %s device \"%s\"\n\n", operation, gDeviceName);
    return -1;
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Ends the run as getopt's error report asks: a known letter lacks its
// argument, an unknown one is refused.
int reportOptionError(int letter)
{
    if (std::strchr(optionString, letter) == nullptr) {
        std::printf("\n*** ERROR ***: Option -%c is unknown\n\n", letter);
        return -1;
    }
    // A -h without its argument shows the full list instead of an error, but the status is still
    // -1.
    if (letter == 'h') {
        printHelp(gProgramName, nullptr);
        return -1;
    }
    std::printf("\n*** ERROR ***: Option -%c requires a missing argument\n\n", letter);
    return -1;
}

std::optional<int> takeWriteArgument(Request& request, const char* arg)
{
    // use is set before the copy, but a refused copy ends the run with -1 anyway.
    request.use = USE_WRITE;
    if (!copyArgument(request.buf, arg))
        return refuseLongArgument('w', sizeof request.buf);
    return std::nullopt;
}

// Fewer characters would send bytes nobody set. Checked only once the
// options are parsed: a later -v, -h, error or operation overrides the -w.
bool refusesShortWrite(const Request& request)
{
    // Longer values pass; the extra characters are never sent.
    if (request.use != USE_WRITE || std::strlen(request.buf) >= kLineCount)
        return false;
    std::printf("\n*** ERROR ***: GPO values \"%s\" are too short (%zu characters needed)\n\n", request.buf,
                kLineCount);
    return true;
}

std::optional<int> takeLoopbackArgument(Request& request, const char* arg)
{
    request.use = USE_LOOPBACK;
    // strtol instead of atoi: same digits, but defined for any length.
    const long gpo = std::strtol(arg, nullptr, 10);
    // strtol gives 0 for text without digits, so "-l x" tests GPO 0; only 0 to 3 pass.
    if (gpo < 0 || gpo > 3) {
        std::printf("\n*** ERROR ***: GPO index \"%ld\" is invalid\n\n", gpo);
        return -1;
    }
    request.gpo = static_cast<int>(gpo);
    return std::nullopt;
}

// Handles one option; a status when the run ends with it.
std::optional<int> takeOption(int option, Request& request)
{
    // A returned value ends the parse; nullopt lets it go on to the next option.
    switch (option) {
    case 'h':
        if (!copyArgument(gOptionalHelpArg, optarg))
            return refuseLongArgument('h', sizeof gOptionalHelpArg);
        return printHelp(gProgramName, gOptionalHelpArg);
    case 'v':
        std::printf("\n  %s version %s (%s)\n\n", gProgramName, version, gTimeStamp);
        return 0;
    case 'V':
        request.use = USE_VERSION;
        return std::nullopt;
    case 'r':
        request.use = USE_READ;
        return std::nullopt;
    case 'd':
        if (!copyArgument(gDeviceName, optarg))
            return refuseLongArgument('d', sizeof gDeviceName);
        return std::nullopt;
    case 'w':
        return takeWriteArgument(request, optarg);
    case 'l':
        return takeLoopbackArgument(request, optarg);
    // getopt reports an unknown letter or a missing argument here, with the letter in optopt.
    default:
        return reportOptionError(optopt);
    }
}

std::optional<int> parseOptions(int argc, char* argv[], Request& request)
{
    // 0 rather than 1 makes glibc's getopt start afresh on every run.
    optind = 0;
    // Keeps getopt silent, so reportOptionError writes the only message.
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, optionString)) != -1) {
        if (const auto status = takeOption(option, request))
            return status;
    }
    return std::nullopt;
}

bool setLines(int fd, const char* lines)
{
    // Succeeds only when all four bytes are taken; a short write counts as failure.
    return deviceWrite(fd, lines, kLineCount) == static_cast<ssize_t>(kLineCount);
}

int readLines(int fd, char* buf)
{
    const ssize_t count = deviceRead(fd, buf, kLineCount);
    if (count < 0)
        return reportDeviceFailure("read from");
    // count is at most 4, so the NUL stays inside the 64-byte buffer; a short read is still
    // printed but yields -1.
    buf[count] = '\0';
    std::printf("GPI=%s\n", buf);
    return count == static_cast<ssize_t>(kLineCount) ? 0 : -1;
}

int writeLines(int fd, const char* buf)
{
    return setLines(fd, buf) ? 0 : reportDeviceFailure("write to");
}

int testLoopback(int fd, int gpo)
{
    // Drives the line to 0, then to 1; the second step runs only if the first passed.
    const int err = loopback(fd, gpo, 0);
    return err == 0 ? loopback(fd, gpo, 1) : err;
}

int printDriverVersion(int fd, char* buf)
{
    // A zero-length read is taken as the driver's version, one byte per field: 0x010203 prints
    // 1.02.03.
    const ssize_t count = deviceRead(fd, buf, 0);
    if (count < 0)
        return reportDeviceFailure("read from");
    std::printf("\nkevlo DRIVER version = %d.%02d.%02d\n\n", static_cast<int>((count >> 16) & 0xff),
                static_cast<int>((count >> 8) & 0xff), static_cast<int>(count & 0xff));
    return 0;
}

int perform(int fd, Request& request)
{
    switch (request.use) {
    case USE_READ:
        return readLines(fd, request.buf);
    case USE_WRITE:
        return writeLines(fd, request.buf);
    case USE_LOOPBACK:
        return testLoopback(fd, request.gpo);
    case USE_VERSION:
        return printDriverVersion(fd, request.buf);
    default:
        // Reached when no operation was given, for example only -d.
        return -1;
    }
}

int runOnDevice(Request& request)
{
    // Opened only after parsing, so help, -v and argument errors never touch the device.
    const int fd = deviceOpen(gDeviceName);
    if (fd < 0) {
        std::printf("\n*** ERROR ***: Could not open device \"%s\"\n", gDeviceName);
        std::printf("               Make sure driver (kevlo.ko) is loaded\n");
        std::printf("\n");
        return -1;
    }
    const int err = perform(fd, request);
    deviceClose(fd);
    return err;
}

void printOptionList(const char* inProgName)
{
    std::printf("\n USAGE: %s <options>  -> options can be combined when appropriate\n\n", inProgName);
    std::printf("  Possible options are:\n");
    std::printf("\n");
    // The '#' row and anything after it are never listed.
    for (const T_OPTION_DESC& row : gHelpOptions) {
        if (isTerminator(row))
            break;
        std::printf("    -%s  ==> %s.\n", row.name, row.desc);
    }
    std::printf("\n    --> Type \"%s -h<option>\" for more details.\n", inProgName);
}

// Returns the first row matching the letter or the terminator, whichever comes first; the final
// return gives the last row, which is the terminator.
const T_OPTION_DESC& findOption(char letter)
{
    for (const T_OPTION_DESC& row : gHelpOptions) {
        if (isTerminator(row) || row.name[0] == letter)
            return row;
    }
    return gHelpOptions[std::size(gHelpOptions) - 1];
}

void printOptionDetail(const char* inOptionalArg)
{
    // Only the first character counts: "wx" shows -w, and "#" or an empty argument counts as
    // unknown.
    const T_OPTION_DESC& row = findOption(inOptionalArg[0]);
    if (isTerminator(row)) {
        std::printf("\nUnknown option %s\n\n", inOptionalArg);
        return;
    }
    std::printf("\n  -%s  ==> %s.\n\n", row.name, row.desc);
    for (const char* example : row.example) {
        if (example[0] != '\0')
            std::printf("%s\n", example);
    }
}

}  // namespace

// GPO i is character 3 − i, and the cross-over joins it to GPI 3 − i, whose character is at index
// i: for GPO 0 writing 0, "1110" is sent and bufRead[0] is checked. The other lines stay '1',
// released as inputs.
int loopback(int inFd, int inGpoIndex, int inWriteBitValue)
{
    char bufWrite[] = "1111";
    char bufRead[] = "XXXX";  // what the read does not deliver stays 'X'
    bufWrite[3 - inGpoIndex] = inWriteBitValue ? '1' : '0';
    const int gpiIndex = 3 - inGpoIndex;

    // A step whose write failed must not pass on the lines' old state:
    // nothing is read, so it shows 'X' and fails, and the error follows
    // its line so that the failing step is plain.
    const bool wrote = setLines(inFd, bufWrite);
    if (wrote) {
        waitSeconds(1);
        // The count is not checked; a short read leaves 'X' in the checked place, which fails the
        // comparison.
        deviceRead(inFd, bufRead, kLineCount);
    }

    const char written = bufWrite[3 - inGpoIndex];
    const char seen = bufRead[3 - gpiIndex];
    std::printf("GPO[%d]=%c --> GPI[%d]=%c   ==> ", inGpoIndex, written, gpiIndex, seen);
    if (wrote && written == seen) {
        std::printf("OK!\n");
        return 0;
    }
    std::printf("***FAIL***\n");
    // A failed write adds the device error message; a mismatch returns -1 alone.
    return wrote ? -1 : reportDeviceFailure("write to");
}

int printHelp(const char* inProgName, const char* inOptionalArg)
{
    if (inOptionalArg == nullptr)
        printOptionList(inProgName);
    else
        printOptionDetail(inOptionalArg);
    std::printf("\n");
    return 0;
}

void extractProgName(const char* inFullPathname, char* ioNameOnly)
{
    // There is no length check here; kevloMain checks the name before calling.
    std::strcpy(ioNameOnly, baseName(inFullPathname));
}

int kevloMain(int argc, char* argv[])
{
    // With argc 0 or no argv[0], the program name is empty.
    const char* path = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
    if (std::strlen(baseName(path)) >= sizeof gProgramName) {
        std::printf("\n*** ERROR ***: Program name is too long (at most %zu characters)\n\n",
                    sizeof gProgramName - 1);
        return -1;
    }
    extractProgName(path, gProgramName);
    // The default device, which a later -d replaces during parsing.
    std::strcpy(gDeviceName, "/dev/kevlo");

    Request request;
    if (const auto status = parseOptions(argc, argv, request))
        return *status;
    // Reached only when parsing ended nothing; with no arguments the option list is printed.
    if (argc <= 1)
        return printHelp(gProgramName, nullptr);
    if (refusesShortWrite(request))
        return -1;
    return runOnDevice(request);
}
