#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

class NoEventLog final : public EventLog {
public:
    void Write(const std::string&, const std::string&, EventKind, std::int32_t) override {}
};

} // namespace

std::unique_ptr<EventLog> MakeEventLog() {
    return std::make_unique<NoEventLog>();
}

} // namespace qv::platform
