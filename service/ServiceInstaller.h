#pragma once
// Writes and removes the systemd unit of the service.

#include <string>

namespace qv {

struct InstallResult {
    bool ok = false;
    std::string message; // confirmation or German error text
};

// The folder that receives the unit file: $QV_INBRIDGE_UNIT_DIR or
// /etc/systemd/system.
std::string UnitDirectory();

// The unit's text for the program at `programPath` with Config.xml in `configDir`.
std::string UnitFileText(const std::string& programPath, const std::string& configDir);

// Writes qv_Inbridge.service, reloads systemd and enables the unit.
InstallResult InstallService(const std::string& configDir);
// Disables and stops the unit, removes the file and reloads systemd.
InstallResult UninstallService();

} // namespace qv
