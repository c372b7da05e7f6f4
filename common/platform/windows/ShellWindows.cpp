#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoShell final : public Shell {
public:
    std::int32_t Open(const std::string&, std::uintptr_t) override { return 32; }
};

} // namespace

std::unique_ptr<Shell> MakeShell() {
    return std::make_unique<NoShell>();
}

} // namespace qv::platform
