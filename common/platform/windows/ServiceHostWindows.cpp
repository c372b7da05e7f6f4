#include "common/platform/ServiceHost.h"
#include "common/platform/windows/ServiceControl.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <windows.h>

namespace qv::platform {

namespace windows {

namespace {

// Every pending state is reported with this hint; while a stop takes longer,
// the check point grows every kProgressInterval.
constexpr DWORD kWaitHintMs = 5000;
constexpr DWORD kProgressIntervalMs = 2000;

// The service while StartServiceCtrlDispatcher runs it.
struct ServiceHost {
    std::wstring name;
    const std::function<int()>* service = nullptr;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    std::mutex mutex;
    SERVICE_STATUS status{};
    int exitCode = 0;
    bool ran = false;
};

std::atomic<ServiceHost*> gHost{nullptr};

void Report(ServiceHost& host, DWORD state) {
    const std::lock_guard lock(host.mutex);
    SERVICE_STATUS& status = host.status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Stopping is one way: a late "running" never hides it.
    if (status.dwCurrentState == SERVICE_STOP_PENDING && state == SERVICE_RUNNING)
        return;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending && status.dwCurrentState == state ? status.dwCheckPoint + 1 : 0;
    status.dwCurrentState = state;
    status.dwWaitHint = pending ? kWaitHintMs : 0;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    SetServiceStatus(host.statusHandle, &status);
}

DWORD WINAPI HandleControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        ReportStopping();
        RequestStop();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Reports progress while the service works through a stop.
class StopProgress {
public:
    StopProgress()
        : thread_([this] {
              if (WaitForSingleObject(StopEvent(), INFINITE) != WAIT_OBJECT_0)
                  return;
              while (WaitForSingleObject(finished_.Get(), kProgressIntervalMs) == WAIT_TIMEOUT)
                  ReportStopping();
          }) {}
    ~StopProgress() {
        SetEvent(finished_.Get());
        // A service that ends without a stop request leaves the thread
        // waiting for one.
        RequestStop();
        thread_.join();
    }
    StopProgress(const StopProgress&) = delete;
    StopProgress& operator=(const StopProgress&) = delete;

private:
    UniqueKernelHandle finished_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread_;
};

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    ServiceHost* host = gHost.load();
    host->ran = true;
    host->statusHandle = RegisterServiceCtrlHandlerExW(host->name.c_str(), HandleControl, nullptr);
    if (!host->statusHandle)
        return;
    Report(*host, SERVICE_START_PENDING);
    {
        const StopProgress progress;
        host->exitCode = (*host->service)();
    }
    {
        const std::lock_guard lock(host->mutex);
        host->status.dwWin32ExitCode =
            host->exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
        host->status.dwServiceSpecificExitCode = static_cast<DWORD>(host->exitCode);
    }
    Report(*host, SERVICE_STOPPED);
}

// Whether the service manager started this process as the service: it
// names the process as the service's while the start is pending. (Wine's
// dispatcher would otherwise wait for a service manager that never calls.)
bool StartedByServiceManager(const std::wstring& serviceName) {
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    const UniqueServiceHandle service(
        OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed))
        return false;
    return status.dwProcessId == GetCurrentProcessId();
}

} // namespace

void* StopEvent() {
    static const UniqueKernelHandle kStopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    return kStopEvent.Get();
}

void RequestStop() {
    SetEvent(StopEvent());
}

bool RunsAsService() {
    return gHost.load() != nullptr;
}

void ReportStopping() {
    if (ServiceHost* host = gHost.load(); host && host->statusHandle)
        Report(*host, SERVICE_STOP_PENDING);
}

} // namespace windows

std::optional<int> RunAsService(const std::string& serviceName,
                                const std::function<int()>& service) {
    windows::ServiceHost host;
    host.name = windows::Wide(serviceName);
    if (!windows::StartedByServiceManager(host.name))
        return std::nullopt;
    host.service = &service;
    windows::gHost = &host;
    SERVICE_TABLE_ENTRYW table[] = {{host.name.data(), windows::ServiceMain}, {nullptr, nullptr}};
    // Whether the service ran is told by the service itself: should the
    // dispatcher fail after the service has stopped, it must not run again.
    StartServiceCtrlDispatcherW(table);
    windows::gHost = nullptr;
    if (!host.ran)
        return std::nullopt;
    return host.exitCode;
}

void ReportServiceRunning() {
    if (windows::ServiceHost* host = windows::gHost.load(); host && host->statusHandle)
        windows::Report(*host, SERVICE_RUNNING);
}

} // namespace qv::platform
