#include "common/platform/StopWaiter.h"

#include <chrono>
#include <thread>

namespace qv::platform {

StopWaiter::StopWaiter() = default;
StopWaiter::~StopWaiter() = default;

void StopWaiter::Wait() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool StopWaiter::WaitUnless(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
}

} // namespace qv::platform
