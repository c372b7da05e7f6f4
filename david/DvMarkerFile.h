#pragma once
// Internal to qv_david: the marker names of the David Windows client's
// "tobit!.ger", an INI file in David's code page.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The keys of one section of INI text in David's code page (Windows-1252, or
// UTF-8 after a byte order mark; text after the mark that is no valid UTF-8 is
// read as Windows-1252 all the same). Keys are folded to lower case, section
// and key names are compared without regard to case and the first occurrence
// counts, as the Windows profile API does.
std::map<std::string, std::string> ParseIniSection(std::string_view bytes,
                                                    const std::string& section);

// The marker names of the file's text: Flag01, Flag02, … of [MarkFlags] up to
// the first missing one; "(Ohne)" at Flag01 is the empty name.
std::vector<std::string> ParseMarkerNames(std::string_view bytes);

} // namespace qv
