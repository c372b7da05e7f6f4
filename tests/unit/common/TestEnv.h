#pragma once
// Scripts for the tests of this folder. Environment variables, whether the
// tests run as root, temporary folders and files come from tests/support.

#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <filesystem>
#include <string>

namespace qv::test {

namespace fs = std::filesystem;

// Writes an executable shell script.
inline void WriteScript(const fs::path& file, const std::string& content) {
    WriteFile(file, content);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace qv::test
