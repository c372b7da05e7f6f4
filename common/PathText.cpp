/*
 * Splits path text at the last '\', '/' or ':' and a file name at its last dot, and converts
 * between UTF-8 text and std::filesystem paths through char8_t strings.
 */
#include "common/PathText.h"

#include <filesystem>

namespace qv {

namespace {

// Where the extension of a file name begins; the name's end when it has none.
std::size_t ExtensionStart(std::string_view name) {
    const auto dot = name.rfind('.');
    // "archive.tar.gz" gives ".gz"; "name." gives "." as its extension.
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

} // namespace

std::string FileNameOfPath(std::string_view path) {
    // "C:\Daten\brief.pdf" and "C:brief.pdf" both give "brief.pdf".
    const auto cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string FileStemOfPath(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    return name.substr(0, ExtensionStart(name));
}

std::string FileExtensionOfPath(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    return name.substr(ExtensionStart(name));
}

std::string IncludeTrailingPathDelimiter(std::string folder) {
    constexpr char kDelimiter = static_cast<char>(std::filesystem::path::preferred_separator);
    // On platforms where the preferred separator is '/', both tests check the same character.
    if (folder.empty() || (folder.back() != kDelimiter && folder.back() != '/'))
        folder += kDelimiter;
    return folder;
}

std::filesystem::path PathFromText(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace qv
