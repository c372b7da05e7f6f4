#include "common/platform/Process.h"
#include "common/platform/windows/CommandLine.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <array>
#include <objbase.h>
#include <optional>
#include <thread>

namespace qv::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using windows::UniqueKernelHandle;

// How long a program that was asked to stop has before it is killed.
constexpr milliseconds kStopGrace{2'000};
constexpr DWORD kPollStep = 50;
// The exit code of a program that was killed.
constexpr UINT kKilledExitCode = 0xC000013A; // STATUS_CONTROL_C_EXIT

struct Pipe {
    UniqueKernelHandle read;
    UniqueKernelHandle write;
};

// A pipe whose end for the child (read or write) is inheritable.
bool MakePipe(Pipe& pipe, bool childReads) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    if (!CreatePipe(pipe.read.Receive(), pipe.write.Receive(), &attributes, 0))
        return false;
    const HANDLE ours = childReads ? pipe.write.Get() : pipe.read.Get();
    return SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0) != FALSE;
}

// The list of the handles a child inherits, so that children started at the
// same time by other threads do not keep these pipes open.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~InheritedHandles() {
        if (list_)
            DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Child {
    UniqueKernelHandle process;
    // Holds the program and whatever it starts, so that a kill ends them all
    // and none keeps the pipes open.
    UniqueKernelHandle job;
    DWORD id = 0;
};

// Starts the program suspended, puts it into a job of its own and lets it
// run. `stdHandles` are its standard input, output and error, or empty for
// the caller's console.
std::optional<Child> Start(const std::vector<std::string>& argv,
                           const std::vector<HANDLE>& stdHandles) {
    if (argv.empty())
        return std::nullopt;
    std::wstring commandLine = windows::Wide(windows::JoinCommandLine(argv));
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    // A console program shares the caller's console, in a process group of
    // its own so that it can be sent Ctrl+Break; a caller without a console
    // (the service, the configuration program) gives it a hidden one, not a
    // window that flashes up.
    DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
    if (GetConsoleWindow() == nullptr)
        flags |= CREATE_NO_WINDOW;
    const InheritedHandles inherited(stdHandles);
    const bool inherit = !stdHandles.empty();
    if (inherit) {
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = stdHandles[0];
        info.StartupInfo.hStdOutput = stdHandles[1];
        info.StartupInfo.hStdError = stdHandles[2];
        if (inherited.Get()) {
            info.lpAttributeList = inherited.Get();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                        flags, nullptr, nullptr, &info.StartupInfo, &started))
        return std::nullopt;
    Child child{UniqueKernelHandle(started.hProcess),
                UniqueKernelHandle(CreateJobObjectW(nullptr, nullptr)), started.dwProcessId};
    const UniqueKernelHandle thread(started.hThread);
    if (child.job && !AssignProcessToJobObject(child.job.Get(), child.process.Get()))
        child.job.Reset();
    ResumeThread(thread.Get());
    return child;
}

void Kill(const Child& child) {
    if (!child.job || !TerminateJobObject(child.job.Get(), kKilledExitCode))
        TerminateProcess(child.process.Get(), kKilledExitCode);
    WaitForSingleObject(child.process.Get(), INFINITE);
}

// True when the program is attached to the caller's console. Ctrl+Break is
// sent only then: for a process group without members in the console,
// Windows hands the event to every process of the console, the caller too.
bool SharesOurConsole(DWORD processId) {
    std::array<DWORD, 64> ids{};
    const DWORD listed = GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size()));
    const auto end = ids.begin() + std::min<std::size_t>(listed, ids.size());
    return std::find(ids.begin(), end, processId) != end;
}

// Asks a console program to end with Ctrl+Break (it runs in a process group
// of its own), then kills it when it is still there after `grace`. A program
// without the caller's console cannot be asked and is killed at once.
void Stop(const Child& child, milliseconds grace) {
    if (grace.count() > 0 && SharesOurConsole(child.id) &&
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.id) &&
        WaitForSingleObject(child.process.Get(), static_cast<DWORD>(grace.count())) ==
            WAIT_OBJECT_0)
        return;
    Kill(child);
}

// Waits for the program's end until `timeout` or `stop`; true when it ended
// on its own, else it was stopped.
bool AwaitEnd(const Child& child, milliseconds timeout, const std::atomic<bool>* stop,
              milliseconds grace) {
    const auto deadline = steady_clock::now() + timeout;
    while (WaitForSingleObject(child.process.Get(), kPollStep) == WAIT_TIMEOUT) {
        if (steady_clock::now() >= deadline || (stop && stop->load())) {
            Stop(child, grace);
            return false;
        }
    }
    return true;
}

int ExitCodeOf(const Child& child) {
    DWORD code = 0;
    return GetExitCodeProcess(child.process.Get(), &code) ? static_cast<int>(code) : -1;
}

// Reads a pipe to its end.
void ReadAll(HANDLE pipe, std::string& into) {
    char buffer[16 * 1024];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

// Writes the whole text; a program that closed its input gets no more.
void WriteAll(HANDLE pipe, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 16));
        DWORD written = 0;
        if (!WriteFile(pipe, text.data() + done, chunk, &written, nullptr))
            return;
        done += written;
    }
}

} // namespace

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return windows::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string LoginName() {
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    if (GetUserNameW(name, &size) && size > 1)
        return windows::Narrow(std::wstring_view(name, size - 1));
    size = GetEnvironmentVariableW(L"USERNAME", name, sizeof name / sizeof name[0]);
    if (size > 0 && size < sizeof name / sizeof name[0])
        return windows::Narrow(std::wstring_view(name, size));
    return "david";
}

int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    const auto child = Start(argv, {});
    if (!child)
        return -1;
    return AwaitEnd(*child, timeout, nullptr, milliseconds(0)) ? ExitCodeOf(*child) : -1;
}

ProgramRun RunWithInput(const std::vector<std::string>& argv, const std::string& input,
                        std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    ProgramRun run;
    Pipe in;
    Pipe out;
    Pipe err;
    if (!MakePipe(in, true) || !MakePipe(out, false) || !MakePipe(err, false))
        return run;
    const auto child = Start(argv, {in.read.Get(), out.write.Get(), err.write.Get()});
    // The child has its own copies now; the pipes end when the child's close.
    in.read.Reset();
    out.write.Reset();
    err.write.Reset();
    if (!child)
        return run;
    run.started = true;
    // Each pipe has its own thread, so that a program that writes much before
    // reading its input, or fills one output while we wait on the other,
    // never blocks.
    std::thread writer([&] {
        WriteAll(in.write.Get(), input);
        in.write.Reset();
    });
    std::thread outputReader([&] { ReadAll(out.read.Get(), run.output); });
    std::thread errorReader([&] { ReadAll(err.read.Get(), run.errors); });
    run.finished = AwaitEnd(*child, timeout, stop, kStopGrace);
    // A program that ended without reading all of its input breaks the pipe,
    // which ends the writer.
    writer.join();
    outputReader.join();
    errorReader.join();
    if (run.finished)
        run.exitCode = ExitCodeOf(*child);
    return run;
}

// CoUninitialize is owed for every successful CoInitializeEx, also for one
// that found the apartment already there (S_FALSE).
ComApartment::ComApartment(Kind kind)
    : initialised_(SUCCEEDED(CoInitializeEx(nullptr, kind == Kind::SingleThreaded
                                                         ? COINIT_APARTMENTTHREADED
                                                         : COINIT_MULTITHREADED))) {}

ComApartment::~ComApartment() {
    if (initialised_)
        CoUninitialize();
}

} // namespace qv::platform
