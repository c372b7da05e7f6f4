#include "config/ConfigFolder.h"

#include "common/PathText.h"

#include <system_error>

namespace qv {

namespace fs = std::filesystem;

fs::path NormalConfigFolder(const std::string& folder) {
    std::error_code ec;
    fs::path normal =
        fs::absolute(PathFromText(folder.empty() ? "." : folder), ec).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

namespace {

// On Windows a share's path (\\server\share) counts as absolute, also where
// the standard library takes it for a path below the current drive.
bool IsAbsolute(const std::string& setting) {
    constexpr bool kWindowsPaths = fs::path::preferred_separator == '\\';
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool share =
        kWindowsPaths && setting.size() > 2 && separator(setting[0]) && separator(setting[1]);
    return share || PathFromText(setting).is_absolute();
}

} // namespace

std::string ResolveSetting(const fs::path& configFolder, const std::string& setting) {
    if (setting.empty() || IsAbsolute(setting))
        return setting;
    return TextOfPath((configFolder / PathFromText(setting)).lexically_normal());
}

} // namespace qv
