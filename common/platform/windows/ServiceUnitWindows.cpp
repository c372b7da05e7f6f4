#include "common/platform/AtomicFile.h"
#include "common/platform/ServiceUnit.h"
#include "common/platform/windows/CommandLine.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <chrono>
#include <thread>
#include <windows.h>

namespace qv::platform {

namespace {

using windows::Narrow;
using windows::Wide;

using ScHandle = windows::UniqueServiceHandle;
using windows::UniqueKey;

// Where the application event log finds its sources.
constexpr const wchar_t* kEventSources =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// Errors, warnings and information.
constexpr DWORD kEventTypesSupported =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
// How long the uninstall waits for a running service to stop.
constexpr auto kStopLimit = std::chrono::seconds(30);
constexpr auto kStopPoll = std::chrono::milliseconds(250);
// How long a service marked for deletion may take to be gone: the manager
// removes it once the last handle to it is closed.
constexpr auto kDeletionLimit = std::chrono::seconds(15);

std::string LastErrorText() {
    return SystemErrorText(windows::LastErrno());
}

ScHandle OpenManager(DWORD access) {
    return ScHandle(OpenSCManagerW(nullptr, nullptr, access));
}

ServiceInstallResult ManagerRefused() {
    return {false, "Der Dienstmanager lässt sich nicht öffnen (" + LastErrorText() +
                       "); das Einrichten und Entfernen des Dienstes braucht "
                       "Administratorrechte."};
}

// The program file names the event-log source's message file: the entries
// show their text as it was written.
bool RegisterEventSource(const std::string& source, const std::string& programPath) {
    UniqueKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEventSources + Wide(source)).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring messageFile = Wide(programPath);
    const auto messageBytes = static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                          reinterpret_cast<const BYTE*>(messageFile.c_str()),
                          messageBytes) == ERROR_SUCCESS &&
           RegSetValueExW(key.Get(), L"TypesSupported", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&kEventTypesSupported),
                          sizeof(kEventTypesSupported)) == ERROR_SUCCESS;
}

void RemoveEventSource(const std::string& source) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kEventSources + Wide(source)).c_str());
}

std::optional<SERVICE_STATUS> StatusOf(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status))
        return std::nullopt;
    return status;
}

// Sends the stop request to a running service and waits a while for it to
// end; the removal goes ahead either way (the manager removes a service
// marked for deletion once it has stopped).
void StopIfRunning(SC_HANDLE service) {
    const auto status = StatusOf(service);
    if (!status || status->dwCurrentState == SERVICE_STOPPED)
        return;
    SERVICE_STATUS ignored{};
    ControlService(service, SERVICE_CONTROL_STOP, &ignored);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto now = StatusOf(service);
        if (!now || now->dwCurrentState == SERVICE_STOPPED)
            return;
        std::this_thread::sleep_for(kStopPoll);
    }
}

// Waits until the manager no longer knows the service; false when it still
// does after kDeletionLimit.
bool WaitUntilGone(const std::string& serviceName) {
    const auto deadline = std::chrono::steady_clock::now() + kDeletionLimit;
    for (;;) {
        const ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
        const ScHandle service(
            manager ? OpenServiceW(manager.Get(), Wide(serviceName).c_str(), SERVICE_QUERY_STATUS)
                    : nullptr);
        if (manager && !service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kStopPoll);
    }
}

std::optional<std::string> ServiceCommandLine(const std::string& serviceName) {
    const ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    if (!manager)
        return std::nullopt;
    const ScHandle service(
        OpenServiceW(manager.Get(), Wide(serviceName).c_str(), SERVICE_QUERY_CONFIG));
    if (!service)
        return std::nullopt;
    DWORD needed = 0;
    QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
    if (needed == 0)
        return std::nullopt;
    std::vector<std::byte> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service.Get(), config, needed, &needed) || !config->lpBinaryPathName)
        return std::nullopt;
    return Narrow(config->lpBinaryPathName);
}

} // namespace

ServiceInstallResult InstallService(const ServiceDefinition& service) {
    const ScHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE);
    if (!manager)
        return ManagerRefused();
    std::vector<std::string> words{service.programPath};
    words.insert(words.end(), service.arguments.begin(), service.arguments.end());
    // Started with the system, as the local system account, in a process of
    // its own.
    const auto create = [&] {
        return ScHandle(CreateServiceW(
            manager.Get(), Wide(service.name).c_str(), Wide(service.displayName).c_str(),
            SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
            SERVICE_ERROR_NORMAL, Wide(windows::JoinCommandLine(words)).c_str(), nullptr, nullptr,
            nullptr, nullptr, nullptr));
    };
    ScHandle created = create();
    // A service of the same name just removed (an update) may still be on its
    // way out.
    if (!created && GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE &&
        WaitUntilGone(service.name))
        created = create();
    if (!created) {
        if (GetLastError() == ERROR_SERVICE_EXISTS)
            return {false, "Der Dienst " + service.name + " ist bereits installiert."};
        if (GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE)
            return {false, "Der Dienst " + service.name +
                               " ist noch zum Entfernen vorgemerkt; ein Programm hält ihn offen "
                               "(etwa die Diensteverwaltung). Nach dem Schließen erneut "
                               "versuchen."};
        return {false, "Der Dienst " + service.name +
                           " konnte nicht eingerichtet werden: " + LastErrorText() + "."};
    }
    if (!RegisterEventSource(service.name, service.programPath))
        return {true, "Der Dienst " + service.name +
                          " wurde installiert; die Ereignisquelle konnte nicht eingetragen "
                          "werden (" +
                          LastErrorText() + ")."};
    return {true, "Der Dienst " + service.name + " wurde installiert."};
}

// A package is a Linux matter; on Windows the service is ours alone.
ServiceInstallResult UninstallService(const std::string& serviceName,
                                      const std::string& /*packageName*/) {
    const ScHandle manager = OpenManager(SC_MANAGER_CONNECT);
    if (!manager)
        return ManagerRefused();
    {
        const ScHandle service(OpenServiceW(manager.Get(), Wide(serviceName).c_str(),
                                            SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
        if (!service) {
            if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
                return {false, "Der Dienst " + serviceName + " ist nicht installiert."};
            return ManagerRefused();
        }
        StopIfRunning(service.Get());
        if (!DeleteService(service.Get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            return {false, "Der Dienst " + serviceName +
                               " konnte nicht entfernt werden: " + LastErrorText() + "."};
    }
    RemoveEventSource(serviceName);
    // Gone when this returns, so that an installation right after it (an
    // update) finds the name free.
    if (!WaitUntilGone(serviceName))
        return {true, "Der Dienst " + serviceName +
                          " ist zum Entfernen vorgemerkt; er verschwindet, sobald kein Programm "
                          "ihn mehr offen hält."};
    return {true, "Der Dienst " + serviceName + " wurde deinstalliert."};
}

std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName) {
    const auto commandLine = ServiceCommandLine(serviceName);
    if (!commandLine)
        return std::nullopt;
    const auto words = windows::SplitCommandLine(*commandLine);
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == "--config-dir")
            return words[i + 1];
    }
    return std::nullopt;
}

} // namespace qv::platform
