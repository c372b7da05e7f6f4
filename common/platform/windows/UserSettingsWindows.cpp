#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/WideText.h"

#include <windows.h>

namespace qv::platform {

namespace {

// Text values (REG_SZ, REG_EXPAND_SZ) of the current user's registry, as
// stored: environment variables in an expandable text are not expanded.
class RegistryUserSettings final : public UserSettings {
public:
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& valueName) override {
        const std::wstring wideKey = windows::Wide(key);
        const std::wstring wideName = windows::Wide(valueName);
        constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
        std::wstring value;
        DWORD size = 0;
        LSTATUS status = ERROR_MORE_DATA;
        // The value may grow between asking for its size and reading it.
        while (status == ERROR_MORE_DATA) {
            status = RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), kFlags,
                                  nullptr, nullptr, &size);
            if (status != ERROR_SUCCESS)
                return std::nullopt;
            value.resize(size / sizeof(wchar_t) + 1);
            size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            status = RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), kFlags,
                                  nullptr, value.data(), &size);
        }
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The size counts the terminating null, which RegGetValueW ensures.
        value.resize(size / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return windows::Narrow(value);
    }
};

} // namespace

std::unique_ptr<UserSettings> MakeUserSettings() {
    return std::make_unique<RegistryUserSettings>();
}

} // namespace qv::platform
