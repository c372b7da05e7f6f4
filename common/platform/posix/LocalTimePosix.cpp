#include "common/platform/LocalTime.h"

namespace qv::platform {

// Splits seconds into local calendar fields using the reentrant localtime_r.
std::tm LocalCalendar(std::time_t seconds) {
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

} // namespace qv::platform
