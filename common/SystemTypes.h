#pragma once
// Types that the platform layer and the programs both speak: the kind of an
// event-log entry and a point in time.

#include <chrono>

namespace qv {

// Kinds of an event-log entry.
enum class EventKind : int {
    Error = 0,
    Warning = 1,
    Information = 2,
    AuditSuccess = 3,
    AuditFailure = 4
};

using DateTime = std::chrono::system_clock::time_point;

} // namespace qv
