#pragma once
// Parts of a path given as text. "\", "/" and ":" all separate folders, so
// Windows paths as written in Config.xml split the same as local ones.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// The part after the last separator.
std::string FileNameOfPath(std::string_view path);
// The file name without its extension.
std::string FileStemOfPath(std::string_view path);
// The file name's last extension with its dot; empty when there is none. A
// dot at the start of a name (".profile") begins no extension.
std::string FileExtensionOfPath(std::string_view path);

// `folder` with the platform's path delimiter at its end (an empty folder
// becomes the delimiter alone). On Windows a '/' at the end counts too.
std::string IncludeTrailingPathDelimiter(std::string folder);

// A path from UTF-8 text. A std::string becomes a path in the system's ANSI
// code page on Windows; this one keeps every character.
std::filesystem::path PathFromText(std::string_view utf8);
// The UTF-8 text of a path.
std::string TextOfPath(const std::filesystem::path& path);

} // namespace qv
