#pragma once
// One import pass: moves the elements of every active profile from David into
// the ELO archive.

#include "common/U_Log.h"
#include "config/config.h"

#include <memory>

namespace qv {

// Never throws; every failure ends in a log line.
void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log);

} // namespace qv
