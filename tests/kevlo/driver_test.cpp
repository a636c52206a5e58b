// The tool's own code against the simulated driver.

#include "app.h"
#include "sim_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// status is kevloMain's raw return value, so failures appear here as -1, not as the 255 a shell
// sees.
struct Outcome {
    std::string out;
    int status;
};

// Runs the tool in-process, with argv[0] set to "kevlo" and stdout captured. After each run it
// checks that the simulated device was closed as often as it was opened.
class KevloTool : public ::testing::Test {
protected:
    void SetUp() override { resetSimDriver(); }

    Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "kevlo");
        std::vector<char*> argv;
        for (std::string& word : args)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        testing::internal::CaptureStdout();
        const int status = kevloMain(static_cast<int>(args.size()), argv.data());
        Outcome outcome{testing::internal::GetCapturedStdout(), status};
        EXPECT_EQ(driver.opens, driver.closes) << "the device was left open";
        return outcome;
    }

    // One shared simulated driver. Tests that loop must call resetSimDriver themselves, because
    // SetUp runs only once per test.
    SimDriver& driver = simDriver();
};

TEST_F(KevloTool, ReadPrintsTheFourInputsMostSignificantFirst)
{
    driver.outputs = "0111";  // GPO[3] low pulls GPI[0] through the cross-over
    const Outcome result = run({"-r"});
    EXPECT_EQ(result.out, "GPI=1110\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", "read 4", "close 7"}));
}

TEST_F(KevloTool, WriteSendsExactlyTheFirstFourCharacters)
{
    // The eight-character value shows that the remaining characters are dropped, not sent.
    for (const char* arg : {"1010", "10100110"}) {
        resetSimDriver();
        const Outcome result = run({"-w", arg});
        EXPECT_EQ(result.out, "") << arg;
        EXPECT_EQ(result.status, 0) << arg;
        EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", "write 1010", "close 7"})) << arg;
    }
}

TEST_F(KevloTool, WriteWithFewerThanFourCharactersIsRefusedBeforeOpening)
{
    struct Case {
        std::vector<std::string> args;
        const char* values;
    };
    // The last -w given supplies the value, so an earlier whole value cannot rescue a later short
    // one.
    const Case cases[] = {
        {{"-w", "101"}, "101"},
        {{"-r", "-w", "10"}, "10"},
        {{"-w", "1010", "-w", "10"}, "10"},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        const Outcome result = run(c.args);
        EXPECT_EQ(result.out, std::string("\n*** ERROR ***: GPO values \"") + c.values +
                                  "\" are too short (4 characters needed)\n\n");
        EXPECT_EQ(result.status, -1);
        EXPECT_TRUE(driver.calls.empty());
    }
}

struct LoopbackCase {
    const char* gpo;
    const char* lowWrite;
    const char* out;
};

// Lets gtest show a failing parameter as the command-line option it stands for.
void PrintTo(const LoopbackCase& c, std::ostream* os)
{
    *os << "-l " << c.gpo;
}

class KevloLoopback : public KevloTool, public ::testing::WithParamInterface<LoopbackCase> {};

// The low write clears only the chosen output, written most significant first: output 0 gives
// "1110" and output 3 gives "0111". All four outputs are then set high, and each read waits one
// second first.
TEST_P(KevloLoopback, EachLinePassesLowThenHighWithASecondBeforeEachRead)
{
    const LoopbackCase& c = GetParam();
    const Outcome result = run({"-l", c.gpo});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", std::string("write ") + c.lowWrite, "wait 1", "read 4",
                                   "write 1111", "wait 1", "read 4", "close 7"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KevloLoopback,
    ::testing::Values(
        LoopbackCase{"0", "1110", "GPO[0]=0 --> GPI[3]=0   ==> OK!\nGPO[0]=1 --> GPI[3]=1   ==> OK!\n"},
        LoopbackCase{"1", "1101", "GPO[1]=0 --> GPI[2]=0   ==> OK!\nGPO[1]=1 --> GPI[2]=1   ==> OK!\n"},
        LoopbackCase{"2", "1011", "GPO[2]=0 --> GPI[1]=0   ==> OK!\nGPO[2]=1 --> GPI[1]=1   ==> OK!\n"},
        LoopbackCase{"3", "0111", "GPO[3]=0 --> GPI[0]=0   ==> OK!\nGPO[3]=1 --> GPI[0]=1   ==> OK!\n"}),
    [](const ::testing::TestParamInfo<LoopbackCase>& info) { return std::string("Gpo") + info.param.gpo; });

// With the cross-over broken, the input reads 1 while its output is low. The run stops after this
// step, with no high write or second read.
TEST_F(KevloTool, BrokenCrossOverFailsAtTheFirstStep)
{
    driver.crossOver = false;
    const Outcome result = run({"-l", "1"});
    EXPECT_EQ(result.out, "GPO[1]=0 --> GPI[2]=1   ==> ***FAIL***\n");
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", "write 1101", "wait 1", "read 4", "close 7"}));
}

// deliver limits how many characters a read returns, and failRead makes the read fail. A wanted
// input that did not arrive prints as X and fails the step.
TEST_F(KevloTool, LoopbackComparesOnlyWhatTheReadDelivered)
{
    struct Case {
        int deliver;
        bool failRead;
        const char* gpo;
        const char* out;
        int status;
    };
    const Case cases[] = {
        {0, false, "0", "GPO[0]=0 --> GPI[3]=X   ==> ***FAIL***\n", -1},
        {4, true, "0", "GPO[0]=0 --> GPI[3]=X   ==> ***FAIL***\n", -1},
        // Two characters cover GPI[3] and GPI[2] only.
        {2, false, "1", "GPO[1]=0 --> GPI[2]=0   ==> OK!\nGPO[1]=1 --> GPI[2]=1   ==> OK!\n", 0},
        {2, false, "2", "GPO[2]=0 --> GPI[1]=X   ==> ***FAIL***\n", -1},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        driver.deliver = c.deliver;
        driver.failRead = c.failRead;
        const Outcome result = run({"-l", c.gpo});
        EXPECT_EQ(result.out, c.out) << c.deliver << " " << c.gpo;
        EXPECT_EQ(result.status, c.status) << c.deliver << " " << c.gpo;
    }
}

// Only the low three bytes are printed, as major.minor.patch with the last two padded to two
// digits. 0x7f0000ff therefore drops 0x7f and prints 255 unpadded, as 0.00.255. -V issues a read
// of length 0.
TEST_F(KevloTool, VersionLineShowsTheThreeLowBytesOfTheVersionWord)
{
    struct Case {
        long word;
        const char* out;
    };
    const Case cases[] = {
        {0x010203, "\nkevlo DRIVER version = 1.02.03\n\n"},
        {0x0a0b0c, "\nkevlo DRIVER version = 10.11.12\n\n"},
        {0x7f0000ff, "\nkevlo DRIVER version = 0.00.255\n\n"},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        driver.versionWord = c.word;
        const Outcome result = run({"-V"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", "read 0", "close 7"}));
    }
}

TEST_F(KevloTool, TheLastOperationGivenIsPerformed)
{
    struct Case {
        std::vector<std::string> args;
        Calls calls;
    };
    // The device comes from any -d, whatever its position; only the last operation runs.
    const Case cases[] = {
        {{"-r", "-w", "1010"}, {"open /dev/kevlo", "write 1010", "close 7"}},
        {{"-w", "1010", "-r"}, {"open /dev/kevlo", "read 4", "close 7"}},
        {{"-l", "0", "-V"}, {"open /dev/kevlo", "read 0", "close 7"}},
        {{"-V", "-d", "/dev/gpio1", "-r"}, {"open /dev/gpio1", "read 4", "close 7"}},
        // Only the value of a write that is performed must be whole.
        {{"-w", "10", "-r"}, {"open /dev/kevlo", "read 4", "close 7"}},
        {{"-w", "10", "-w", "1010"}, {"open /dev/kevlo", "write 1010", "close 7"}},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        run(c.args);
        EXPECT_EQ(driver.calls, c.calls) << c.args.front();
    }
}

TEST_F(KevloTool, NoOperationOpensClosesAndFailsSilently)
{
    struct Case {
        std::vector<std::string> args;
        const char* open;
    };
    // A word that is not an option is ignored. The device is still opened and closed, and the run
    // fails without printing anything.
    const Case cases[] = {
        {{"-d", "/dev/gpio1"}, "open /dev/gpio1"},
        {{"status"}, "open /dev/kevlo"},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        const Outcome result = run(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(driver.calls, (Calls{c.open, "close 7"}));
    }
}

TEST_F(KevloTool, DeviceThatDoesNotOpenIsReportedAndNotClosed)
{
    driver.failOpen = true;
    const Outcome result = run({"-r", "-d", "/dev/gpio9"});
    EXPECT_EQ(result.out, "\n*** ERROR ***: Could not open device \"/dev/gpio9\"\n"
                          "               Make sure driver (kevlo.ko) is loaded\n\n");
    EXPECT_EQ(result.status, -1);
    // Nothing was opened, so no close follows the failed open.
    EXPECT_EQ(driver.calls, (Calls{"open /dev/gpio9"}));
}

TEST_F(KevloTool, ShortReadPrintsWhatCameAndFails)
{
    // For example, deliver 2 prints "GPI=01" and still fails.
    for (int deliver : {0, 2, 3}) {
        resetSimDriver();
        driver.outputs = "0110";
        driver.deliver = deliver;
        const Outcome result = run({"-r"});
        EXPECT_EQ(result.out, "GPI=" + std::string("0110").substr(0, deliver) + "\n");
        EXPECT_EQ(result.status, -1);
    }
}

TEST_F(KevloTool, FailedDeviceCallsAreReportedAsFailures)
{
    struct Case {
        std::vector<std::string> args;
        bool failRead;
        bool failWrite;
        std::string out;
        Calls calls;
    };
    const std::string readError = "\n*** ERROR ***: Could not read from device \"/dev/kevlo\"\n\n";
    const std::string writeError = "\n*** ERROR ***: Could not write to device \"/dev/kevlo\"\n\n";
    const Case cases[] = {
        {{"-r"}, true, false, readError, {"open /dev/kevlo", "read 4", "close 7"}},
        {{"-V"}, true, false, readError, {"open /dev/kevlo", "read 0", "close 7"}},
        {{"-w", "1010"}, false, true, writeError, {"open /dev/kevlo", "write 1010", "close 7"}},
        // A step whose write failed must not pass on the lines' old state.
        {{"-l", "3"}, false, true, "GPO[3]=0 --> GPI[0]=X   ==> ***FAIL***\n" + writeError,
         {"open /dev/kevlo", "write 0111", "close 7"}},
    };
    for (const Case& c : cases) {
        resetSimDriver();
        driver.outputs = "0000";  // left low by an earlier run
        driver.failRead = c.failRead;
        driver.failWrite = c.failWrite;
        const Outcome result = run(c.args);
        EXPECT_EQ(result.out, c.out) << c.args.front();
        EXPECT_EQ(result.status, -1) << c.args.front();
        EXPECT_EQ(driver.calls, c.calls) << c.args.front();
    }
}

TEST_F(KevloTool, LoopbackWriteFailingAtTheSecondStepShowsBothSteps)
{
    driver.failWrite = true;
    // The first write succeeds and the second fails, so the low step passes and the high step
    // prints X before the write error.
    driver.writesBeforeFailure = 1;
    const Outcome result = run({"-l", "0"});
    EXPECT_EQ(result.out, "GPO[0]=0 --> GPI[3]=0   ==> OK!\n"
                          "GPO[0]=1 --> GPI[3]=X   ==> ***FAIL***\n"
                          "\n*** ERROR ***: Could not write to device \"/dev/kevlo\"\n\n");
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(driver.calls, (Calls{"open /dev/kevlo", "write 1110", "wait 1", "read 4", "write 1111", "close 7"}));
}

}  // namespace
