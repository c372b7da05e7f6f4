#include "elo/EloRules.h"

#include "common/U_misc.h"
#include "common/Utf.h"

#include <algorithm>
#include <filesystem>
#include <locale>

namespace qv::elo {
namespace {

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
        NextCodePoint(text, pos);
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
        AppendUtf8(upper, ToUpper(NextCodePoint(text, pos)));
    return upper;
}

void SortMaskList(TarrMaskEntry& masks) {
    // A stable sort keeps names that differ only in case in server order,
    // as the neighbour-swapping passes do.
    std::vector<std::pair<std::u16string, TMaskEntry>> keyed;
    keyed.reserve(masks.size());
    for (TMaskEntry& mask : masks)
        keyed.emplace_back(Utf8ToUtf16(UpperCase(mask.MaskName)), std::move(mask));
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
