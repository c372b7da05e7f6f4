/*
 * Looks for Config.xml in one folder, trying the exact name before a scan that ignores case.
 * `ChooseConfig` then tries the folders in a fixed order: the command line folder alone when
 * given, otherwise working, service and program folder.
 */
#include "configurator/ConfigLocation.h"

#include "common/TextCase.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigFileName = "Config.xml";

} // namespace

std::optional<std::string> FindConfigFile(const std::string& folder) {
    std::error_code ec;
    const fs::path exact = fs::path(folder) / kConfigFileName;
    if (fs::exists(exact, ec))
        return exact.string();
    std::optional<std::string> found;
    // A failing directory read ends the scan with what it has found so far. Among names that
    // differ only in case, the smallest path wins, so the choice does not depend on the order of
    // the listing: "CONFIG.XML" sorts before "config.xml".
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (SameTextAscii(name, kConfigFileName) && (!found || it->path().string() < *found))
            found = it->path().string();
    }
    return found;
}

ConfigChoice ChooseConfig(const ConfigPlaces& places) {
    // The command line folder is kept even without a file, and the file is then empty.
    if (places.commandLine)
        return {*places.commandLine, FindConfigFile(*places.commandLine).value_or("")};
    for (const std::optional<std::string>& folder :
         {std::optional(places.workingFolder), places.serviceFolder,
          std::optional(places.programFolder)}) {
        if (!folder || folder->empty())
            continue;
        if (const auto file = FindConfigFile(*folder))
            return {*folder, *file};
    }
    return {places.workingFolder, ""};
}

} // namespace qv
