/*
 * Pure helpers for the ELO session that take plain values and keep no state between calls.
 */
#include "elo/EloRules.h"

#include "common/TextCase.h"
#include "common/U_misc.h"
#include "common/Utf.h"

#include <algorithm>

namespace qv::elo {

std::string WsdlLocation(const std::string& ixUrl) {
    std::string address = ixUrl;
    // For example "abc" gives "abc/ix?WSDL" and "abc/" keeps its slash; an empty address gives
    // just "ix?WSDL".
    if (!address.empty() && address.back() != '/')
        address += '/';
    return address + "ix?WSDL";
}

std::string XDateIsoFor(std::string_view docDate, const LocalDateTime& today) {
    // The year is not padded, while month and day are padded to two digits; month 3 and day 5 give
    // the year followed by "0305000000".
    const LocalDateTime date = ParseShortDatePrefix(docDate).value_or(today);
    return std::to_string(date.year) + IntToStrZeroPad(date.month, 2) +
           IntToStrZeroPad(date.day, 2) + "000000";
}

std::vector<std::string> IndexPieces(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces = SplitString(text, separator);
    for (std::string& piece : pieces)
        piece = Utf8Prefix(piece, kMaxIndexPieceChars);
    return pieces;
}

void SortMaskList(TarrMaskEntry& masks) {
    // A stable sort keeps names that differ only in case in server order,
    // as the neighbour-swapping passes do.
    std::vector<std::pair<std::u16string, TMaskEntry>> keyed;
    keyed.reserve(masks.size());
    // Each key is built once per entry, and the comparison runs on UTF-16 code units of the
    // upper-case name.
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
    // Searching from the back makes the last of several equally named masks win.
    const auto found = std::find_if(masks.rbegin(), masks.rend(), [&](const TMaskEntry& mask) {
        return UpperCase(mask.MaskName) == key;
    });
    return found == masks.rend() ? -1 : found->MaskID;
}

} // namespace qv::elo
