#pragma once
// UTF-8 code points and the conversion between UTF-8 and UTF-16, for the places
// where behaviour is defined on characters or on 16-bit code units. Malformed
// input never fails: each invalid sequence or lone surrogate becomes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Decodes the code point at `pos` and advances past it; an invalid sequence
// (overlong, surrogate, beyond U+10FFFF, truncated) yields U+FFFD and skips
// one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace qv
