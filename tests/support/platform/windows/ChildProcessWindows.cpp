#include "common/platform/windows/CommandLine.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"
#include "tests/support/platform/ChildProcess.h"

#include <stdexcept>
#include <thread>

// The class keeps the handles of the process and of the output pipe in its
// int members: kernel handles have 32 significant bits, which is what
// HandleToLong and LongToHandle are for.

namespace qv::test {
namespace {

using platform::windows::UniqueKernelHandle;

constexpr auto kWaitStep = std::chrono::milliseconds(5);
// The exit codes of a program ended by RequestStop and by Kill: Windows has
// no signals, so the program is ended at once with the code a POSIX shell
// gives for SIGTERM and SIGKILL.
constexpr UINT kStoppedExitCode = 128 + 15;
constexpr UINT kKilledExitCode = 128 + 9;

HANDLE AsHandle(int value) {
    return LongToHandle(value);
}

int AsInt(HANDLE handle) {
    return static_cast<int>(HandleToLong(handle));
}

SECURITY_ATTRIBUTES Inheritable() {
    return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

UniqueKernelHandle OpenInherited(const std::filesystem::path& file, DWORD access,
                                 DWORD disposition) {
    SECURITY_ATTRIBUTES attributes = Inheritable();
    return UniqueKernelHandle(CreateFileW(file.wstring().c_str(), access,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Starts the program with the given standard handles; returns its process
// handle.
HANDLE Spawn(const std::vector<std::string>& argv, HANDLE input, HANDLE output, HANDLE errors) {
    if (argv.empty())
        throw std::runtime_error("ChildProcess: kein Programm angegeben");
    std::wstring commandLine = platform::windows::Wide(platform::windows::JoinCommandLine(argv));
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = input;
    info.hStdOutput = output;
    info.hStdError = errors;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(platform::windows::WidePath(argv[0]).c_str(), commandLine.data(), nullptr,
                        nullptr, TRUE, 0, nullptr, nullptr, &info, &started))
        throw std::runtime_error(argv[0] + " nicht startbar: Fehler " +
                                 std::to_string(GetLastError()));
    CloseHandle(started.hThread);
    return started.hProcess;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const OutputToFile& output) {
    const auto file = OpenInherited(output.file, GENERIC_WRITE, CREATE_ALWAYS);
    const auto input =
        OpenInherited(output.input.empty() ? std::filesystem::path(L"NUL") : output.input,
                      GENERIC_READ, OPEN_EXISTING);
    if (!file || !input)
        throw std::runtime_error("ChildProcess: Ein- oder Ausgabedatei nicht zu öffnen");
    pid_ = AsInt(Spawn(argv, input.Get(), file.Get(), file.Get()));
}

ChildProcess::ChildProcess(std::vector<std::string> argv, OutputToPipe /*output*/) {
    SECURITY_ATTRIBUTES attributes = Inheritable();
    UniqueKernelHandle readEnd;
    UniqueKernelHandle writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &attributes, 0))
        throw std::runtime_error("ChildProcess: CreatePipe fehlgeschlagen");
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    pid_ = AsInt(Spawn(argv, GetStdHandle(STD_INPUT_HANDLE), writeEnd.Get(),
                       GetStdHandle(STD_ERROR_HANDLE)));
    output_ = AsInt(readEnd.Release());
}

ChildProcess::~ChildProcess() {
    if (!exitCode_) {
        Kill();
        WaitForSingleObject(AsHandle(pid_), INFINITE);
    }
    CloseHandle(AsHandle(pid_));
    CloseOutput();
}

// Pipes cannot be waited on with a time limit: the bytes waiting in it are
// looked at until a whole line is there.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (output_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(AsHandle(output_), nullptr, 0, nullptr, &waiting, nullptr))
            return std::nullopt;
        if (waiting == 0) {
            std::this_thread::sleep_for(kWaitStep);
            continue;
        }
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(AsHandle(output_), &c, 1, &got, nullptr) || got == 0)
            return std::nullopt;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        line += c;
    }
    return std::nullopt;
}

void ChildProcess::CloseOutput() {
    if (output_ >= 0)
        CloseHandle(AsHandle(std::exchange(output_, -1)));
}

void ChildProcess::RequestStop() const {
    if (!exitCode_)
        TerminateProcess(AsHandle(pid_), kStoppedExitCode);
}

void ChildProcess::Kill() const {
    if (!exitCode_)
        TerminateProcess(AsHandle(pid_), kKilledExitCode);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (!exitCode_ &&
        WaitForSingleObject(AsHandle(pid_), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(AsHandle(pid_), &code);
        exitCode_ = static_cast<int>(code);
    }
    return exitCode_;
}

} // namespace qv::test
