#pragma once
// One import pass: moves the elements of every active profile from David into
// the ELO archive.

#include "common/U_Log.h"
#include "config/U_Secure.h"
#include "config/config.h"
#include "david/DvBackend.h"
#include "david/DvPlatformBackend.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// What a pass needs besides the configuration and the log.
struct PassContext {
    // Decrypts the stored Indexserver password.
    PasswordKey key;
    // The folder of Config.xml (absolute): relative folder settings are taken
    // below it, and the temporary folder must keep clear of it.
    std::filesystem::path configDir;
    // The import journal's file; empty: "journal.sqlite" in the state folder.
    std::string journalFile;
    // The status file of the pass; empty: "last-pass.json" in the state
    // folder.
    std::string statusFile;
    // The David backend for the David settings of Config.xml; none: every
    // David call fails with "Es ist kein David-Zugang eingerichtet.".
    std::function<DvBackendFactory(const DvSettings& settings)> davidBackend;
};

// The David settings of Config.xml, the store root taken below `configDir`.
DvSettings DavidSettings(const IXMLDavidType& david, const std::filesystem::path& configDir);

// Never throws; every failure ends in a log line.
void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log,
               const PassContext& context);

// The name of a profile's temporary folder: one path component below the
// temporary root, whatever the profile is called: SafeFileName of it, so a
// name of dots only (".", "..") cannot climb out of the root, and "_" for an
// empty one.
std::string ProfileFolderName(const std::string& profileName);

// The import journal's file in the state folder.
std::string DefaultJournalFile();

} // namespace qv
