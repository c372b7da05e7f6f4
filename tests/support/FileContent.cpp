/*
 * Reads and writes whole files in binary mode, so CR LF and other bytes pass through unchanged.
 */
#include "tests/support/FileContent.h"

#include <fstream>
#include <iterator>

namespace qv::test {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::string_view content) {
    std::error_code ec;
    // Errors are kept in ec rather than thrown; if a folder cannot be created, the open below
    // fails and nothing is written.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace qv::test
