#pragma once
// The service's registration with the service manager (a systemd unit on
// Linux): installing and removing it, and what the configuration program
// reads back from it, the configuration folder the installed service uses.

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// The folder of the service's unit file: $QV_INBRIDGE_UNIT_DIR or
// /etc/systemd/system.
std::string UnitDirectory();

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

// The unit file's text for `service` (one word of the command line each,
// quoted, so blanks and "%" reach the program as they are).
std::string UnitFileText(const ServiceDefinition& service);

// Registers the service, tells the service manager and enables it.
ServiceInstallResult InstallService(const ServiceDefinition& service);
// Disables and stops the service and removes its registration.
ServiceInstallResult UninstallService(const std::string& serviceName);

// The `--config-dir` of the installed service's command line; nothing when the
// service is not installed or its command line names none.
std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName);

} // namespace qv::platform
