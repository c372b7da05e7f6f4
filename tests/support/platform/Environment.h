#pragma once
// Environment variables, the time zone and the user of the test program: tests
// and benchmarks read or change them only through these.

#include <optional>
#include <string>

namespace qv::test {

// The value of the variable `name`; nullopt when it is not set.
std::optional<std::string> EnvValue(const std::string& name);

// Sets `name` to `value` (unsets it for nullopt) while the object lives, then
// restores what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ScopedEnv(ScopedEnv&&) = delete;
    ScopedEnv& operator=(ScopedEnv&&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Sets the time zone rule (TZ, e.g. "CET-1CEST,M3.5.0,M10.5.0/3") for the rest
// of the program; local times follow it at once.
void UseTimeZone(const std::string& rule);

// Whether the program runs with root rights, which pass every permission check.
bool RunsAsRoot();

} // namespace qv::test
