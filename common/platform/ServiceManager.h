#pragma once
// Controlling the service through the service manager (systemd on Linux, the
// service control manager on Windows): start, stop and its status.

#include "common/platform/Override.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

enum class ServiceState {
    Stopped,
    StartPending,
    StopPending,
    Running,
    ContinuePending,
    PausePending,
    Paused,
};

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    // Grows while the service makes progress towards a new state.
    std::uint32_t checkPoint = 0;
    // How long to wait before asking again.
    std::chrono::milliseconds waitHint{0};
};

// What an opened service is used for, besides querying its status.
enum class ServiceAccess { Query, Start, Stop };

// One service opened in the service manager.
class ServiceHandle {
public:
    virtual ~ServiceHandle() = default;
    // Asks the service manager to start the service; false when it refuses.
    virtual bool Start() = 0;
    // Sends the stop request; false when the service manager refuses it.
    virtual bool Stop() = 0;
    // Why the service manager refused the last start or stop, in German;
    // empty when it gave no reason.
    virtual std::string RefusalReason() const { return {}; }
    // Nothing when the status cannot be read.
    virtual std::optional<ServiceStatus> QueryStatus() = 0;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Connects to the service manager and opens the service; nothing when
    // either fails (no service manager, service not installed, no rights).
    // No call of the handle runs past `deadline`.
    virtual std::unique_ptr<ServiceHandle> Open(const std::string& serviceName,
                                                ServiceAccess access,
                                                std::chrono::steady_clock::time_point deadline) = 0;
};

ServiceManager& CurrentServiceManager();
std::unique_ptr<ServiceManager>& InstanceSlot(InstanceOf<ServiceManager>);

} // namespace qv::platform
