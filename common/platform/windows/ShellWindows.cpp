#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <windows.h>
// The shell's declarations need the types of windows.h.
#include <shellapi.h>

namespace qv::platform {

namespace {

class WindowsShell final : public Shell {
public:
    // ShellExecuteW's result is an HINSTANCE only by its type: a number above
    // 32 on success, an error number otherwise.
    std::int32_t Open(const std::string& path, std::uintptr_t ownerWindow) override {
        const HINSTANCE result =
            ShellExecuteW(reinterpret_cast<HWND>(ownerWindow), L"open",
                          windows::WidePath(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        const auto value = reinterpret_cast<std::intptr_t>(result);
        return static_cast<std::int32_t>(std::clamp<std::intptr_t>(value, 0, INT32_MAX));
    }
};

} // namespace

std::unique_ptr<Shell> MakeShell() {
    return std::make_unique<WindowsShell>();
}

} // namespace qv::platform
