#pragma once
// Conversion between UTF-8 and the single-byte character sets older Windows
// installations wrote their files in, and the case of Unicode characters.

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// `text` in `charset` ("windows-1252", "ISO-8859-15") as UTF-8; nothing when
// the character set is unknown or the text is not valid in it.
std::optional<std::string> ToUtf8(std::string_view text, const std::string& charset);

// UTF-8 `text` in `charset`; nothing when the set is unknown or a character
// has no place in it. `bad` receives the first character that has none.
std::optional<std::string> FromUtf8(std::string_view text, const std::string& charset,
                                    std::string* bad = nullptr);

// The lower and the upper case of one character by the system's Unicode
// rules; the character itself when it has none or maps to several.
char32_t LowerCaseOf(char32_t c);
char32_t UpperCaseOf(char32_t c);

} // namespace qv::platform
