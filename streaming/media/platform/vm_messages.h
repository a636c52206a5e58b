// What the codec platform says about its own work (damaged input and the like). None of it reaches the
// process's standard error: each line waits here, named by the library that said it, until the caller
// takes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lines beyond this many wait for no one: they are dropped until the waiting ones are taken.
const size_t VM_MESSAGES_KEPT = 64;

// The waiting lines, oldest first; none wait afterwards.
std::vector<std::string> vm_messages_take();
