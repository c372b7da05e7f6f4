/*
 * ASCII helpers fold A-Z byte by byte. Unicode helpers decode UTF-8 with NextValidCodePoint, map
 * each code point with LowerChar or UpperChar (ASCII directly, the rest through the platform) and
 * encode it again. A byte that does not decode travels as a tagged value, so MapText copies it
 * unchanged and comparisons match it only with the same byte.
 */
#include "common/TextCase.h"

#include "common/Utf.h"
#include "common/platform/Charset.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// Far above every Unicode code point, so a tagged byte never equals a mapped character.
constexpr char32_t kInvalidByte = 0x80000000u;

// The character at `pos`, mapped by `map`, and advances; an invalid byte
// stands for itself, apart from every character.
template <class Map> char32_t NextMapped(std::string_view text, std::size_t& pos, Map map) {
    // Taken before decoding, which moves pos.
    const auto byte = static_cast<unsigned char>(text[pos]);
    const auto c = NextValidCodePoint(text, pos);
    return c ? map(*c) : kInvalidByte | byte;
}

template <class Map> std::string MapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextMapped(text, pos, map);
        if (c & kInvalidByte)
            out += static_cast<char>(c & 0xFF);
        else
            AppendUtf8(out, c);
    }
    return out;
}

} // namespace

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    return lower;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // Equal lengths plus a case-insensitive prefix match means equal text.
    return a.size() == b.size() && StartsWithAscii(a, b);
}

bool StartsWithAscii(std::string_view text, std::string_view prefix) {
    // The length check comes first, so std::equal never reads past the end of text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

char32_t LowerChar(char32_t c) {
    if (c < 0x80)
        return static_cast<char32_t>(AsciiLower(static_cast<char>(c)));
    return platform::LowerCaseOf(c);
}

char32_t UpperChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    return platform::UpperCaseOf(c);
}

std::string FoldCase(std::string_view text) {
    return MapText(text, LowerChar);
}

std::string UpperCase(std::string_view text) {
    return MapText(text, UpperChar);
}

std::optional<std::size_t> StartsWithNoCase(std::string_view text, std::string_view prefix) {
    std::size_t textPos = 0;
    std::size_t prefixPos = 0;
    while (prefixPos < prefix.size()) {
        // Text running out before the prefix is no match; an empty prefix matches with 0 bytes.
        if (textPos >= text.size())
            return std::nullopt;
        // Comparing character by character, the count returned is text's bytes, which can differ
        // from prefix's length when a character and its other case encode to different lengths.
        if (NextMapped(text, textPos, LowerChar) != NextMapped(prefix, prefixPos, LowerChar))
            return std::nullopt;
    }
    return textPos;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    const auto matched = StartsWithNoCase(a, b);
    // All of `a` must be used: "Ab" against "abc" fails in StartsWithNoCase, "abc" against "Ab"
    // fails here.
    return matched && *matched == a.size();
}

} // namespace qv
