#pragma once
// Counts the system calls of the running program, for the benchmarks.
//
// Once started, every later system call of the program's threads waits for a
// counting thread, for the rest of the program's life: counting belongs after
// all timed work. Calls of child processes are not counted.

#include <cstdint>

namespace qv::test {

// Starts counting; false where the system cannot count (then nothing changed).
bool StartCountingSyscalls();
// System calls made since counting started; -1 when not counting.
std::int64_t SyscallsSoFar();

} // namespace qv::test
