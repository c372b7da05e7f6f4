/*
 * Reports this process's resource use: CPU seconds of the whole process, CPU nanoseconds of the
 * calling thread, and current and peak resident memory in KiB read from /proc/self/status. Both
 * memory readers go through StatusKib, which gives -1 when no line starts with the key.
 * ResetPeakMemory writes to the process's clear_refs file.
 */
#include "tests/support/platform/ProcessUsage.h"

#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace qv::test {
namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// A "<key> <number> kB" line of the kernel's status of this process.
long StatusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    // For "VmRSS:   1234 kB" the rest after the key is "   1234 kB"; stol skips the blanks and
    // stops at the space, giving 1234.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

} // namespace

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User plus system time of all threads: 1 s and 500000 µs of user time with none of system
    // time gives 1.5.
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::int64_t ThreadCpuNanoseconds() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

long ResidentMemoryKib() {
    return StatusKib("VmRSS:");
}

long PeakMemoryKib() {
    return StatusKib("VmHWM:");
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace qv::test
