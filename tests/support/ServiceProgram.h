#pragma once
// Starts the real qv_Inbridge_service program with its output captured in a
// file; kills it if the test leaves it running. Tests that include this define
// QV_BIN_DIR (qv_add_gtest does).

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

class ServiceProgram {
public:
    ServiceProgram(std::vector<std::string> args, const std::filesystem::path& outputFile) {
        const std::string program = std::string(QV_BIN_DIR) + "/qv_Inbridge_service";
        args.insert(args.begin(), program);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            dup2(fd, STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ServiceProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServiceProgram(const ServiceProgram&) = delete;
    ServiceProgram& operator=(const ServiceProgram&) = delete;

    void Signal(int sig) const { kill(pid_, sig); }

    // Exit code (128 + signal for a killed program), or -1 when it did not end
    // within `limit`.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

} // namespace qv::test
