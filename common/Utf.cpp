/*
 * Decodes UTF-8 one code point at a time in NextValidCodePoint, which the other decoders build on.
 * NextCodePoint maps its failures to U+FFFD, the prefix functions walk code points to find where
 * to cut, and Utf8ToUtf16 encodes each point as one or two UTF-16 units. Utf16ToUtf8 goes the
 * other way through AppendUtf8, joining surrogate pairs. An invalid byte always advances the
 * position by exactly one, so every loop makes progress.
 */
#include "common/Utf.h"

#include <cstdint>
#include <cstring>

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the leading run of ASCII text without NUL, found eight bytes
// at a time: mail bodies and XML are mostly such text.
std::size_t PlainAsciiPrefix(std::string_view text) {
    constexpr std::uint64_t kLowBits = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t pos = 0;
    // Only whole 8-byte words are tested; a shorter tail is left to the decoder. memcpy reads the
    // word without an unaligned access.
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        // The expression is non-zero exactly when some byte of the word is zero. Bytes with the
        // high bit set are caught by the other test.
        const bool anyZero = ((word - kLowBits) & ~word & kHighBits) != 0;
        if ((word & kHighBits) != 0 || anyZero)
            break;
    }
    return pos;
}

} // namespace

// Precondition: pos < text.size(), since text[pos] is read unchecked.
std::optional<char32_t> NextValidCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // Each lead pattern sets the sequence length, the payload bits and the smallest value that
    // length may encode. C0 80 decodes to 0, below 0x80, and is rejected as overlong.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return std::nullopt;
    }
    if (pos + length > text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(c)) {
            // Only one byte is skipped, so the byte that broke the sequence is decoded next,
            // possibly as a valid lead.
            ++pos;
            return std::nullopt;
        }
        value = (value << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range: F4 90 80 80 decodes to
    // 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return value;
}

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    return NextValidCodePoint(text, pos).value_or(kReplacement);
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // Skips ASCII runs in bulk. A NUL stops that scan and then decodes to 0, which makes the
        // text invalid.
        pos += PlainAsciiPrefix(text.substr(pos));
        if (pos == text.size())
            break;
        const auto c = NextValidCodePoint(text, pos);
        if (!c || *c == 0)
            return false;
    }
    return true;
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // An invalid byte counts as one character here.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        NextCodePoint(text, pos);
    return std::string(text.substr(0, pos));
}

std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        NextCodePoint(text, next);
        // Stops before a character that would cross the limit. For "aé" with maxBytes 2, "a" ends
        // at 1 and "é" would end at 3, so the result is "a".
        if (next > maxBytes)
            break;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

// Expects c <= 0x10FFFF; the callers in this file pass only decoded values, UTF-16 units or
// U+FFFD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // The byte count is an upper bound: a 4-byte sequence gives two units and shorter ones give
    // one.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextCodePoint(text, pos);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 gives 0xF600 after subtracting 0x10000, which splits into high unit D83D
            // (0x3D) and low unit DE00 (0x200).
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // The pair is consumed whole, so the low unit is skipped by the extra increment.
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            // A surrogate that is not part of a valid pair becomes U+FFFD.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

} // namespace qv
