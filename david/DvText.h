#pragma once
// Text helpers of the David side: trimming and Windows-1252 decoding. Case
// rules are in common/TextCase.h, UTF-8 in common/Utf.h.

#include <string>
#include <string_view>

namespace qv {

// `text` without leading and trailing blanks and control characters (codes up to 32).
std::string TrimText(std::string_view text);

// Windows-1252 bytes as UTF-8; bytes the code page leaves undefined become U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

// `text` as valid UTF-8: unchanged when it is, else read as Windows-1252.
std::string EnsureUtf8(std::string_view text);

} // namespace qv
