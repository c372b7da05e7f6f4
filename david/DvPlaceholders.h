#pragma once
// The placeholders a David folder path may begin with: the archive's root and
// the folder of the logged-in user. Both are matched without regard to case.

#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kArchiveRootPlaceholder = "%ARCHIVEROOT%";
inline constexpr std::string_view kUserDirPlaceholder = "%USERDIR%";

} // namespace qv
