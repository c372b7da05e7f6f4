#include "common/platform/posix/Spawn.h"

#include "common/platform/posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qv::platform::posix {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Owns the spawn attributes and file actions for one call.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Prepare(int outputFd) {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                0) == 0 &&
               (outputFd >= 0
                    ? posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO) == 0
                    : posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null",
                                                       O_WRONLY, 0) == 0) &&
               posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                0) == 0 &&
               posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
               posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                   0;
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reads the pipe until the program closes it or the time is up.
void ReadUntilClosed(int fd, Clock::time_point deadline, std::string& output) {
    char buffer[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

enum class WaitResult { Ended, Running, Lost };

// Waits for the program to end. Lost: it cannot be waited for (reaped
// elsewhere), so its exit status is unknown.
WaitResult WaitUntil(pid_t pid, Clock::time_point deadline, int& status) {
    auto pause = milliseconds(1);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WaitResult::Ended;
        if (done < 0 && errno != EINTR)
            return WaitResult::Lost;
        if (Clock::now() >= deadline)
            return WaitResult::Running;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(50));
    }
}

void ReapBlocking(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

SpawnResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       bool captureOutput, OnTimeout onTimeout) {
    SpawnResult result;
    if (argv.empty())
        return result;
    const auto deadline = Clock::now() + timeout;

    UniqueFd readEnd;
    UniqueFd writeEnd;
    if (captureOutput) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return result;
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    {
        SpawnSetup setup;
        if (!setup.Prepare(writeEnd.get()))
            return result;
        if (::posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ) != 0)
            return result;
    }
    result.started = true;
    writeEnd.reset();

    if (captureOutput)
        ReadUntilClosed(readEnd.get(), deadline, result.output);

    int status = 0;
    switch (WaitUntil(pid, deadline, status)) {
    case WaitResult::Ended:
        result.finished = true;
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        return result;
    case WaitResult::Lost:
        result.finished = true;
        return result;
    case WaitResult::Running:
        break;
    }
    if (onTimeout == OnTimeout::Kill) {
        ::kill(pid, SIGKILL);
        ReapBlocking(pid);
    } else {
        std::thread(ReapBlocking, pid).detach();
    }
    return result;
}

} // namespace qv::platform::posix
