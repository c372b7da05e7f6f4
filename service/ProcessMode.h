#pragma once
// What a profile's processing mode (Profile/process) selects: which David
// entries are listed and what of each is checked in.

#include <cstdint>
#include <string>

namespace qv {

class TDvApiWrapper;
struct TDvObjInfos;

// David entry filters of the processing modes.
inline constexpr std::int32_t kMailFilter = 227327;
inline constexpr std::int32_t kFaxFilter = 228863;

enum class Extraction { WholeElement, Attachments, Unknown };

struct ProcessMode {
    std::int32_t filter;
    Extraction extraction;
};

// 0: whole e-mails, 1: faxes, 2: e-mail attachments; anything else lists
// e-mails and extracts nothing (the element goes to the error folder).
constexpr ProcessMode ModeOf(std::int32_t process) {
    switch (process) {
    case 0:
        return {kMailFilter, Extraction::WholeElement};
    case 1:
        return {kFaxFilter, Extraction::WholeElement};
    case 2:
        return {kMailFilter, Extraction::Attachments};
    default:
        return {kMailFilter, Extraction::Unknown};
    }
}

// Writes the files of the element at `position` of David's list into
// `folder` as the mode says: the whole element, or the attachments whose
// names `filter` takes. Their paths end up in `infos.FileNames`; `text` is
// what David said (a failure, or beside attachments that were written, an
// empty one). An unknown mode writes nothing and answers false with an empty
// text. JudgeExtraction (ImportDecisions.h) says what follows.
bool ExtractFiles(TDvApiWrapper& david, const ProcessMode& mode, std::int32_t position,
                  const std::string& folder, const std::string& filter, TDvObjInfos& infos,
                  std::string& text);

} // namespace qv
