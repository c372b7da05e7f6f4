#pragma once
// One import pass: moves the elements of every active profile from David into
// the ELO archive.

#include "common/U_Log.h"
#include "config/U_Secure.h"
#include "config/config.h"

#include <memory>

namespace qv {

// Never throws; every failure ends in a log line. `key` decrypts the stored
// Indexserver password.
void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log,
               const PasswordKey& key);

} // namespace qv
