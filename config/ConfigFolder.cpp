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

std::string ResolveSetting(const fs::path& configFolder, const std::string& setting) {
    if (setting.empty() || PathFromText(setting).is_absolute())
        return setting;
    return TextOfPath((configFolder / PathFromText(setting)).lexically_normal());
}

} // namespace qv
