#pragma once
// What identifies a document in the archive when its storing got no answer of
// its own: recorded in the import journal before the storing request leaves,
// and searched for in the archive by the next pass.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// An index line as it was sent: the mask line's id and name and its values.
struct ArchiveIndexLine {
    std::int32_t id = 0;
    std::string name;
    std::vector<std::string> values;

    bool operator==(const ArchiveIndexLine&) const = default;
};

struct ArchiveFingerprint {
    // The folder the document was stored below.
    std::int32_t folderId = 0;
    std::string shortName;
    std::int32_t maskId = 0;
    // The lines that carry a value, the file name line included.
    std::vector<ArchiveIndexLine> indexLines;
    // Bytes of the stored file.
    std::int64_t fileSize = 0;

    bool operator==(const ArchiveFingerprint&) const = default;
};

} // namespace qv
