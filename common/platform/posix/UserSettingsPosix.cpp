#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

// Off Windows no program keeps its settings in a registry the way the ELO
// client does, so nothing is ever found.
class NoUserSettings final : public UserSettings {
public:
    std::optional<std::string> ReadString(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<UserSettings> MakeUserSettings() {
    return std::make_unique<NoUserSettings>();
}

} // namespace qv::platform
