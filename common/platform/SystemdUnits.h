#pragma once
// Where systemd keeps unit files and what the service's unit says (Linux
// only; ServiceUnit.h installs and removes it).

#include "common/platform/ServiceUnit.h"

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

// The unit file's text for `service` (one word of the command line each,
// quoted, so blanks and "%" reach the program as they are).
std::string UnitFileText(const ServiceDefinition& service);

} // namespace qv::platform
