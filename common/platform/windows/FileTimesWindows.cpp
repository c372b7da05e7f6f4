#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoFileTimes final : public FileTimes {
public:
    std::optional<DateTime> CreationTime(const std::string&) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<FileTimes> MakeFileTimes() {
    return std::make_unique<NoFileTimes>();
}

} // namespace qv::platform
