#include "common/platform/windows/WideText.h"
#include "tests/support/platform/Environment.h"

#include <cstdlib>
#include <ctime>
#include <windows.h>

namespace qv::test {
namespace {

using platform::windows::Narrow;
using platform::windows::Wide;

// The C runtime's copy and the process environment both change, so that the
// program's reads (either way) and its child processes see the value.
void Assign(const std::string& name, const std::optional<std::string>& value) {
    _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
    SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
}

} // namespace

std::optional<std::string> EnvValue(const std::string& name) {
    const std::wstring wideName = Wide(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(length);
    return Narrow(value);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(EnvValue(name_)) {
    Assign(name_, value);
}

ScopedEnv::~ScopedEnv() {
    Assign(name_, previous_);
}

void UseTimeZone(const std::string& rule) {
    Assign("TZ", rule);
    _tzset();
}

bool RunsAsRoot() {
    // Administrators pass Windows' access checks only where an access list
    // lets them; the tests treat no Windows user as one who passes every check.
    return false;
}

} // namespace qv::test
