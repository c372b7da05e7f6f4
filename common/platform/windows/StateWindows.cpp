#include "common/platform/State.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sddl.h>
#include <shlobj.h>
#include <string_view>
#include <system_error>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using windows::LastErrno;
using windows::Narrow;
using windows::UniqueKernelHandle;
using windows::Wide;
using windows::WidePath;

constexpr const wchar_t* kStateDirVariable = L"QV_INBRIDGE_STATE_DIR";
constexpr const char* kProductFolder = "qv_Inbridge";
constexpr const char* kLockFileName = "lock";

std::optional<std::wstring> Environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1)
        return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::optional<std::string> KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    if (FAILED(result) || !path)
        return std::nullopt;
    return Narrow(path);
}

std::string Joined(const std::string& folder, std::string_view name) {
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return folder + (separated ? "" : "\\") + std::string(name);
}

// Creates a folder with all its parents; 0 or the system's error number.
int CreateFolders(const std::string& folder) {
    std::error_code ec;
    const fs::path path(WidePath(folder));
    fs::create_directories(path, ec);
    if (ec)
        return ec.value();
    return fs::is_directory(path, ec) ? 0 : ENOTDIR;
}

// Windows has no access(): a file that disappears when closed is created to
// see whether the folder takes new files.
int CheckWritable(const std::string& folder) {
    const std::wstring probe =
        WidePath(Joined(folder, ".write-test-" + std::to_string(GetCurrentProcessId())));
    const UniqueKernelHandle file(
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file ? 0 : LastErrno();
}

// The user the process runs as, as a SID string ("S-1-5-...").
std::optional<std::wstring> CurrentUserSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return std::nullopt;
    const UniqueKernelHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        return std::nullopt;
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(text, &LocalFree);
    return std::wstring(text);
}

// A protected access list that lets only the current user, SYSTEM and the
// administrators at the file; empty when it cannot be built.
std::unique_ptr<void, decltype(&LocalFree)> PrivateDescriptor() {
    std::unique_ptr<void, decltype(&LocalFree)> descriptor(nullptr, &LocalFree);
    const auto user = CurrentUserSid();
    if (!user)
        return descriptor;
    const std::wstring sddl = L"D:P(A;;FA;;;" + *user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw,
                                                             nullptr))
        descriptor.reset(raw);
    return descriptor;
}

// Holds the open lock file or mutex. A lock file was opened without sharing
// write access, so no other process can open it for writing until the handle
// is closed, which the system does when the process ends.
class HandleLock final : public InstanceLock {
public:
    explicit HandleLock(UniqueKernelHandle handle) : handle_(std::move(handle)) {}

private:
    UniqueKernelHandle handle_;
};

// Reads the holder's process id that the lock's holder left in the file.
std::string ReadHolder(const std::wstring& path) {
    const UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    char buffer[64];
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr))
        return {};
    std::string text(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Leaves the holder's process id in the lock file, for the message another
// instance shows. Only a message depends on it.
void WriteHolder(HANDLE file) {
    const std::string text = std::to_string(GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        SetEndOfFile(file);
}

} // namespace

std::string StateFolder() {
    if (const auto configured = Environment(kStateDirVariable))
        return Narrow(*configured);
    return Joined(KnownFolder(FOLDERID_ProgramData).value_or("C:\\ProgramData"), kProductFolder);
}

int PrepareStateFolder() {
    const std::string folder = StateFolder();
    if (const int error = CreateFolders(folder))
        return error;
    return CheckWritable(folder);
}

// Windows has no root that makes files closed to the service: the state
// folder's files inherit the folder's access list, whoever creates them.
std::optional<std::string> ForeignStateFolderOwner() {
    return std::nullopt;
}

int CreatePrivateFile(const std::string& fileName) {
    const auto descriptor = PrivateDescriptor();
    if (!descriptor)
        return EACCES;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // The access list applies only when the file is created; an existing file
    // keeps its own.
    const UniqueKernelHandle file(
        CreateFileW(WidePath(fileName).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? 0 : LastErrno();
}

InstanceLockAttempt TryLockFile(const std::string& fileName) {
    InstanceLockAttempt attempt;
    const std::wstring path = WidePath(fileName);
    UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            attempt.holder = ReadHolder(path);
        else
            attempt.error = LastErrno();
        return attempt;
    }
    WriteHolder(file.Get());
    attempt.lock = std::make_unique<HandleLock>(std::move(file));
    return attempt;
}

// The lock file is open without FILE_SHARE_DELETE: while the service holds
// it, nobody can remove, rename or replace it, so the file alone is a sound lock.
InstanceLockAttempt TryLockInstance() {
    InstanceLockAttempt attempt;
    if ((attempt.error = PrepareStateFolder()) != 0)
        return attempt;
    return TryLockFile(Joined(StateFolder(), kLockFileName));
}

// A mutex named in the session's namespace: it exists while any process
// holds a handle to it, and the system closes the handles of a process that
// ends.
InstanceLockAttempt TryLockProgram(const std::string& name) {
    InstanceLockAttempt attempt;
    const std::wstring mutexName = L"Local\\" + Wide(name);
    UniqueKernelHandle mutex(CreateMutexW(nullptr, TRUE, mutexName.c_str()));
    if (!mutex)
        attempt.error = LastErrno();
    else if (GetLastError() != ERROR_ALREADY_EXISTS)
        attempt.lock = std::make_unique<HandleLock>(std::move(mutex));
    return attempt;
}

std::string UserRuntimeFolder() {
    const auto base = Environment(L"LOCALAPPDATA");
    const std::string local =
        base ? Narrow(*base) : KnownFolder(FOLDERID_LocalAppData).value_or(".");
    const std::string folder = Joined(local, kProductFolder);
    CreateFolders(folder);
    return folder;
}

} // namespace qv::platform
