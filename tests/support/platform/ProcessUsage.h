#pragma once
// What the running program has used so far, for the benchmarks.

#include <cstdint>

namespace qv::test {

// Processor time (user and system) of the program so far, in seconds.
double CpuSeconds();
// Processor time of the calling thread so far, in nanoseconds.
std::int64_t ThreadCpuNanoseconds();

// The memory the program holds now, in KiB; -1 when the system does not tell.
long ResidentMemoryKib();
// The most memory the program held at one time since it started or since the
// last ResetPeakMemory, in KiB; -1 when the system does not tell.
long PeakMemoryKib();
// Starts the peak afresh from what the program holds now.
void ResetPeakMemory();

} // namespace qv::test
