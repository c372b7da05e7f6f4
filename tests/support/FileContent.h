#pragma once
// Whole files read and written as bytes, for tests and benchmarks.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Replaces the file's content by `content`; missing folders on the way are
// created.
void WriteFile(const std::filesystem::path& file, std::string_view content);

} // namespace qv::test
