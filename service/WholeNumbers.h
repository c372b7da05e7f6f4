#pragma once
// Internal to qv_service_reports: the check both JSON readers make before
// converting a parsed document.

#include <nlohmann/json.hpp>

namespace qv {

// The service writes whole numbers only. A number with a fraction or an
// exponent, or one beyond 64 bits, comes from elsewhere; it is refused before
// the conversion to an integer member, which is undefined for such values.
inline bool HoldsOnlyWholeNumbers(const nlohmann::json& json) {
    if (json.is_number_float())
        return false;
    if (json.is_structured())
        for (const auto& item : json)
            if (!HoldsOnlyWholeNumbers(item))
                return false;
    return true;
}

} // namespace qv
