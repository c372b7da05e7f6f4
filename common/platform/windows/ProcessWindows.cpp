#include "common/platform/Process.h"
#include "common/platform/windows/WideText.h"

#include <windows.h>

namespace qv::platform {

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return windows::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string LoginName() {
    return "david";
}

int RunCommand(const std::vector<std::string>&, std::chrono::milliseconds) {
    return -1;
}

ProgramRun RunWithInput(const std::vector<std::string>&, const std::string&,
                        std::chrono::milliseconds, const std::atomic<bool>*) {
    return {};
}

ComApartment::ComApartment(Kind) {}
ComApartment::~ComApartment() = default;

} // namespace qv::platform
