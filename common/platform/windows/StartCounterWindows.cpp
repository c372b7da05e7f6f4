#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoStartCounter final : public StartCounter {
public:
    std::optional<std::uint32_t> Read() override { return std::nullopt; }
    void Write(std::uint32_t) override {}
    std::optional<StartCounterStamp> Stamp() override { return std::nullopt; }
};

} // namespace

std::unique_ptr<StartCounter> MakeStartCounter() {
    return std::make_unique<NoStartCounter>();
}

} // namespace qv::platform
