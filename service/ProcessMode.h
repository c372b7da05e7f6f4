#pragma once
// What a profile's processing mode (Profile/process) selects: which David
// entries are listed and what of each is checked in.

#include <cstdint>

namespace qv {

// David entry filters of the processing modes.
inline constexpr std::int32_t kMailFilter = 227327;
inline constexpr std::int32_t kFaxFilter = 228863;

enum class Extraction { WholeElement, Attachments, Unknown };

struct ProcessMode {
    std::int32_t filter;
    Extraction extraction;
};

// 0: whole e-mails, 1: faxes, 2: e-mail attachments; anything else lists
// e-mails and extracts nothing (the element goes to the error folder).
constexpr ProcessMode ModeOf(std::int32_t process) {
    switch (process) {
    case 0:
        return {kMailFilter, Extraction::WholeElement};
    case 1:
        return {kFaxFilter, Extraction::WholeElement};
    case 2:
        return {kMailFilter, Extraction::Attachments};
    default:
        return {kMailFilter, Extraction::Unknown};
    }
}

} // namespace qv
