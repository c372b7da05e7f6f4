#pragma once
// The machine-wide counter of service starts that numbers the log files.

#include "common/platform/Override.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qv::platform {

// What the stored start counter looked like at one moment, without its value:
// while two stamps are equal, the value has not changed in between. On Linux
// the state file's identity, size and times; the numbers mean nothing else.
struct StartCounterStamp {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    friend bool operator==(const StartCounterStamp&, const StartCounterStamp&) = default;
};

// The counter (a state file on Linux, a registry value on Windows). Any
// process may advance it at any time.
class StartCounter {
public:
    virtual ~StartCounter() = default;
    // The stored counter; nothing when the state cannot be opened for reading
    // and writing. A missing or malformed value is stored as 0 and reads as 0.
    virtual std::optional<std::uint32_t> Read() = 0;
    // Stores the counter; does nothing when the state cannot be opened.
    virtual void Write(std::uint32_t value) = 0;
    // A cheap look at the stored state, much cheaper than Read. A value read
    // after taking a stamp is still current while later stamps equal it.
    // Nothing when that cannot be told (no state, or one changed so recently
    // that a further change might not show); the caller then reads.
    virtual std::optional<StartCounterStamp> Stamp() = 0;
};

StartCounter& CurrentStartCounter();
std::unique_ptr<StartCounter>& InstanceSlot(InstanceOf<StartCounter>);

// The start counter as one reader last saw it, read again only when the
// stamp of the stored state differs from the one taken before that read.
class StartCounterView {
public:
    // The current counter of CurrentStartCounter(); 0 when it cannot be read.
    std::uint32_t Current();

private:
    std::optional<StartCounterStamp> stamp_;
    std::uint32_t value_ = 0;
};

// The counter in the text of the state file: decimal digits, optionally
// followed by blanks and line breaks; nothing for anything else.
std::optional<std::uint32_t> ParseStartCount(std::string_view text);

} // namespace qv::platform
