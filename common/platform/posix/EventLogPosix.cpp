#include "common/platform/PlatformFactory.h"

#include <array>
#include <mutex>
#include <syslog.h>

namespace qv::platform {

namespace {

// Event-log kinds as syslog priorities; the audit kinds go to the auth facility.
constexpr std::array<int, 5> kPriorityOfKind = {
    LOG_USER | LOG_ERR,      LOG_USER | LOG_WARNING,     LOG_USER | LOG_INFO,
    LOG_AUTHPRIV | LOG_INFO, LOG_AUTHPRIV | LOG_WARNING,
};

class SyslogEventLog final : public EventLog {
public:
    void Write(const std::string& source, const std::string& message, EventKind kind,
               std::int32_t eventId) override {
        const auto index = static_cast<std::size_t>(kind);
        const int priority = index < kPriorityOfKind.size() ? kPriorityOfKind[index] : LOG_ERR;
        // The source becomes the syslog identifier, as the event source does on
        // Windows. openlog keeps a pointer to it and is process-wide, so the
        // whole entry is written under one lock.
        const std::lock_guard lock(mutex_);
        openlog(source.c_str(), LOG_PID, LOG_USER);
        syslog(priority, "[%d] %s", static_cast<int>(eventId), message.c_str());
        closelog();
    }

private:
    std::mutex mutex_;
};

} // namespace

std::unique_ptr<EventLog> MakeEventLog() {
    return std::make_unique<SyslogEventLog>();
}

} // namespace qv::platform
