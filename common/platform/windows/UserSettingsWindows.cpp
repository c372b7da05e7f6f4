#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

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
