#include "common/platform/ServiceHost.h"

namespace qv::platform {

// systemd starts the program like any other and stops it with SIGTERM.
std::optional<int> RunAsService(const std::string&, const std::function<int()>&) {
    return std::nullopt;
}

void ReportServiceRunning() {}

} // namespace qv::platform
