#pragma once
// Conversion between UTF-8 and UTF-16 for the places where behaviour is
// defined on 16-bit code units. Malformed input never fails: each invalid
// sequence or lone surrogate becomes U+FFFD.

#include <string>
#include <string_view>

namespace qv {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace qv
