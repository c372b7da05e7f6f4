/*
 * Reads and sets process environment variables through getenv, setenv and unsetenv, and restores a
 * variable's earlier value when a ScopedEnv ends. Root is judged by the effective user id.
 */
#include "tests/support/platform/Environment.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace qv::test {
namespace {

void Assign(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace

std::optional<std::string> EnvValue(const std::string& name) {
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(EnvValue(name_)) {
    Assign(name_, value);
}

ScopedEnv::~ScopedEnv() {
    Assign(name_, previous_);
}

void UseTimeZone(const std::string& rule) {
    ::setenv("TZ", rule.c_str(), 1);
    ::tzset();
}

bool RunsAsRoot() {
    return ::geteuid() == 0;
}

} // namespace qv::test
