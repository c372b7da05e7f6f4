/*
 * Trims text and decodes Windows-1252 into UTF-8. EnsureUtf8 keeps valid UTF-8 and otherwise falls
 * back to Cp1252ToUtf8.
 */
#include "david/DvText.h"

#include "common/Utf.h"

#include <array>

namespace qv {

namespace {

bool IsTrimmed(char c) {
    // The cast keeps bytes from 0x80 on, the parts of UTF-8 sequences, from counting as codes up
    // to 32 where char is signed.
    return static_cast<unsigned char>(c) <= 32;
}

// Characters 0x80..0x9F of Windows-1252; 0 marks the five undefined codes.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

std::string TrimText(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsTrimmed(text[first]))
        ++first;
    // The bound last > first stops at an all-blank text, which gives the empty string.
    while (last > first && IsTrimmed(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // The extra eighth is a guess for the bytes from 0x80 on, which grow to two or three UTF-8
    // bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes) {
        const auto code = static_cast<unsigned char>(b);
        // Codes from 0xA0 on equal their Unicode code point, so only 0x80..0x9F go through the
        // table, indexed by code minus 0x80.
        if (code < 0x80)
            out += b;
        else if (code < 0xA0)
            AppendUtf8(out, kCp1252High[code - 0x80] ? kCp1252High[code - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, code);
    }
    return out;
}

std::string EnsureUtf8(std::string_view text) {
    return IsValidUtf8(text) ? std::string(text) : Cp1252ToUtf8(text);
}

} // namespace qv
