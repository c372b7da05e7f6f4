#pragma once
// The service's registration with the service manager (a systemd unit on
// Linux): installing and removing it, and what the configuration program
// reads back from it, the configuration folder the installed service uses.

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// A folder systemd reads unit files from.
struct UnitFolder {
    std::string path;
    bool fromPackage = false; // a package's units live there, not ours
};

// The folders systemd reads unit files from, in its order (the first that
// holds a unit wins): /etc/systemd/system, /run/systemd/system,
// /usr/local/lib/systemd/system, and the package folders
// /usr/lib/systemd/system and /lib/systemd/system. $QV_INBRIDGE_UNIT_DIR
// replaces the list with its folders, separated by ':'; the first is ours,
// the others count as package folders.
std::vector<UnitFolder> UnitFolders();

// The folder `--install` writes the unit to: the first of UnitFolders().
std::string UnitDirectory();

// The unit file of the service systemd uses: the first of UnitFolders() that
// holds "<serviceName>.service"; nothing when none does.
std::optional<std::string> InstalledUnitFile(const std::string& serviceName);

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

// Registers the service, tells the service manager and enables it. Writes
// nothing when a package folder already holds the service's unit.
ServiceInstallResult InstallService(const ServiceDefinition& service);
// Disables and stops the service and removes its registration. A unit that
// only a package folder holds is left alone: it goes with `packageName`.
ServiceInstallResult UninstallService(const std::string& serviceName,
                                      const std::string& packageName);

// The `--config-dir` of the command line of the unit systemd uses
// (InstalledUnitFile); nothing when the service is not installed or its
// command line names none.
std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName);

} // namespace qv::platform
