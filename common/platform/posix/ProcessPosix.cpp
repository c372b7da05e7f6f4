/*
 * Process facts and child processes on Linux: the program's own path read from /proc/self/exe, the
 * login name, and commands run through posix::RunProcess. ComApartment does nothing here.
 */
#include "common/platform/Process.h"
#include "common/platform/posix/Spawn.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qv::platform {

std::string ProgramPath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// When the program path is unknown, the current working directory is used instead.
std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    return path.empty() ? std::filesystem::current_path().string()
                        : std::filesystem::path(path).parent_path().string();
}

// Tries the effective user's passwd entry, then $USER, then a fixed name.
std::string LoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    return "david";
}

int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    const auto result = posix::RunProcess(argv, timeout, false, posix::OnTimeout::Kill);
    // Returns -1 when the command did not start, or did not finish in time and was killed.
    return result.started && result.finished ? result.exitCode : -1;
}

ProgramRun RunWithInput(const std::vector<std::string>& argv, const std::string& input,
                        std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    auto result = posix::RunProcessWithInput(argv, input, timeout, stop);
    return {result.started, result.finished, result.exitCode, std::move(result.output),
            std::move(result.errors)};
}

// COM exists only on Windows, so there is nothing to set up.
ComApartment::ComApartment(Kind /*kind*/) {}
ComApartment::~ComApartment() = default;

} // namespace qv::platform
