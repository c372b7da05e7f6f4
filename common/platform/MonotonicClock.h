#pragma once
// The steady clock and sleeping, replaceable so that waits can be tested
// without spending the time.

#include "common/platform/Override.h"

#include <chrono>
#include <memory>

namespace qv::platform {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

MonotonicClock& CurrentMonotonicClock();
std::unique_ptr<MonotonicClock>& InstanceSlot(InstanceOf<MonotonicClock>);

} // namespace qv::platform
