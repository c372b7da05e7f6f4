#include "common/platform/PlatformFactory.h"
#include "common/platform/posix/Spawn.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

namespace qv::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// systemd is reached through `systemctl`; no call may hang the caller longer
// than this, however far away the overall deadline is.
constexpr milliseconds kCallLimit{30'000};
// systemd reports no wait hint; this is how often a pending unit is polled.
constexpr milliseconds kPollInterval{200};

using Properties = std::map<std::string, std::string, std::less<>>;

Properties ParseProperties(std::string_view text) {
    Properties properties;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (const auto eq = line.find('='); eq != std::string_view::npos)
            properties.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return properties;
}

std::string Property(const Properties& properties, std::string_view name) {
    const auto it = properties.find(name);
    return it == properties.end() ? std::string() : it->second;
}

struct ActiveStateMapping {
    std::string_view activeState;
    ServiceState state;
};

// systemd's ActiveState as the states of a Windows service. "reloading" and
// "refreshing" units keep running; anything unknown counts as not running.
constexpr ActiveStateMapping kActiveStates[] = {
    {"active", ServiceState::Running},           {"reloading", ServiceState::Running},
    {"refreshing", ServiceState::Running},       {"activating", ServiceState::StartPending},
    {"deactivating", ServiceState::StopPending}, {"inactive", ServiceState::Stopped},
    {"failed", ServiceState::Stopped},
};

ServiceState StateOf(std::string_view activeState) {
    for (const auto& mapping : kActiveStates)
        if (mapping.activeState == activeState)
            return mapping.state;
    return ServiceState::Stopped;
}

class SystemctlService final : public ServiceHandle {
public:
    SystemctlService(std::string unit, steady_clock::time_point deadline)
        : unit_(std::move(unit)), deadline_(deadline) {}

    bool Start() override { return Request("start"); }
    bool Stop() override { return Request("stop"); }

    std::optional<ServiceStatus> QueryStatus() override {
        const auto properties = Show("LoadState,ActiveState,Job");
        if (!properties)
            return std::nullopt;
        ServiceStatus status;
        status.state = StateOf(Property(*properties, "ActiveState"));
        // A queued job on a settled unit is a change on its way.
        const bool jobQueued = !Property(*properties, "Job").empty();
        if (jobQueued && status.state == ServiceState::Stopped)
            status.state = ServiceState::StartPending;
        else if (jobQueued && status.state == ServiceState::Running)
            status.state = ServiceState::StopPending;
        // systemd has no checkpoint: it grows while the unit changes and
        // falls back to 0 once it has settled.
        const bool pending =
            status.state == ServiceState::StartPending || status.state == ServiceState::StopPending;
        checkPoint_ = pending ? checkPoint_ + 1 : 0;
        status.checkPoint = checkPoint_;
        status.waitHint = pending ? kPollInterval : milliseconds(0);
        return status;
    }

    // The unit's LoadState, nothing when systemctl cannot be run or fails.
    std::optional<std::string> LoadState() {
        const auto properties = Show("LoadState");
        if (!properties)
            return std::nullopt;
        return Property(*properties, "LoadState");
    }

private:
    posix::SpawnResult Run(std::vector<std::string> args) const {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - steady_clock::now());
        return posix::RunProcess(args, std::clamp(left, milliseconds(0), kCallLimit), true,
                                 posix::OnTimeout::Kill);
    }

    // Queues the job and returns at once, as a Windows service control does.
    bool Request(const char* verb) const {
        const auto result =
            Run({"systemctl", "--no-pager", "--no-ask-password", verb, "--no-block", unit_});
        return result.finished && result.exitCode == 0;
    }

    std::optional<Properties> Show(const char* names) const {
        const auto result =
            Run({"systemctl", "--no-pager", "show", std::string("--property=") + names, unit_});
        if (!result.finished || result.exitCode != 0)
            return std::nullopt;
        return ParseProperties(result.output);
    }

    std::string unit_;
    steady_clock::time_point deadline_;
    std::uint32_t checkPoint_ = 0;
};

class SystemctlServiceManager final : public ServiceManager {
public:
    std::unique_ptr<ServiceHandle> Open(const std::string& serviceName, ServiceAccess,
                                        steady_clock::time_point deadline) override {
        // The rights are checked by systemd (polkit) when a job is requested.
        auto service = std::make_unique<SystemctlService>(serviceName + ".service", deadline);
        const auto loadState = service->LoadState();
        if (!loadState || loadState->empty() || *loadState == "not-found")
            return nullptr;
        return service;
    }
};

} // namespace

std::unique_ptr<ServiceManager> MakeServiceManager() {
    return std::make_unique<SystemctlServiceManager>();
}

} // namespace qv::platform
