#pragma once
// Running as a service of the service manager. On Windows the service
// control manager starts the program and waits for it to report its state;
// systemd on Linux needs no such step (its stop arrives as a signal).

#include <functional>
#include <optional>
#include <string>

namespace qv::platform {

// When the service manager started the program: runs `service` as the
// service `serviceName` and returns its exit code. The start is reported as
// pending until ReportServiceRunning, the manager's stop and shutdown reach
// the StopWaiter, and the service is reported stopped when `service`
// returns. Nothing (and `service` does not run) when the program was started
// otherwise, from a console or by systemd: the caller runs it itself.
std::optional<int> RunAsService(const std::string& serviceName,
                                const std::function<int()>& service);

// Tells the service manager that the start is done; nothing outside
// RunAsService.
void ReportServiceRunning();

} // namespace qv::platform
