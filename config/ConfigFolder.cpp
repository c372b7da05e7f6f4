#include "config/ConfigFolder.h"

#include <system_error>

namespace qv {

namespace fs = std::filesystem;

fs::path NormalConfigFolder(const std::string& folder) {
    std::error_code ec;
    fs::path normal = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec)
                          .lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

std::string ResolveSetting(const fs::path& configFolder, const std::string& setting) {
    if (setting.empty() || fs::path(setting).is_absolute())
        return setting;
    return (configFolder / setting).lexically_normal().string();
}

} // namespace qv
