#pragma once
// A program that a test starts and stops: its output goes into a file or is
// read line by line. The object kills and reaps a program still running when
// it goes out of scope.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// Standard output and error go into `file`, which is created or emptied;
// standard input comes from `input` when it is set.
struct OutputToFile {
    std::filesystem::path file;
    std::filesystem::path input;
};
// Standard output is read with ReadLine; errors go where the test's go.
struct OutputToPipe {};

class ChildProcess {
public:
    // Starts `argv[0]` (a path, not looked up on PATH) with the other elements
    // as its arguments. Throws std::runtime_error when it cannot be started.
    ChildProcess(std::vector<std::string> argv, const OutputToFile& output);
    ChildProcess(std::vector<std::string> argv, OutputToPipe output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // The next line of a piped output, without its line end; nullopt when the
    // output ended or no whole line came within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Stops reading: whatever the program writes later is lost.
    void CloseOutput();

    // Asks the program to end (SIGTERM), or ends it at once (SIGKILL).
    void RequestStop() const;
    void Kill() const;

    // The exit code (128 + signal number for a program ended by a signal), or
    // nullopt when it still runs after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit);

private:
    int pid_ = -1;
    int output_ = -1;
    std::optional<int> exitCode_;
};

} // namespace qv::test
