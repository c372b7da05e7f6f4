#pragma once
// Creates the implementations of the running platform; each platform folder
// defines these functions once.

#include "common/platform/Automation.h"
#include "common/platform/Platform.h"

namespace qv::platform {

std::unique_ptr<EventLog> MakeEventLog();
std::unique_ptr<FileTimes> MakeFileTimes();
std::unique_ptr<StartCounter> MakeStartCounter();
std::unique_ptr<ServiceManager> MakeServiceManager();
std::unique_ptr<Shell> MakeShell();
std::unique_ptr<UserSettings> MakeUserSettings();
std::unique_ptr<EloAutomationFactory> MakeEloAutomationFactory();
std::unique_ptr<Automation> MakeAutomation();

} // namespace qv::platform
