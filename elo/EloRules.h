#pragma once
// The pure rules of the ELO session: where the WSDL lives, the document date,
// index pieces, the mask list's order and lookup, and file-name parts.

#include "common/DateTime.h"
#include "elo/MaskEntry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::elo {

// The longest an index value may be, in characters.
inline constexpr std::size_t kMaxIndexPieceChars = 255;

// The address, one "/", then "ix?WSDL".
std::string WsdlLocation(const std::string& ixUrl);

// yyyymmdd of the date `docDate` starts with (short date format), else of
// `today`, followed by "000000".
std::string XDateIsoFor(std::string_view docDate, const LocalDateTime& today);

// An index text split at the separator (empty pieces kept, none after a
// trailing separator, none for an empty text), each piece cut to 255
// characters.
std::vector<std::string> IndexPieces(std::string_view text, std::string_view separator);

// Sorts by upper-case name, code unit by code unit; equal names keep their order.
void SortMaskList(TarrMaskEntry& masks);

// MaskID of the last entry whose name equals `name` without regard to case;
// -1 when the name is empty or there is none.
std::int32_t FindMaskId(const TarrMaskEntry& masks, const std::string& name);

} // namespace qv::elo
