#pragma once
// The folder of Config.xml: made absolute once, when a program starts, and
// the base of every relative folder setting (log, temporary files, David
// store), so nothing depends on the process's working folder.

#include <filesystem>
#include <string>

namespace qv {

// `folder` made absolute (against the working folder at start) and normal,
// without a trailing separator.
std::filesystem::path NormalConfigFolder(const std::string& folder);

// A folder setting as the programs use it: an absolute one as it stands, a
// relative one below `configFolder`; an empty one stays empty.
std::string ResolveSetting(const std::filesystem::path& configFolder, const std::string& setting);

} // namespace qv
