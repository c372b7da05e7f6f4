/*
 * Supplies an automation factory whose Create returns null for every name, so no Elo automation is
 * made on Windows.
 */
#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoEloAutomation final : public EloAutomationFactory {
public:
    std::unique_ptr<EloAutomation> Create(const std::string&) override { return nullptr; }
};

} // namespace

std::unique_ptr<EloAutomationFactory> MakeEloAutomationFactory() {
    return std::make_unique<NoEloAutomation>();
}

} // namespace qv::platform
