#pragma once
// The state the service host and StopWaiter share on Windows: the stop
// request (from the service control manager or the console) and the status
// reported to the service control manager.

namespace qv::platform::windows {

// Signals every StopWaiter of the process.
void RequestStop();
// The event that RequestStop sets (a manual-reset event handle).
void* StopEvent();

// Whether the program runs under the service control manager.
bool RunsAsService();
// Reports that the service is stopping; repeated while the stop takes long,
// so that the service manager sees progress.
void ReportStopping();

} // namespace qv::platform::windows
