#include "elo/EloRules.h"

#include "common/U_misc.h"

#include <algorithm>
#include <filesystem>
#include <locale>

namespace qv::elo {
namespace {

// Decodes one UTF-8 character at `pos`; a broken byte stands for itself.
char32_t NextChar(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 1;
    if (length == 1 || pos + length > text.size()) {
        ++pos;
        return lead;
    }
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    return c;
}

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

// Unicode upper-casing from the C.UTF-8 locale, without touching the global
// locale; plain ASCII when that locale is missing.
char32_t ToUpper(char32_t c) {
    static const std::locale utf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    return static_cast<char32_t>(
        std::use_facet<std::ctype<wchar_t>>(utf8).toupper(static_cast<wchar_t>(c)));
}

// UTF-16 code units, the unit of comparison of the mask sort.
std::u16string Utf16Of(std::string_view text) {
    std::u16string units;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = NextChar(text, pos);
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

} // namespace

std::string WsdlLocation(const std::string& ixUrl) {
    std::string address = ixUrl;
    if (!address.empty() && address.back() != '/')
        address += '/';
    return address + "ix?WSDL";
}

std::string XDateIsoFor(std::string_view docDate, const LocalDateTime& today) {
    const LocalDateTime date = ParseShortDatePrefix(docDate).value_or(today);
    return std::to_string(date.year) + IntToStrZeroPad(date.month, 2) +
           IntToStrZeroPad(date.day, 2) + "000000";
}

std::string FirstChars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        NextChar(text, pos);
    return std::string(text.substr(0, pos));
}

std::vector<std::string> IndexPieces(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces = SplitString(text, separator);
    for (std::string& piece : pieces)
        piece = FirstChars(piece, kMaxIndexPieceChars);
    return pieces;
}

std::string UpperCase(std::string_view text) {
    std::string upper;
    upper.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        AppendUtf8(upper, ToUpper(NextChar(text, pos)));
    return upper;
}

void SortMaskList(TarrMaskEntry& masks) {
    // A stable sort keeps names that differ only in case in server order,
    // as the neighbour-swapping passes do.
    std::vector<std::pair<std::u16string, TMaskEntry>> keyed;
    keyed.reserve(masks.size());
    for (TMaskEntry& mask : masks)
        keyed.emplace_back(Utf16Of(UpperCase(mask.MaskName)), std::move(mask));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < masks.size(); ++i)
        masks[i] = std::move(keyed[i].second);
}

std::int32_t FindMaskId(const TarrMaskEntry& masks, const std::string& name) {
    if (name.empty())
        return -1;
    const std::string key = UpperCase(name);
    const auto found = std::find_if(masks.rbegin(), masks.rend(), [&](const TMaskEntry& mask) {
        return UpperCase(mask.MaskName) == key;
    });
    return found == masks.rend() ? -1 : found->MaskID;
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string FileStemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

std::string ExtensionOf(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

} // namespace qv::elo
