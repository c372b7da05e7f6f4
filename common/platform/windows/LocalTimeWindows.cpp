/*
 * Splits seconds since the epoch into the local calendar's fields through localtime_s.
 */
#include "common/platform/LocalTime.h"

namespace qv::platform {

std::tm LocalCalendar(std::time_t seconds) {
    std::tm parts{};
    localtime_s(&parts, &seconds);
    return parts;
}

} // namespace qv::platform
