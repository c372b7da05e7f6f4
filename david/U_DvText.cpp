/*
 * Compares, folds and cuts UTF-8 text character by character through GLib, so names can be matched
 * without regard to case and cut without splitting a character. nextChar is the shared reader:
 * each byte that starts no valid character becomes a marked value of its own, so malformed text is
 * still compared, keyed and cut byte by byte.
 */
#include "david/U_DvText.h"

#include <array>
#include <glib.h>

namespace qv {

namespace {

// Reads the character at `pos` and advances; an invalid byte is taken as itself.
gunichar nextChar(std::string_view text, std::size_t& pos) {
    const gunichar c =
        g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
        // A byte that starts no valid character, or a sequence cut off at the end, is returned
        // with the top bit set, which no Unicode value has, and only that one byte is skipped.
        return static_cast<unsigned char>(text[pos++]) | 0x80000000u;
    }
    pos = static_cast<std::size_t>(g_utf8_next_char(text.data() + pos) - text.data());
    return c;
}

gunichar folded(gunichar c) {
    // Marked bytes pass unchanged; lowercasing maps one character to one, so e.g. "ß" never equals
    // "ss".
    return (c & 0x80000000u) ? c : g_unichar_tolower(c);
}

bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Characters 0x80..0x9F of Windows-1252; 0 marks the five undefined codes.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c) {
    std::array<gchar, 6> buffer{};
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(c), buffer.data());
    out.append(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string TrimText(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::optional<std::size_t> StartsWithNoCase(std::string_view text, std::string_view prefix) {
    std::size_t textPos = 0;
    std::size_t prefixPos = 0;
    while (prefixPos < prefix.size()) {
        if (textPos >= text.size())
            return std::nullopt;
        if (folded(nextChar(text, textPos)) != folded(nextChar(prefix, prefixPos)))
            return std::nullopt;
    }
    // Bytes of text consumed, which can differ from prefix.size() when the two spell a letter with
    // UTF-8 sequences of different length.
    return textPos;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    const auto matched = StartsWithNoCase(a, b);
    return matched && *matched == a.size();
}

std::string CaseFoldKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const gunichar c = folded(nextChar(text, pos));
        // A marked byte goes back as the raw byte, so invalid text still gets a key.
        if (c & 0x80000000u)
            key += static_cast<char>(c & 0xFF);
        else
            appendUtf8(key, c);
    }
    return key;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes) {
        const auto code = static_cast<unsigned char>(b);
        // Bytes 0xA0 to 0xFF keep their value as code point, e.g. 0xE9 becomes U+00E9, two bytes
        // of UTF-8.
        if (code < 0x80)
            out += b;
        else if (code < 0xA0)
            appendUtf8(out, kCp1252High[code - 0x80] ? kCp1252High[code - 0x80] : 0xFFFD);
        else
            appendUtf8(out, code);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string EnsureUtf8(std::string_view text) {
    return IsValidUtf8(text) ? std::string(text) : Cp1252ToUtf8(text);
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        nextChar(text, pos);
    return std::string(text.substr(0, pos));
}

std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        nextChar(text, next);
        // E.g. "aé" (3 bytes) with maxBytes 2 gives "a" rather than a broken "é".
        if (next > maxBytes)
            break;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

} // namespace qv
