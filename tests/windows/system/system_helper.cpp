// A second program for the tests of the platform layer:
//   args A B ...   prints every argument it received in brackets, one a line
//   echo CODE      copies standard input to standard output, writes "fertig"
//                  to standard error and ends with CODE
//   exit CODE      ends with CODE at once
//   lock FILE      takes the lock of FILE, prints "locked" or "busy", then
//                  waits to be ended
//   program NAME   the same with the one-instance lock of the program NAME
//   sleep          sleeps for a minute

#include "common/platform/State.h"
#include "tests/support/platform/Arguments.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int PrintArguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 2; i < arguments.size(); ++i)
        std::printf("[%s]\n", arguments[i].c_str());
    return 0;
}

int Echo(int exitCode) {
    char buffer[16 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        std::fwrite(buffer, 1, got, stdout);
    std::fputs("fertig", stderr);
    return exitCode;
}

int HoldLock(const qv::platform::InstanceLockAttempt& attempt) {
    std::puts(attempt.lock ? "locked" : "busy");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = qv::test::ProgramArguments(argc, argv);
    const std::string mode = arguments.size() > 1 ? arguments[1] : "";
    if (mode == "args")
        return PrintArguments(arguments);
    if (mode == "echo" && arguments.size() > 2)
        return Echo(std::stoi(arguments[2]));
    if (mode == "exit" && arguments.size() > 2)
        return std::stoi(arguments[2]);
    if (mode == "lock" && arguments.size() > 2)
        return HoldLock(qv::platform::TryLockFile(arguments[2]));
    if (mode == "program" && arguments.size() > 2)
        return HoldLock(qv::platform::TryLockProgram(arguments[2]));
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    std::fputs("unbekannte Betriebsart\n", stderr);
    return 2;
}
