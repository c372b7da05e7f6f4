#pragma once
// Conversion between UTF-8 and the single-byte character sets older Windows
// installations wrote their files in.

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

} // namespace qv::platform
