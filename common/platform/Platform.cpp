#include "common/platform/Platform.h"

#include "common/platform/PlatformFactory.h"

#include "common/ParseInteger.h"

#include <thread>
#include <utility>

namespace qv::platform {

std::optional<std::uint32_t> ParseStartCount(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return ParseInteger<std::uint32_t>(text);
}

namespace {

// The steady clock is the same on every platform.
class SteadyClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    void sleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

template <class Interface> std::unique_ptr<Interface> make();

template <> std::unique_ptr<EventLog> make() {
    return makeEventLog();
}
template <> std::unique_ptr<FileTimes> make() {
    return makeFileTimes();
}
template <> std::unique_ptr<StartCounter> make() {
    return makeStartCounter();
}
template <> std::unique_ptr<ServiceManager> make() {
    return makeServiceManager();
}
template <> std::unique_ptr<MonotonicClock> make() {
    return std::make_unique<SteadyClock>();
}
template <> std::unique_ptr<Shell> make() {
    return makeShell();
}
template <> std::unique_ptr<UserSettings> make() {
    return makeUserSettings();
}
template <> std::unique_ptr<EloAutomationFactory> make() {
    return makeEloAutomationFactory();
}

template <class Interface> std::unique_ptr<Interface>& slot() {
    static std::unique_ptr<Interface> instance = make<Interface>();
    return instance;
}

} // namespace

EventLog& eventLog() {
    return *slot<EventLog>();
}
FileTimes& fileTimes() {
    return *slot<FileTimes>();
}
StartCounter& startCounter() {
    return *slot<StartCounter>();
}
ServiceManager& serviceManager() {
    return *slot<ServiceManager>();
}
MonotonicClock& monotonicClock() {
    return *slot<MonotonicClock>();
}
Shell& shell() {
    return *slot<Shell>();
}
UserSettings& userSettings() {
    return *slot<UserSettings>();
}
EloAutomationFactory& eloAutomation() {
    return *slot<EloAutomationFactory>();
}

template <class Interface>
Override<Interface>::Override(std::unique_ptr<Interface> replacement)
    : previous_(std::exchange(slot<Interface>(), std::move(replacement))) {}

template <class Interface> Override<Interface>::~Override() {
    slot<Interface>() = std::move(previous_);
}

template class Override<EventLog>;
template class Override<FileTimes>;
template class Override<StartCounter>;
template class Override<ServiceManager>;
template class Override<MonotonicClock>;
template class Override<Shell>;
template class Override<UserSettings>;
template class Override<EloAutomationFactory>;

} // namespace qv::platform
