#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

// The ELO desktop client and its automation exist on Windows only.
class NoEloAutomation final : public EloAutomationFactory {
public:
    std::unique_ptr<EloAutomation> create(const std::string&) override { return nullptr; }
};

} // namespace

std::unique_ptr<EloAutomationFactory> makeEloAutomationFactory() {
    return std::make_unique<NoEloAutomation>();
}

} // namespace qv::platform
