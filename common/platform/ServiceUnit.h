#pragma once
// Where the service manager keeps the service's registration, and what the
// configuration program reads back from it: the configuration folder the
// installed service uses.

#include <optional>
#include <string>

namespace qv::platform {

// The folder of the service's unit file: $QV_INBRIDGE_UNIT_DIR or
// /etc/systemd/system.
std::string UnitDirectory();

// The `--config-dir` of the installed service's command line; nothing when the
// service is not installed or its command line names none.
std::optional<std::string> InstalledServiceConfigDir(const std::string& serviceName);

} // namespace qv::platform
