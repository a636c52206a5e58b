#pragma once
// A simulated kevlo driver behind the tool's device functions: four lines
// wired through the cross-over (0 with 3, 1 with 2), a version word, and
// failures on demand. Every call is logged for the tests to check.

#include <string>
#include <vector>

struct SimDriver {
    // Outputs as last written, most significant line first; '1' = released.
    std::string outputs = "1111";
    bool crossOver = true;  // false: the inputs no longer see the outputs
    long versionWord = 0;

    bool failOpen = false;
    bool failRead = false;
    bool failWrite = false;
    int writesBeforeFailure = 0;  // with failWrite: how many writes succeed first
    int deliver = 4;  // at most this many characters per read

    // "open PATH", "read N", "write BYTES", "wait S", "close FD"
    std::vector<std::string> calls;
    int opens = 0;
    int closes = 0;

    // What the four inputs show now.
    std::string inputs() const;
};

// The one driver the device functions talk to; a fresh one for each test.
SimDriver& simDriver();
void resetSimDriver();
