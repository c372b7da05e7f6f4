#pragma once
// Runs a program with an argument vector (posix_spawnp, never a shell) and a
// time limit: with standard input and error on /dev/null, or with a text on
// standard input and both outputs captured.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace qv::platform::posix {

// What to do with a program that is still running when the time is up.
enum class OnTimeout {
    Kill,   // ask it to stop (SIGTERM), kill it after two seconds, and wait for it
    Detach, // leave it running; it is reaped in the background when it ends
};

struct SpawnResult {
    bool started = false;  // the program was found and executed
    bool finished = false; // it ended on its own within the time limit
    int exitCode = -1;     // its exit status when it finished normally, else -1
    std::string output;    // its standard output, when captured
    std::string errors;    // its standard error, when captured
};

// `argv[0]` is looked up on PATH. Signals the caller blocks are unblocked in
// the program.
SpawnResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       bool captureOutput, OnTimeout onTimeout);

// Writes `input` to the program's standard input and closes it, and reads its
// standard output and error, all in one poll loop so that no pipe fills up
// while another is waited for. A program still running at the time limit is
// stopped as OnTimeout::Kill says, and so is one when `stop` (if given) turns
// true. A program that
// does not read its input is no failure.
SpawnResult RunProcessWithInput(const std::vector<std::string>& argv, const std::string& input,
                                std::chrono::milliseconds timeout,
                                const std::atomic<bool>* stop = nullptr);

} // namespace qv::platform::posix
