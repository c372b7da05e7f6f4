#include "common/platform/Charset.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <windows.h>

namespace qv::platform {

namespace {

// The character set names iconv knows for the two sets, in lower case, and
// their code pages.
struct CodePageName {
    std::string_view name;
    UINT codePage;
};
constexpr std::array kCodePages{
    CodePageName{"windows-1252", 1252}, CodePageName{"cp1252", 1252},
    CodePageName{"iso-8859-15", 28605}, CodePageName{"iso8859-15", 28605},
    CodePageName{"iso_8859-15", 28605}, CodePageName{"latin-9", 28605},
    CodePageName{"latin9", 28605},
};

std::optional<UINT> CodePageOf(const std::string& charset) {
    std::string lower = charset;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& entry : kCodePages)
        if (entry.name == lower)
            return entry.codePage;
    return std::nullopt;
}

// Bytes that windows-1252 leaves undefined; Windows passes them through as
// control characters, iconv refuses them, and so does this layer.
constexpr std::string_view kUndefinedIn1252 = "\x81\x8D\x8F\x90\x9D";

bool HasUndefinedByte(UINT codePage, std::string_view text) {
    return codePage == 1252 && text.find_first_of(kUndefinedIn1252) != std::string_view::npos;
}

// The UTF-8 sequence that starts at `offset`.
std::string SequenceAt(std::string_view text, std::size_t offset) {
    std::size_t end = offset + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return std::string(text.substr(offset, end - offset));
}

// One UTF-8 character in the code page; nothing when it has no place there.
std::optional<std::string> Encode(UINT codePage, std::string_view character) {
    const std::wstring wide = windows::Wide(character);
    if (wide.empty() || wide.find(L'\xFFFD') != std::wstring::npos)
        return std::nullopt;
    BOOL usedDefault = FALSE;
    char buffer[8];
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), buffer, sizeof buffer,
                                           nullptr, &usedDefault);
    const std::string encoded(buffer, static_cast<std::size_t>(std::max(length, 0)));
    if (length <= 0 || usedDefault || HasUndefinedByte(codePage, encoded))
        return std::nullopt;
    return encoded;
}

// One character as UTF-16: one unit, or a surrogate pair.
std::wstring Utf16Of(char32_t c) {
    if (c < 0x10000)
        return std::wstring(1, static_cast<wchar_t>(c));
    const char32_t rest = c - 0x10000;
    return {static_cast<wchar_t>(0xD800 + (rest >> 10)),
            static_cast<wchar_t>(0xDC00 + (rest & 0x3FF))};
}

// The system's invariant case mapping, which keeps one character one.
char32_t MapCase(char32_t c, DWORD mapping) {
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return c;
    const std::wstring in = Utf16Of(c);
    wchar_t out[4] = {};
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, mapping, in.data(),
                                       static_cast<int>(in.size()), out, 4, nullptr, nullptr, 0);
    if (length == 1 && in.size() == 1)
        return out[0];
    if (length == 2 && in.size() == 2 && out[0] >= 0xD800 && out[0] < 0xDC00)
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(out[1]) - 0xDC00);
    return c;
}

} // namespace

char32_t LowerCaseOf(char32_t c) {
    return MapCase(c, LCMAP_LOWERCASE);
}

char32_t UpperCaseOf(char32_t c) {
    return MapCase(c, LCMAP_UPPERCASE);
}

std::optional<std::string> ToUtf8(std::string_view text, const std::string& charset) {
    const auto codePage = CodePageOf(charset);
    if (!codePage)
        return std::nullopt;
    if (HasUndefinedByte(*codePage, text))
        return std::nullopt;
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(*codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(*codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return windows::Narrow(wide);
}

// Character by character, so that the first one without a place is known;
// a single-byte set has one byte per character.
std::optional<std::string> FromUtf8(std::string_view text, const std::string& charset,
                                    std::string* bad) {
    const auto codePage = CodePageOf(charset);
    if (!codePage)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::string character = SequenceAt(text, offset);
        const auto encoded = Encode(*codePage, character);
        if (!encoded) {
            if (bad)
                *bad = character;
            return std::nullopt;
        }
        out += *encoded;
        offset += character.size();
    }
    return out;
}

} // namespace qv::platform
