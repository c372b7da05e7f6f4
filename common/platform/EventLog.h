#pragma once
// The system's event log (syslog on Linux, the Windows event log).

#include "common/SystemTypes.h"
#include "common/platform/Override.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::platform {

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void Write(const std::string& source, const std::string& message, EventKind kind,
                       std::int32_t eventId) = 0;
};

EventLog& CurrentEventLog();
std::unique_ptr<EventLog>& InstanceSlot(InstanceOf<EventLog>);

} // namespace qv::platform
