#pragma once
// Environment variables for the tests of this folder, restored when the helper
// goes out of scope; scripts; whether the tests run as root. Temporary folders
// and files come from tests/support.

#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            previous_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes an executable shell script.
inline void WriteScript(const fs::path& file, const std::string& content) {
    WriteFile(file, content);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace qv::test
