#pragma once
// The running program and the programs it starts.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace qv::platform {

// Full path of the running program file, and the folder that holds it.
std::string ProgramPath();
std::string ProgramDirectory();

// The login name of the user the program runs as; $USER when the system
// knows no name for it, "david" when neither is there.
std::string LoginName();

// Runs a program with its arguments (no shell; argv[0] is looked up on PATH)
// and returns its exit code; -1 when it could not be started or did not end
// within `timeout`, after which it is stopped.
int RunCommand(const std::vector<std::string>& argv,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// How a program run with an input text ended.
struct ProgramRun {
    bool started = false;  // the program was found and executed
    bool finished = false; // it ended on its own within the time limit
    int exitCode = -1;     // its exit status when it finished normally, else -1
    std::string output;    // its standard output
    std::string errors;    // its standard error
};

// Runs a program with its arguments (no shell; argv[0] is looked up on PATH),
// hands it `input` on standard input and collects its standard output and
// error, however large; a program still running after `timeout`, or when
// `stop` (if given) turns true, is asked to stop and, when it does not end
// within two seconds, killed.
ProgramRun RunWithInput(const std::vector<std::string>& argv, const std::string& input,
                        std::chrono::milliseconds timeout, const std::atomic<bool>* stop = nullptr);

// The COM apartment of the calling thread for as long as the object lives.
// Only Windows has one; elsewhere it is empty.
class ComApartment {
public:
    enum class Kind { SingleThreaded, MultiThreaded };
    explicit ComApartment(Kind kind);
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_ = false;
};

} // namespace qv::platform
