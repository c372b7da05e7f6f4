#pragma once
// UTF-8 code points and the conversion between UTF-8 and UTF-16, for the places
// where behaviour is defined on characters or on 16-bit code units. Malformed
// input never fails: each invalid sequence or lone surrogate becomes U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Decodes the code point at `pos` and advances past it; an invalid sequence
// (overlong, surrogate, beyond U+10FFFF, truncated) yields U+FFFD and skips
// one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
// The same, but nothing for an invalid sequence (still skipping one byte).
std::optional<char32_t> NextValidCodePoint(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

// True when `text` is valid UTF-8 without a NUL byte (text from and for C
// strings ends at a NUL).
bool IsValidUtf8(std::string_view text);

// The first `count` characters of UTF-8 `text`.
std::string Utf8Prefix(std::string_view text, std::size_t count);

// The longest start of UTF-8 `text` that has at most `maxBytes` bytes and
// ends on a character boundary.
std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace qv
