/*
 * Parses a stored start count, caches the start counter's value between changes, and keeps one
 * process-wide instance per interface in a per-type static slot. Each slot is filled on first use
 * by a Make specialisation. The Override constructor and destructor defined here swap a
 * replacement into those slots and put the previous instance back.
 */
#include "common/platform/Platform.h"

#include "common/ParseInteger.h"
#include "common/platform/PlatformFactory.h"

#include <thread>
#include <utility>

namespace qv::platform {

// Only trailing newlines, carriage returns and spaces are stripped, so "42\r\n" gives 42. Leading
// blanks are left for ParseInteger to judge.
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
    // An empty stamp never counts as a match, so a counter that gives no stamps is read again on
    // every call.
    if (stamp && stamp == stamp_)
        return value_;
    const auto value = counter.Read();
    // A value that could not be read is never kept: the next line tries again.
    stamp_ = value ? std::move(stamp) : std::nullopt;
    // A failed read gives 0 and clears stamp_. For example, a read failing with stamp 7 returns 0;
    // the next call sees no kept stamp and reads again.
    value_ = value.value_or(0);
    return value_;
}

namespace {

// The steady clock is the same on every platform.
class SteadyClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

// Declared only: an interface without one of the specialisations below has nothing to link.
template <class Interface> std::unique_ptr<Interface> Make();

template <> std::unique_ptr<EventLog> Make() {
    return MakeEventLog();
}
template <> std::unique_ptr<FileTimes> Make() {
    return MakeFileTimes();
}
template <> std::unique_ptr<StartCounter> Make() {
    return MakeStartCounter();
}
template <> std::unique_ptr<ServiceManager> Make() {
    return MakeServiceManager();
}
template <> std::unique_ptr<MonotonicClock> Make() {
    // The clock is made here directly rather than through a platform Make function.
    return std::make_unique<SteadyClock>();
}
template <> std::unique_ptr<Shell> Make() {
    return MakeShell();
}
template <> std::unique_ptr<UserSettings> Make() {
    return MakeUserSettings();
}
template <> std::unique_ptr<EloAutomationFactory> Make() {
    return MakeEloAutomationFactory();
}
template <> std::unique_ptr<Automation> Make() {
    return MakeAutomation();
}

// The static is initialised once per Interface, on the first call.
template <class Interface> std::unique_ptr<Interface>& Slot() {
    static std::unique_ptr<Interface> instance = Make<Interface>();
    return instance;
}

} // namespace

EventLog& CurrentEventLog() {
    return *Slot<EventLog>();
}
FileTimes& CurrentFileTimes() {
    return *Slot<FileTimes>();
}
StartCounter& CurrentStartCounter() {
    return *Slot<StartCounter>();
}
ServiceManager& CurrentServiceManager() {
    return *Slot<ServiceManager>();
}
MonotonicClock& CurrentMonotonicClock() {
    return *Slot<MonotonicClock>();
}
Shell& CurrentShell() {
    return *Slot<Shell>();
}
UserSettings& CurrentUserSettings() {
    return *Slot<UserSettings>();
}
EloAutomationFactory& CurrentEloAutomation() {
    return *Slot<EloAutomationFactory>();
}
Automation& CurrentAutomation() {
    return *Slot<Automation>();
}

// The slot's current instance goes into previous_ and the destructor restores it, so overlapping
// overrides must end in the reverse order of their start.
template <class Interface>
Override<Interface>::Override(std::unique_ptr<Interface> replacement)
    : previous_(std::exchange(Slot<Interface>(), std::move(replacement))) {}

template <class Interface> Override<Interface>::~Override() {
    Slot<Interface>() = std::move(previous_);
}

// Explicit instantiations let other files use Override for these nine interfaces without seeing
// the definitions above.
template class Override<EventLog>;
template class Override<FileTimes>;
template class Override<StartCounter>;
template class Override<ServiceManager>;
template class Override<MonotonicClock>;
template class Override<Shell>;
template class Override<UserSettings>;
template class Override<EloAutomationFactory>;
template class Override<Automation>;

} // namespace qv::platform
