#pragma once
// Creates the implementations of the running platform; each platform folder
// defines these functions once.

#include "common/platform/Platform.h"

namespace qv::platform {

std::unique_ptr<EventLog> makeEventLog();
std::unique_ptr<FileTimes> makeFileTimes();
std::unique_ptr<StartCounter> makeStartCounter();
std::unique_ptr<ServiceManager> makeServiceManager();
std::unique_ptr<Shell> makeShell();
std::unique_ptr<UserSettings> makeUserSettings();
std::unique_ptr<EloAutomationFactory> makeEloAutomationFactory();

} // namespace qv::platform
