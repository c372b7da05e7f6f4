#pragma once
// The profile test run: what a pass would import and how, without changing
// anything. It logs in to the Indexserver with reading calls only (login,
// masks and their lines, the target folder), lists each profile's David folder
// with its marker filter, extracts every element into a private temporary
// folder, and reports per element its files, short names, index values, what
// the import journal knows of them and where the element would go afterwards,
// with the problems found before they happen.
// It never moves, deletes or marks a David element and never creates anything
// in the archive.

#include "config/U_Secure.h"
#include "config/config.h"
#include "david/DvBackend.h"
#include "david/DvPlatformBackend.h"
#include "reports/DryRunReport.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qv {

struct DryRunContext {
    PasswordKey key;
    // The folder of Config.xml (absolute): relative settings are taken below it.
    std::filesystem::path configDir;
    // The David backend for the David settings of Config.xml; it should only read.
    std::function<DvBackendFactory(const DvSettings& settings)> davidBackend;
    // Only this profile, active or not; empty: every active profile.
    std::string profileName;
    // The import journal, read when it exists; empty: the one in the state
    // folder.
    std::string journalFile;
};

// Never throws: every failure ends up among the report's problems.
DryRunReport RunDryRun(const IXMLQvInbridgeType& config, const DryRunContext& context);

} // namespace qv
