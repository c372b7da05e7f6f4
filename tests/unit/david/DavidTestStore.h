#pragma once
// Test helpers of the David tests: a private copy of the fixture store and
// small file helpers.

#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"
#include "tests/support/FileContent.h"
#include "tests/support/RecordingEventLog.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qv::test {

namespace fs = std::filesystem;

// The fixture store tests/fixtures/david-store copied into a fresh temporary
// folder, with an empty temporary folder for extracted files beside it.
class TempStore {
public:
    TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Archive(const std::string& relative = {}) const;
    // Where extracted files go (exists, empty at the start).
    std::string Temp() const { return temp_.string(); }
    // `readOnly`: listings leave interrupted moves and deletes alone.
    DvBackendFactory Factory(bool readOnly = false) const;

private:
    TempFolder folder_{"qv_david"};
    fs::path base_ = folder_.Path();
    fs::path root_;
    fs::path temp_;
};

// File names in `folder`, sorted.
std::vector<std::string> FileNamesIn(const fs::path& folder);

// A simple .eml message with the given subject, text and extra header lines
// and, when `attachments` is not empty, one attachment per (file name, content).
std::string MakeMail(const std::string& subject, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& attachments = {});

} // namespace qv::test

namespace qv {
// Readable values in test failure messages.
void PrintTo(const DvVariant& value, std::ostream* os);
} // namespace qv
