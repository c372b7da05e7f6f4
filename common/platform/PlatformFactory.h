#pragma once
// Makes the implementations of the running platform: each platform folder
// defines these functions once (the clock is the same everywhere). The
// process-wide instances come from here; the Windows tests make their own.

#include "common/platform/Automation.h"
#include "common/platform/EventLog.h"
#include "common/platform/FileTimes.h"
#include "common/platform/MonotonicClock.h"
#include "common/platform/ServiceManager.h"
#include "common/platform/Shell.h"
#include "common/platform/StartCounter.h"
#include "common/platform/UserSettings.h"

#include <memory>

namespace qv::platform {

std::unique_ptr<EventLog> MakeEventLog();
std::unique_ptr<FileTimes> MakeFileTimes();
std::unique_ptr<StartCounter> MakeStartCounter();
std::unique_ptr<ServiceManager> MakeServiceManager();
std::unique_ptr<MonotonicClock> MakeMonotonicClock();
std::unique_ptr<Shell> MakeShell();
std::unique_ptr<UserSettings> MakeUserSettings();
std::unique_ptr<Automation> MakeAutomation();

} // namespace qv::platform
