#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/EventSource.h"
#include "common/platform/windows/UniqueHandle.h"
#include "common/platform/windows/WideText.h"

#include <array>

namespace qv::platform {

namespace {

using windows::UniqueEventSource;
using windows::UniqueKey;
using windows::Wide;

// Event kinds in the order of EventKind.
constexpr std::array<WORD, 5> kTypeOfKind = {
    EVENTLOG_ERROR_TYPE,    EVENTLOG_WARNING_TYPE,  EVENTLOG_INFORMATION_TYPE,
    EVENTLOG_AUDIT_SUCCESS, EVENTLOG_AUDIT_FAILURE,
};

constexpr const wchar_t* kApplicationLogKey =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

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

namespace windows {

int RegisterEventSource(const std::string& source, const std::string& messageFile) {
    UniqueKey key;
    const std::wstring path = kApplicationLogKey + Wide(source);
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, key.Receive(), nullptr);
    if (status != ERROR_SUCCESS)
        return ErrnoOf(static_cast<unsigned long>(status));
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE |
                        EVENTLOG_AUDIT_SUCCESS | EVENTLOG_AUDIT_FAILURE;
    status = RegSetValueExW(key.Get(), L"TypesSupported", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&types), sizeof types);
    if (status == ERROR_SUCCESS && !messageFile.empty()) {
        const std::wstring file = WidePath(messageFile);
        status = RegSetValueExW(key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                                reinterpret_cast<const BYTE*>(file.c_str()),
                                static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    }
    return status == ERROR_SUCCESS ? 0 : ErrnoOf(static_cast<unsigned long>(status));
}

int UnregisterEventSource(const std::string& source) {
    const std::wstring path = kApplicationLogKey + Wide(source);
    const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
               ? 0
               : ErrnoOf(static_cast<unsigned long>(status));
}

} // namespace windows

} // namespace qv::platform
