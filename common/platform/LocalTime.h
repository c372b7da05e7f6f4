#pragma once
// The calendar of the machine's time zone.

#include <ctime>

namespace qv::platform {

// `seconds` since 1970 as the local calendar date and time (thread-safe).
std::tm LocalCalendar(std::time_t seconds);

} // namespace qv::platform
