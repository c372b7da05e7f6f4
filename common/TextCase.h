#pragma once
// Comparing text without regard to case, in two kinds:
// - ASCII: only the letters A-Z fold, every other byte stays; for names that
//   protocols and file formats define (MIME types, encodings, date tokens,
//   "Config.xml").
// - Unicode: one character against one (the simple case mapping, so "Ä"
//   matches "ä"); for names people give, such as David folders, INI keys and
//   ELO masks. Bytes that are no valid UTF-8 stay as they are and match only
//   themselves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithAscii(std::string_view text, std::string_view prefix);

char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);

// Lower-case form of UTF-8 text: a key for sorting and looking up names
// without regard to case.
std::string FoldCase(std::string_view text);
// Upper-case form of UTF-8 text, character by character.
std::string UpperCase(std::string_view text);

// True when `a` and `b` are equal without regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);

// The number of bytes of `text` that equal `prefix` without regard to case,
// when `text` begins with it; nothing otherwise.
std::optional<std::size_t> StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace qv
