#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <array>

namespace qv::platform {

namespace {

using windows::UniqueEventSource;
using windows::Wide;

// Event kinds in the order of EventKind.
constexpr std::array<WORD, 5> kTypeOfKind = {
    EVENTLOG_ERROR_TYPE,    EVENTLOG_WARNING_TYPE,  EVENTLOG_INFORMATION_TYPE,
    EVENTLOG_AUDIT_SUCCESS, EVENTLOG_AUDIT_FAILURE,
};

class WindowsEventLog final : public EventLog {
public:
    // The source is registered for each entry: entries are rare, and the
    // source name may differ from one call to the next.
    void Write(const std::string& source, const std::string& message, EventKind kind,
               std::int32_t eventId) override {
        const UniqueEventSource log(RegisterEventSourceW(nullptr, Wide(source).c_str()));
        if (!log)
            return;
        const auto index = static_cast<std::size_t>(kind);
        const WORD type = index < kTypeOfKind.size() ? kTypeOfKind[index] : EVENTLOG_ERROR_TYPE;
        const std::wstring text = Wide(message);
        const wchar_t* strings[] = {text.c_str()};
        ReportEventW(log.Get(), type, 0, static_cast<DWORD>(eventId), nullptr, 1, 0, strings,
                     nullptr);
    }
};

} // namespace

std::unique_ptr<EventLog> MakeEventLog() {
    return std::make_unique<WindowsEventLog>();
}

} // namespace qv::platform
