#pragma once
// Creates the implementations of the running platform; each platform folder
// defines these functions once.

#include "common/platform/Platform.h"

namespace qv::platform {

std::unique_ptr<EventLog> makeEventLog();
std::unique_ptr<FileTimes> makeFileTimes();

} // namespace qv::platform
