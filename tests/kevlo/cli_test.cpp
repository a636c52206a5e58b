// The shipped static program, run as a subprocess. Regular files and
// /dev/full stand in for the driver's device where a device is needed.

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

// Passed to posix_spawn so the child inherits this test's environment unchanged.
extern char** environ;

namespace {

// The program's path, fixed at build time by the KEVLO_PROGRAM macro; every spawn and the ELF
// check use it.
const char* const kProgram = KEVLO_PROGRAM;

struct Outcome {
    std::string out;
    std::string err;
    // Set in runAs to the exit code, or to 1000 plus the signal number, so a crash can never be
    // mistaken for an exit code in 0..255.
    int status;  // as the shell sees it
};

// Sole owner of one descriptor. reset closes it at most once, because it leaves -1 behind, and the
// deleted copy operations stop two owners closing the same number.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe makePipe()
{
    int fds[2];
    // O_CLOEXEC keeps these ends out of the child; the child keeps only the copies the spawn
    // actions place on its stdout and stderr.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Fd cannot be copied or moved, so this relies on C++17 guaranteed elision to build both
    // members in place.
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Reads until read returns 0 (end of file) or -1, and keeps whatever arrived before that. End of
// file comes only once every write end is closed.
std::string drain(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Initialises the file actions once and destroys them once; copying is deleted so the destroy
// cannot run twice.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    void dup2(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// argv0 becomes argv[0] independently of the spawned path, so tests control the name the program
// sees. args is taken by value because argv points into its strings, which must outlive the spawn.
Outcome runAs(const std::string& argv0, std::vector<std::string> args)
{
    args.insert(args.begin(), argv0);
    std::vector<char*> argv;
    for (std::string& word : args)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Pipe out = makePipe();
    Pipe err = makePipe();
    SpawnActions actions;
    actions.dup2(out.write.get(), STDOUT_FILENO);
    actions.dup2(err.write.get(), STDERR_FILENO);
    pid_t pid;
    if (posix_spawn(&pid, kProgram, actions.get(), nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start kevlo");
    // The parent drops its write ends right after the spawn; otherwise drain would never see end
    // of file and would block after the child exits.
    out.write.reset();
    err.write.reset();

    Outcome outcome;
    outcome.out = drain(out.read.get());
    outcome.err = drain(err.read.get());
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // For example, a program returning -1 exits with status 255, and one killed by SIGSEGV (11)
    // gives 1011.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    return outcome;
}

Outcome run(std::vector<std::string> args)
{
    return runAs("kevlo", std::move(args));
}

// The usage text the program is expected to print, with its own name inserted twice.
std::string optionList(const std::string& name)
{
    return "\n USAGE: " + name + " <options>  -> options can be combined when appropriate\n\n"
           "  Possible options are:\n\n"
           "    -r  ==> Read the current state of GPIO pins.\n"
           "    -w  ==> Write all 4 GPOs.\n"
           "    -l  ==> Loopback test.\n"
           "    -v  ==> Returns version number of this program.\n"
           "    -V  ==> Returns version number of driver.\n"
           "\n    --> Type \"" + name + " -h<option>\" for more details.\n\n";
}

// The -h texts, expected byte for byte, including their leading and trailing blank lines.
const std::string kDetailR =
    "\n  -r  ==> Read the current state of GPIO pins.\n\n"
    "       Read the state of GPIO pins and print it in binary form (from\n"
    "       left to right: msbit to lsbit).\n\n"
    "       Regardless of the pin configuration (GPI or GPO), all 4 GPIOs are read.\n\n"
    "       Because GPOs and GPIs are connected to the same pins on the RJ45,\n"
    "       the GPO state will override the state on the input signal on GPIs.\n"
    "       Therefore GPO[x] must be set to '1' (with a previous call with the\n"
    "       \"-w\" option) before reading GPI[x].   If GPO[x] is set to '0', GPI[x]\n"
    "       will always read '0' regardless of input pin.\n\n\n";

const std::string kDetailW =
    "\n  -w  ==> Write all 4 GPOs.\n\n"
    "       Write all 4 GPOs. Values are specified in binary form (from\n"
    "       left to right: msbit to lsbit).\n\n"
    "       Write a '1' for a pin that is to be used as an input (GPI).\n\n"
    "       Example:\n"
    "         kevlo.exe -w 1010\n\n";

const std::string kDetailL =
    "\n  -l  ==> Loopback test.\n\n"
    "       This option requires a hardware cross-over short-circuiting the GPIOs as follows:\n"
    "          GPIO[0] <--> GPIO[3]\n"
    "          GPIO[1] <--> GPIO[2].\n\n"
    "       This option checks the electrical continuity.\n\n"
    "       Example:\n"
    "         kevlo.exe -l 0    // write on GPO[0] and read on GPI[3]\n\n";

const std::string kDetailSmallV =
    "\n  -v  ==> Returns version number of this program.\n\n"
    "       Returns the version (and compile time) of this program.\n\n";

const std::string kDetailBigV =
    "\n  -V  ==> Returns version number of driver.\n\n"
    "       Returns version number of the \"kevlo\" driver.\n\n";

// This and the helpers below build the exact error texts, so every test compares whole outputs.
std::string unknownHelp(const std::string& arg)
{
    return "\nUnknown option " + arg + "\n\n\n";
}

std::string openError(const std::string& device)
{
    return "\n*** ERROR ***: Could not open device \"" + device + "\"\n"
           "               Make sure driver (kevlo.ko) is loaded\n\n";
}

std::string tooLong(char option, int limit)
{
    return std::string("\n*** ERROR ***: Argument of option -") + option + " is too long (at most " +
           std::to_string(limit) + " characters)\n\n";
}

std::string tooShort(const std::string& values)
{
    return "\n*** ERROR ***: GPO values \"" + values + "\" are too short (4 characters needed)\n\n";
}

std::string writeError(const std::string& device)
{
    return "\n*** ERROR ***: Could not write to device \"" + device + "\"\n\n";
}

// A private directory for stand-in devices, removed with everything in it.
class Scratch {
public:
    // mkdtemp replaces the XXXXXX in place, which works because std::string::data() is writable in
    // C++17.
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kevlo-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned.
    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Only composes the path and creates nothing; path("") yields the directory with a trailing
    // separator, which the open-error tests rely on.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
};

std::string describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += " " + arg;
    return text;
}

// Each case must also leave stderr empty, because the program writes its errors to stdout.
void expectRuns(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const Outcome result = run(c.args);
        EXPECT_EQ(result.out, c.out) << describe(c.args);
        EXPECT_EQ(result.status, c.status) << describe(c.args);
        EXPECT_EQ(result.err, "") << describe(c.args);
    }
}

// Reads the ELF header and checks that the file is a fixed-address executable with no interpreter
// segment and no dynamic segment or section, so no loader or shared library is needed to run it.
TEST(KevloProgram, IsStaticWithoutDynamicSection)
{
    const std::string image = contentOf(kProgram);
    ASSERT_GE(image.size(), sizeof(ElfW(Ehdr)));
    ElfW(Ehdr) header;
    std::memcpy(&header, image.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    // The program is built for the same target as this test (x86_64 or i386).
    ASSERT_EQ(header.e_ident[EI_CLASS], sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32);
    EXPECT_EQ(header.e_type, ET_EXEC);
    // This bounds check comes before the header table is read, so a truncated image fails the
    // assertion instead of reading past the buffer.
    ASSERT_LE(header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)), image.size());
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, static_cast<ElfW(Word)>(PT_DYNAMIC)) << "segment " << i;
        EXPECT_NE(segment.p_type, static_cast<ElfW(Word)>(PT_INTERP)) << "segment " << i;
    }
    ASSERT_LE(header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr)), image.size());
    for (int i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) section;
        std::memcpy(&section, image.data() + header.e_shoff + i * sizeof section, sizeof section);
        EXPECT_NE(section.sh_type, static_cast<ElfW(Word)>(SHT_DYNAMIC)) << "section " << i;
    }
}

TEST(KevloProgram, WithoutArgumentsPrintsTheOptionList)
{
    expectRuns({{{}, optionList("kevlo"), 0}});
}

// The name is whatever follows the last '/'; "/usr/bin/" gives an empty name, and a name of 127
// characters is still accepted.
TEST(KevloProgram, NamesItselfByTheBaseNameOfItsPath)
{
    const std::string longest(127, 'k');
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/kevlo", "kevlo"},
        {"./tools/gpio", "gpio"},
        {"/usr/bin/", ""},
        {"/opt/" + longest, longest},
    };
    for (const auto& [path, name] : cases) {
        const Outcome result = runAs(path, {});
        EXPECT_EQ(result.out, optionList(name)) << path;
        EXPECT_EQ(result.status, 0) << path;
    }
}

TEST(KevloProgram, RefusesANameLongerThanItsBuffer)
{
    // 128 characters is one past the limit, so the name check runs before -v is acted on; exit -1
    // shows as 255.
    const Outcome result = runAs("/opt/" + std::string(128, 'k'), {"-v"});
    EXPECT_EQ(result.out, "\n*** ERROR ***: Program name is too long (at most 127 characters)\n\n");
    EXPECT_EQ(result.status, 255);
}

// Only the first character after -h selects the topic ("rw" gives r). A bare -h prints the option
// list and fails, and the topic string may hold at most 127 characters.
TEST(KevloProgram, HelpForms)
{
    expectRuns({
        {{"-h", "r"}, kDetailR, 0},
        {{"-hr"}, kDetailR, 0},
        {{"-h", "rw"}, kDetailR, 0},
        {{"-hw"}, kDetailW, 0},
        {{"-h", "l"}, kDetailL, 0},
        {{"-hv"}, kDetailSmallV, 0},
        {{"-hV"}, kDetailBigV, 0},
        {{"-h", "d"}, unknownHelp("d"), 0},
        {{"-h", "h"}, unknownHelp("h"), 0},
        {{"-h", "#"}, unknownHelp("#"), 0},
        {{"-h"}, optionList("kevlo"), 255},
        // Acts when met: the operation before it is not performed.
        {{"-r", "-h", "w"}, kDetailW, 0},
        {{"-w", "10", "-h", "w"}, kDetailW, 0},
        {{"-h", std::string(127, 'x')}, unknownHelp(std::string(127, 'x')), 0},
        {{"-h", std::string(128, 'r')}, tooLong('h', 127), 255},
    });
}

TEST(KevloProgram, VersionActsWhenMet)
{
    // Version 1.00 followed by the compile date and time in the "Mmm dd yyyy, hh:mm:ss" form,
    // where the day is padded with a space.
    const std::regex versionLine(R"(\n  kevlo version 1\.00 \([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}\)\n\n)");
    // -v prints as soon as it is parsed, so a later bad option, an earlier operation or an
    // unopenable device never gets a say.
    const std::vector<std::string> cases[] = {
        {"-v"}, {"-v", "-x"}, {"-r", "-v"}, {"-d", "/nonexistent/kevlo", "-V", "-v"}, {"-v", "-l", "9"},
        {"-w", "10", "-v"}};
    for (const auto& args : cases) {
        const Outcome result = run(args);
        EXPECT_TRUE(std::regex_match(result.out, versionLine)) << describe(args) << ": " << result.out;
        EXPECT_EQ(result.status, 0) << describe(args);
    }
}

TEST(KevloProgram, OptionErrorsStopTheRunBeforeAnyDevice)
{
    auto missingArgument = [](char option) {
        return std::string("\n*** ERROR ***: Option -") + option + " requires a missing argument\n\n";
    };
    auto unknown = [](char option) { return std::string("\n*** ERROR ***: Option -") + option + " is unknown\n\n"; };
    auto invalidGpo = [](const char* gpo) {
        return std::string("\n*** ERROR ***: GPO index \"") + gpo + "\" is invalid\n\n";
    };
    // Each of these exits 255 before any device access, since no case supplies a device that could
    // open.
    expectRuns({
        {{"-x"}, unknown('x'), 255},
        {{"-x", "-v"}, unknown('x'), 255},
        {{"-r", "-Z"}, unknown('Z'), 255},
        {{"-d"}, missingArgument('d'), 255},
        {{"-r", "-w"}, missingArgument('w'), 255},
        {{"-l"}, missingArgument('l'), 255},
        {{"-l", "4"}, invalidGpo("4"), 255},
        {{"-l", "-1"}, invalidGpo("-1"), 255},
        {{"-l12"}, invalidGpo("12"), 255},
        {{"-w", "10", "-x"}, unknown('x'), 255},
        // A short -w value is refused once the options are parsed, still
        // before the device is opened.
        {{"-w", "101"}, tooShort("101"), 255},
        {{"-w", ""}, tooShort(""), 255},
        {{"-d", "/nonexistent/kevlo", "-w", "10"}, tooShort("10"), 255},
        {{"-w", std::string(64, '1')}, tooLong('w', 63), 255},
        {{"-d", "/dev/" + std::string(123, 'k'), "-r"}, tooLong('d', 127), 255},
    });
}

TEST(KevloProgram, DeviceThatDoesNotOpenGivesTheOpenError)
{
    const Scratch scratch;
    const std::string missing = scratch.path("missing");
    // Sizes the file name so the full path comes to exactly 127 characters, the longest -d
    // accepts; it is then passed in the attached "-d<path>" form.
    const std::string longest = scratch.path(std::string(127 - scratch.path("").size(), 'k'));
    ASSERT_EQ(longest.size(), 127u);
    expectRuns({
        {{"-r", "-d", missing}, openError(missing), 255},
        {{"-d", missing}, openError(missing), 255},
        {{"-d" + longest, "-V"}, openError(longest), 255},
        {{"-V", "-d", scratch.path("")}, openError(scratch.path("")), 255},  // a directory
    });
}

TEST(KevloProgram, TalksToTheDeviceWithPlainReadsAndWrites)
{
    const Scratch scratch;
    // A regular file stands in for the device: a read returns its content, so "0110" comes back as
    // the GPI line.
    const std::string lines = scratch.file("lines", "0110");
    const std::string half = scratch.file("half", "01");
    const std::string empty = scratch.file("empty", "");
    // The "half" case shows a short read printing what came and still failing. An empty file gives
    // a version of all zeros. /dev/full refuses every write.
    expectRuns({
        {{"-r", "-d", lines}, "GPI=0110\n", 0},
        {{"-d", lines, "-w", "10", "-r"}, "GPI=0110\n", 0},
        {{"-d", half, "-r"}, "GPI=01\n", 255},
        {{"-V", "-d", empty}, "\nkevlo DRIVER version = 0.00.00\n\n", 0},
        {{"-w", "1010", "-d", "/dev/full"}, writeError("/dev/full"), 255},
        // The failing step's line comes first, so it shows which step failed.
        {{"-d", "/dev/full", "-l", "1"}, "GPO[1]=0 --> GPI[2]=X   ==> ***FAIL***\n" + writeError("/dev/full"), 255},
    });

    const std::string target = scratch.file("target", "");
    // 4 + 59 = 63 characters, the longest -w value accepted; only the first four reach the device.
    expectRuns({{{"-d", target, "-w", "1001" + std::string(59, '1')}, "", 0}});
    EXPECT_EQ(contentOf(target), "1001");

    const std::string untouched = scratch.file("untouched", "");
    // A three-character value is refused before the file is opened, so its content stays empty.
    expectRuns({{{"-d", untouched, "-w", "100"}, tooShort("100"), 255}});
    EXPECT_EQ(contentOf(untouched), "");
}

TEST(KevloProgram, LoopbackWaitsASecondBeforeReading)
{
    // A plain file reads nothing back after the write, so the step fails
    // with 'X'; "abc" selects output 0.
    const Scratch scratch;
    const std::string device = scratch.file("loop", "");
    const auto start = std::chrono::steady_clock::now();
    const Outcome result = run({"-l", "abc", "-d", device});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.out, "GPO[0]=0 --> GPI[3]=X   ==> ***FAIL***\n");
    EXPECT_EQ(result.status, 255);
    // The low write for output 0 clears the last character: "1110".
    EXPECT_EQ(contentOf(device), "1110");
    // Measured around the whole subprocess run, so this only proves that the run lasted at least
    // the one-second wait.
    EXPECT_GE(elapsed, std::chrono::seconds(1));
}

}  // namespace
