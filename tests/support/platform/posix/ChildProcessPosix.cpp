/*
 * Starts a program with posix_spawn, either writing its output to a file or handing standard
 * output back through a pipe that ReadLine polls byte by byte. Wait collects the exit status by
 * polling waitpid. Once exitCode_ is set, RequestStop and Kill send nothing, and the destructor
 * neither kills nor reaps. A process never seen to end is killed and reaped on destruction.
 */
#include "tests/support/platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ; // NOLINT(readability-identifier-naming): the C library's name

namespace qv::test {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(5);

// The file actions of one start, released with the object.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    FileActions(FileActions&&) = delete;
    FileActions& operator=(FileActions&&) = delete;

    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Starts the program; returns its process id.
int Spawn(std::vector<std::string>& argv, FileActions& actions) {
    if (argv.empty())
        throw std::runtime_error("ChildProcess: kein Programm angegeben");
    std::vector<char*> pointers;
    for (auto& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, pointers[0], actions.Get(), nullptr, pointers.data(), environ);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0)
        throw std::runtime_error(argv[0] + " nicht startbar: " + std::strerror(rc));
    return pid;
}

int ExitCode(int status) {
    // A program ended by SIGTERM (15) yields 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const OutputToFile& output) {
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, output.file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(actions.Get(), STDOUT_FILENO, STDERR_FILENO);
    if (!output.input.empty())
        ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, output.input.c_str(),
                                           O_RDONLY, 0);
    pid_ = Spawn(argv, actions);
}

ChildProcess::ChildProcess(std::vector<std::string> argv, OutputToPipe /*output*/) {
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child, except where the dup2 action copies the
    // write end onto its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe fehlgeschlagen: ") + std::strerror(errno));
    output_ = fds[0];
    int writeEnd = fds[1];
    FileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), writeEnd, STDOUT_FILENO);
    try {
        pid_ = Spawn(argv, actions);
    } catch (...) {
        CloseFd(writeEnd);
        CloseFd(output_);
        throw;
    }
    // The parent drops its write end so that reading sees end of file once the child closes its
    // output.
    CloseFd(writeEnd);
}

ChildProcess::~ChildProcess() {
    if (!exitCode_) {
        Kill();
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    CloseFd(output_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (output_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        // Reading one byte at a time leaves nothing buffered past the line end, since no buffer
        // survives between calls. The poll wait is at least 1 ms, so rounding down never turns it
        // into a busy loop.
        if (::poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0)
            continue;
        char c = 0;
        if (::read(output_, &c, 1) <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
    return std::nullopt;
}

void ChildProcess::CloseOutput() {
    CloseFd(output_);
}

void ChildProcess::RequestStop() const {
    if (!exitCode_)
        ::kill(pid_, SIGTERM);
}

void ChildProcess::Kill() const {
    if (!exitCode_)
        ::kill(pid_, SIGKILL);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exitCode_) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. A limit of 0 still makes one
        // attempt before giving up.
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            exitCode_ = ExitCode(status);
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(kWaitStep);
    }
    return exitCode_;
}

} // namespace qv::test
