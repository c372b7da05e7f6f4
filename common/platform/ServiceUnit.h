#pragma once
// The service's registration with the service manager (a systemd unit on
// Linux, the service control manager on Windows): installing and removing
// it, and what the configuration program reads back from it, the
// configuration folder the installed service uses.

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// What the service manager needs to know of a service.
struct ServiceDefinition {
    std::string name;        // e.g. "qv_Inbridge"
    std::string displayName; // the description shown by the service manager
    std::string programPath;
    std::vector<std::string> arguments;
};

struct ServiceInstallResult {
    bool ok = false;
    std::string message; // confirmation or German error text
};

// Registers the service, tells the service manager and enables it (starts
// it with the system). On Linux it writes nothing when a package folder
// already holds the service's unit; on Windows it also registers the
// service's event-log source.
ServiceInstallResult InstallService(const ServiceDefinition& service);
// Disables and stops the service and removes its registration. A unit that
// only a package folder holds is left alone: it goes with `packageName`.
// On Windows the event-log source goes too.
ServiceInstallResult UninstallService(const std::string& serviceName,
                                      const std::string& packageName);

// The `--config-dir` of the command line of the installed service (the unit
// systemd uses, see SystemdUnits.h; the service manager's entry on Windows);
// nothing when the service is not installed or its command line names none.
std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName);

} // namespace qv::platform
