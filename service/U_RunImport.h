#pragma once
// One import pass: moves the elements of every active profile from David into
// the ELO archive.

#include "common/U_Log.h"
#include "config/U_Secure.h"
#include "config/config.h"

#include <memory>
#include <string>

namespace qv {

// Never throws; every failure ends in a log line. `key` decrypts the stored
// Indexserver password.
void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log,
               const PasswordKey& key);

// The name of a profile's temporary folder: one path component below the
// temporary root, whatever the profile is called. Characters invalid in paths
// and path separators become "_", and a name of dots only (".", "..") or an
// empty name cannot climb out of the root.
std::string ProfileFolderName(const std::string& profileName);

} // namespace qv
