#pragma once
// kevlo: reads, sets and tests the four GPIO lines of the kevlo driver.

// The whole run of the tool; the result is the exit status (0 or -1).
int kevloMain(int argc, char* argv[]);

// One step of the cross-over test: drives the line low (0) or released (1)
// and checks the joined input; 0 when it follows, -1 when not.
int loopback(int inFd, int inGpoIndex, int inWriteBitValue);

// The option list (inOptionalArg null) or the detail of one option; 0.
int printHelp(const char* inProgName, const char* inOptionalArg);

// Copies the part after the last '/' into ioNameOnly, which must hold it.
void extractProgName(const char* inFullPathname, char* ioNameOnly);
