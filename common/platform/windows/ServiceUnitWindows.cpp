#include "common/platform/ServiceUnit.h"

namespace qv::platform {

std::vector<UnitFolder> UnitFolders() {
    return {};
}

std::string UnitDirectory() {
    return {};
}

std::optional<std::string> InstalledUnitFile(const std::string&) {
    return std::nullopt;
}

std::string UnitFileText(const ServiceDefinition&) {
    return {};
}

ServiceInstallResult InstallService(const ServiceDefinition&) {
    return {false, "nicht verfügbar"};
}

ServiceInstallResult UninstallService(const std::string&, const std::string&) {
    return {false, "nicht verfügbar"};
}

std::optional<std::string> InstalledServiceConfigDir(const std::string&) {
    return std::nullopt;
}

} // namespace qv::platform
