#pragma once
// Text helpers of the David side: trimming, comparison without regard to case
// (Unicode, one character against one), Windows-1252 decoding and cutting
// UTF-8 text at character boundaries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// `text` without leading and trailing blanks and control characters (codes up to 32).
std::string TrimText(std::string_view text);

// True when `a` and `b` are equal without regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);

// The number of bytes of `text` that equal `prefix` without regard to case,
// when `text` begins with it; nothing otherwise.
std::optional<std::size_t> StartsWithNoCase(std::string_view text, std::string_view prefix);

// A key for sorting and looking up names without regard to case.
std::string CaseFoldKey(std::string_view text);

// Windows-1252 bytes as UTF-8; bytes the code page leaves undefined become U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// `text` as valid UTF-8: unchanged when it is, else read as Windows-1252.
std::string EnsureUtf8(std::string_view text);

// The first `count` characters of UTF-8 `text`.
std::string Utf8Prefix(std::string_view text, std::size_t count);

// The longest start of UTF-8 `text` that has at most `maxBytes` bytes and
// ends on a character boundary.
std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes);

} // namespace qv
