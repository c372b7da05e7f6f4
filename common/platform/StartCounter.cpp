#include "common/platform/StartCounter.h"

#include "common/ParseInteger.h"

#include <utility>

namespace qv::platform {

std::optional<std::uint32_t> ParseStartCount(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return ParseInteger<std::uint32_t>(text);
}

std::uint32_t StartCounterView::Current() {
    StartCounter& counter = CurrentStartCounter();
    // The stamp is taken before the read: a change in between shows in the
    // next stamp and leads to one more read, never to a stale value.
    auto stamp = counter.Stamp();
    if (stamp && stamp == stamp_)
        return value_;
    const auto value = counter.Read();
    // A value that could not be read is never kept: the next line tries again.
    stamp_ = value ? std::move(stamp) : std::nullopt;
    value_ = value.value_or(0);
    return value_;
}

} // namespace qv::platform
