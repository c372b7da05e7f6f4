#include "common/platform/Platform.h"

#include "common/platform/PlatformFactory.h"

#include <utility>

namespace qv::platform {

namespace {

template <class Interface>
std::unique_ptr<Interface>& slot();

template <>
std::unique_ptr<EventLog>& slot<EventLog>() {
    static std::unique_ptr<EventLog> instance = makeEventLog();
    return instance;
}

template <>
std::unique_ptr<FileTimes>& slot<FileTimes>() {
    static std::unique_ptr<FileTimes> instance = makeFileTimes();
    return instance;
}

} // namespace

EventLog& eventLog() { return *slot<EventLog>(); }
FileTimes& fileTimes() { return *slot<FileTimes>(); }

template <class Interface>
Override<Interface>::Override(std::unique_ptr<Interface> replacement)
    : previous_(std::exchange(slot<Interface>(), std::move(replacement))) {}

template <class Interface>
Override<Interface>::~Override() {
    slot<Interface>() = std::move(previous_);
}

template class Override<EventLog>;
template class Override<FileTimes>;

} // namespace qv::platform
