#pragma once
// The platform's David backend, chosen where a program is put together: the
// directory store rooted at `root` off Windows, the David client's COM
// interface on Windows (the root is unused there).

#include "david/DvBackend.h"

#include <string>

namespace qv {

// The David settings of Config.xml (Global/David).
struct DvSettings {
    // Folder of the directory store (off Windows).
    std::string root;
    // Class and interface identifier ("{...}") of the e-mail export component
    // (on Windows); empty: e-mails cannot be exported.
    std::string mailExportClassId;
    std::string mailExportInterfaceId;
};

DvBackendFactory DefaultDvBackendFactory(const DvSettings& settings);
// The same for a run that must change nothing: listings do not repair a move
// or delete that was cut short.
DvBackendFactory ReadOnlyDvBackendFactory(const DvSettings& settings);

} // namespace qv
