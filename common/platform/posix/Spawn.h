#pragma once
// Runs a program with an argument vector (posix_spawnp, never a shell), with
// standard input and error on /dev/null and a time limit.

#include <chrono>
#include <string>
#include <vector>

namespace qv::platform::posix {

// What to do with a program that is still running when the time is up.
enum class OnTimeout {
    Kill,   // kill it and wait for it
    Detach, // leave it running; it is reaped in the background when it ends
};

struct SpawnResult {
    bool started = false;  // the program was found and executed
    bool finished = false; // it ended on its own within the time limit
    int exitCode = -1;     // its exit status when it finished normally, else -1
    std::string output;    // its standard output, when captured
};

// `argv[0]` is looked up on PATH. Signals the caller blocks are unblocked in
// the program.
SpawnResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       bool captureOutput, OnTimeout onTimeout);

} // namespace qv::platform::posix
