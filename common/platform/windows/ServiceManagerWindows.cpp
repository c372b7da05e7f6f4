#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <future>
#include <thread>

namespace qv::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using windows::UniqueServiceHandle;

struct StateMapping {
    DWORD windowsState;
    ServiceState state;
};

constexpr StateMapping kStates[] = {
    {SERVICE_STOPPED, ServiceState::Stopped},
    {SERVICE_START_PENDING, ServiceState::StartPending},
    {SERVICE_STOP_PENDING, ServiceState::StopPending},
    {SERVICE_RUNNING, ServiceState::Running},
    {SERVICE_CONTINUE_PENDING, ServiceState::ContinuePending},
    {SERVICE_PAUSE_PENDING, ServiceState::PausePending},
    {SERVICE_PAUSED, ServiceState::Paused},
};

std::optional<ServiceState> StateOf(DWORD windowsState) {
    for (const auto& mapping : kStates)
        if (mapping.windowsState == windowsState)
            return mapping.state;
    return std::nullopt;
}

struct RefusalText {
    DWORD error;
    const char* text;
};

// The service manager's refusals of a start or stop, in German.
constexpr RefusalText kRefusals[] = {
    {ERROR_ACCESS_DENIED, "Zugriff verweigert; es fehlen die Rechte dazu."},
    {ERROR_SERVICE_DATABASE_LOCKED, "Die Dienstdatenbank ist gesperrt."},
    {ERROR_SERVICE_ALREADY_RUNNING, "Der Dienst läuft bereits."},
    {ERROR_SERVICE_DISABLED, "Der Dienst ist deaktiviert."},
    {ERROR_SERVICE_MARKED_FOR_DELETE, "Der Dienst ist zum Löschen vorgemerkt."},
    {ERROR_SERVICE_NOT_ACTIVE, "Der Dienst läuft nicht."},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "Der Dienst nimmt gerade keine Anweisung an."},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     "Der Dienst hat nicht rechtzeitig auf die Anforderung reagiert."},
    {ERROR_SERVICE_NO_THREAD, "Für den Dienst konnte kein Thread angelegt werden."},
    {ERROR_SERVICE_LOGON_FAILED, "Das Konto des Dienstes konnte sich nicht anmelden."},
    {ERROR_SERVICE_DEPENDENCY_FAIL, "Ein Dienst, von dem er abhängt, startet nicht."},
    {ERROR_PATH_NOT_FOUND, "Das Programm des Dienstes wurde nicht gefunden."},
    {ERROR_FILE_NOT_FOUND, "Das Programm des Dienstes wurde nicht gefunden."},
};

std::string RefusalOf(DWORD error) {
    for (const auto& refusal : kRefusals)
        if (refusal.error == error)
            return refusal.text;
    return "Fehler " + std::to_string(error) + " der Dienstverwaltung.";
}

// A start or stop sent, and the service manager's refusal if any.
struct Sent {
    bool accepted = false;
    std::string refusal;
};

Sent SentWith(BOOL result) {
    return result ? Sent{true, {}} : Sent{false, RefusalOf(GetLastError())};
}

constexpr DWORD kRightsOf[] = {
    SERVICE_QUERY_STATUS,
    SERVICE_QUERY_STATUS | SERVICE_START,
    SERVICE_QUERY_STATUS | SERVICE_STOP,
};

// Runs `call` on a thread of its own and waits for it until `deadline`;
// nothing when the deadline came first. The call then ends on its own and
// its result is dropped; what it uses is shared with it.
template <class Call> std::optional<Sent> CallBefore(steady_clock::time_point deadline, Call call) {
    if (steady_clock::now() >= deadline)
        return std::nullopt;
    auto task = std::make_shared<std::packaged_task<Sent()>>(std::move(call));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_until(deadline) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// The service manager answers a status query at once, but a start waits until
// the service's process has connected and a stop control until the service's
// handler has returned, up to half a minute each. Those two run on a thread
// of their own that is not waited for past the deadline.
class WindowsService final : public ServiceHandle {
public:
    WindowsService(UniqueServiceHandle manager, UniqueServiceHandle service,
                   steady_clock::time_point deadline)
        : manager_(std::make_shared<UniqueServiceHandle>(std::move(manager))),
          service_(std::make_shared<UniqueServiceHandle>(std::move(service))), deadline_(deadline) {
    }

    bool Start() override {
        return Take(CallBefore(deadline_, [manager = manager_, service = service_] {
            return SentWith(StartServiceW(service->Get(), 0, nullptr));
        }));
    }

    bool Stop() override {
        return Take(CallBefore(deadline_, [manager = manager_, service = service_] {
            SERVICE_STATUS status{};
            return SentWith(ControlService(service->Get(), SERVICE_CONTROL_STOP, &status));
        }));
    }

    std::string RefusalReason() const override { return refusal_; }

    std::optional<ServiceStatus> QueryStatus() override {
        if (steady_clock::now() >= deadline_)
            return std::nullopt;
        SERVICE_STATUS_PROCESS info{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service_->Get(), SC_STATUS_PROCESS_INFO,
                                  reinterpret_cast<BYTE*>(&info), sizeof info, &needed))
            return std::nullopt;
        const auto state = StateOf(info.dwCurrentState);
        if (!state)
            return std::nullopt;
        return ServiceStatus{*state, info.dwCheckPoint, milliseconds(info.dwWaitHint)};
    }

private:
    bool Take(const std::optional<Sent>& sent) {
        refusal_ = sent ? sent->refusal
                        : std::string("Die Dienstverwaltung hat nicht rechtzeitig geantwortet.");
        return sent && sent->accepted;
    }

    // The manager's connection stays open as long as the service's handle.
    std::shared_ptr<UniqueServiceHandle> manager_;
    std::shared_ptr<UniqueServiceHandle> service_;
    steady_clock::time_point deadline_;
    std::string refusal_;
};

class WindowsServiceManager final : public ServiceManager {
public:
    // Connecting and opening are answered at once by the service manager.
    std::unique_ptr<ServiceHandle> Open(const std::string& serviceName, ServiceAccess access,
                                        steady_clock::time_point deadline) override {
        if (steady_clock::now() >= deadline)
            return nullptr;
        UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager)
            return nullptr;
        UniqueServiceHandle service(OpenServiceW(manager.Get(), windows::Wide(serviceName).c_str(),
                                                 kRightsOf[static_cast<std::size_t>(access)]));
        if (!service)
            return nullptr;
        return std::make_unique<WindowsService>(std::move(manager), std::move(service), deadline);
    }
};

} // namespace

std::unique_ptr<ServiceManager> MakeServiceManager() {
    return std::make_unique<WindowsServiceManager>();
}

} // namespace qv::platform
