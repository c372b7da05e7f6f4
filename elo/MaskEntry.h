#pragma once
// A keywording form (mask) of the archive as the mask list names it.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TMaskEntry {
    std::string MaskName;
    std::int32_t MaskID = 0;
};
using TarrMaskEntry = std::vector<TMaskEntry>;

} // namespace qv
