#include "common/platform/posix/Spawn.h"

#include "common/platform/posix/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

    // Each of the three descriptors goes to the program's standard input,
    // output and error; -1 puts that one on /dev/null.
    bool Prepare(int inputFd, int outputFd, int errorFd) {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        return Redirect(inputFd, STDIN_FILENO, O_RDONLY) &&
               Redirect(outputFd, STDOUT_FILENO, O_WRONLY) &&
               Redirect(errorFd, STDERR_FILENO, O_WRONLY) &&
               posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
               posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                   0;
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attr() const { return &attr_; }

private:
    bool Redirect(int fd, int target, int mode) {
        return fd >= 0
                   ? posix_spawn_file_actions_adddup2(&actions_, fd, target) == 0
                   : posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0) == 0;
    }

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

// How long a program that is asked to stop may take before it is killed.
constexpr milliseconds kStopGrace{2000};

// True once the caller asked to stop (never without a flag).
bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

// Waits for the program to end. Lost: it cannot be waited for (reaped
// elsewhere), so its exit status is unknown.
WaitResult WaitUntil(pid_t pid, Clock::time_point deadline, int& status,
                     const std::atomic<bool>* stop = nullptr) {
    auto pause = milliseconds(1);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WaitResult::Ended;
        if (done < 0 && errno != EINTR)
            return WaitResult::Lost;
        if (Clock::now() >= deadline || Stopped(stop))
            return WaitResult::Running;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(50));
    }
}

void ReapBlocking(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The argument vector as exec wants it; points into `argv`.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// Starts the program with the three descriptors as its standard input,
// output and error (-1: /dev/null); -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, int inputFd, int outputFd, int errorFd) {
    std::vector<char*> args = ArgPointers(argv);
    SpawnSetup setup;
    pid_t pid = -1;
    if (!setup.Prepare(inputFd, outputFd, errorFd) ||
        ::posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits for the program until the deadline (or a stop) and notes how it
// ended; one still running then is killed or left to end on its own.
void AwaitEnd(pid_t pid, Clock::time_point deadline, OnTimeout onTimeout, SpawnResult& result,
              const std::atomic<bool>* stop = nullptr) {
    int status = 0;
    switch (WaitUntil(pid, deadline, status, stop)) {
    case WaitResult::Ended:
        result.finished = true;
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        return;
    case WaitResult::Lost:
        result.finished = true;
        return;
    case WaitResult::Running:
        break;
    }
    if (onTimeout == OnTimeout::Kill) {
        // Asked first, so that it can remove what it made; killed when it
        // does not end soon.
        ::kill(pid, SIGTERM);
        int ignored = 0;
        if (WaitUntil(pid, Clock::now() + kStopGrace, ignored) == WaitResult::Running) {
            ::kill(pid, SIGKILL);
            ReapBlocking(pid);
        }
    } else {
        std::thread(ReapBlocking, pid).detach();
    }
}

// A pipe whose two ends close themselves.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
    bool Open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

// SIGPIPE blocked in the calling thread while the object lives: writing to a
// program that stopped reading then fails with EPIPE instead of ending this
// process. A SIGPIPE raised meanwhile is taken before the mask is restored.
class SigPipeBlock {
public:
    SigPipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigPipeBlock() {
        sigset_t pending;
        sigemptyset(&pending);
        if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 &&
            sigismember(&previous_, SIGPIPE) == 0) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
};

// Reads what is there into `text`; false once the pipe is closed or broken.
bool ReadSome(int fd, std::string& text) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    text.append(buffer, static_cast<std::size_t>(got));
    return got > 0;
}

// Writes what the pipe takes of `rest`; false once all is written or the
// program stopped reading.
bool WriteSome(int fd, std::string_view& rest) {
    const ssize_t put = ::write(fd, rest.data(), std::min<std::size_t>(rest.size(), 65536));
    if (put < 0)
        return errno == EINTR || errno == EAGAIN;
    rest.remove_prefix(static_cast<std::size_t>(put));
    return !rest.empty();
}

// Feeds the input and drains both outputs until the program closed them, the
// time is up or the caller asks to stop (looked at every tenth of a second).
void Exchange(UniqueFd& input, std::string_view rest, UniqueFd& output, UniqueFd& errors,
              Clock::time_point deadline, const std::atomic<bool>* stop, SpawnResult& result) {
    if (rest.empty())
        input.reset();
    while ((input || output || errors) && Clock::now() < deadline && !Stopped(stop)) {
        pollfd pfds[3];
        UniqueFd* owners[3];
        nfds_t count = 0;
        for (auto [fd, events] :
             {std::pair{&input, POLLOUT}, std::pair{&output, POLLIN}, std::pair{&errors, POLLIN}})
            if (*fd) {
                pfds[count] = {fd->get(), static_cast<short>(events), 0};
                owners[count++] = fd;
            }
        const int wait = stop ? std::min(RemainingMs(deadline), 100) : RemainingMs(deadline);
        const int ready = ::poll(pfds, count, wait);
        if (ready < 0 && errno != EINTR)
            return;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (pfds[i].revents == 0)
                continue;
            UniqueFd& fd = *owners[i];
            const bool open = &fd == &input    ? WriteSome(fd.get(), rest)
                              : &fd == &output ? ReadSome(fd.get(), result.output)
                                               : ReadSome(fd.get(), result.errors);
            if (!open)
                fd.reset();
        }
    }
}

} // namespace

SpawnResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       bool captureOutput, OnTimeout onTimeout) {
    SpawnResult result;
    if (argv.empty())
        return result;
    const auto deadline = Clock::now() + timeout;

    Pipe output;
    if (captureOutput && !output.Open())
        return result;
    const pid_t pid = Spawn(argv, -1, output.write.get(), -1);
    if (pid < 0)
        return result;
    result.started = true;
    output.write.reset();

    if (captureOutput)
        ReadUntilClosed(output.read.get(), deadline, result.output);
    AwaitEnd(pid, deadline, onTimeout, result);
    return result;
}

SpawnResult RunProcessWithInput(const std::vector<std::string>& argv, const std::string& input,
                                std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    SpawnResult result;
    if (argv.empty())
        return result;
    const auto deadline = Clock::now() + timeout;

    Pipe in;
    Pipe out;
    Pipe err;
    if (!in.Open() || !out.Open() || !err.Open())
        return result;
    const pid_t pid = Spawn(argv, in.read.get(), out.write.get(), err.write.get());
    if (pid < 0)
        return result;
    result.started = true;
    in.read.reset();
    out.write.reset();
    err.write.reset();
    // The input is written as the pipe takes it, between reads.
    ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
    {
        const SigPipeBlock quiet;
        Exchange(in.write, input, out.read, err.read, deadline, stop, result);
    }
    AwaitEnd(pid, deadline, OnTimeout::Kill, result, stop);
    return result;
}

} // namespace qv::platform::posix
