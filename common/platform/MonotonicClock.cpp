// The steady clock is the same on every platform.

#include "common/platform/PlatformFactory.h"

#include <thread>

namespace qv::platform {

namespace {

class SteadyClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

} // namespace

std::unique_ptr<MonotonicClock> MakeMonotonicClock() {
    return std::make_unique<SteadyClock>();
}

} // namespace qv::platform
