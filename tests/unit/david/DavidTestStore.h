#pragma once
// Test helpers of the David tests: a private copy of the fixture store, the
// captured event log, and small file helpers.

#include "common/platform/Platform.h"
#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"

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
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Archive(const std::string& relative = {}) const;
    // Where extracted files go (exists, empty at the start).
    std::string Temp() const { return temp_.string(); }
    DvBackendFactory Factory() const;

private:
    fs::path base_;
    fs::path root_;
    fs::path temp_;
};

// Collects the event-log entries written while it lives.
class CapturedEventLog {
public:
    struct Entry {
        std::string source;
        std::string message;
        EventKind kind;
        std::int32_t id;
    };
    CapturedEventLog();
    const std::vector<Entry>& Entries() const { return *entries_; }

private:
    std::shared_ptr<std::vector<Entry>> entries_;
    platform::Override<platform::EventLog> override_;
};

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);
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
