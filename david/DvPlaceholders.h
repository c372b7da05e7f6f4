#pragma once
// The placeholders a David folder path may begin with: the archive's root and
// the folder of the logged-in user. Both are matched without regard to case.

#include <string>

namespace qv {

inline const std::string kArchiveRootPlaceholder = "%ARCHIVEROOT%";
inline const std::string kUserDirPlaceholder = "%USERDIR%";

} // namespace qv
