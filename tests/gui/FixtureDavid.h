#pragma once
// The David archive of the GUI tests: the folders Eingang (with Rechnungen),
// Erledigt and Fehler below the store root, and the mark flags of its
// client folder. On Linux the directory store reads them from the files; on
// Windows the COM double of David serves the same folders (its archive file
// is written and named for the test's time).

#include <filesystem>
#include <memory>

namespace qv::test {

class FixtureDavid {
public:
    explicit FixtureDavid(const std::filesystem::path& storeRoot);
    ~FixtureDavid();
    FixtureDavid(const FixtureDavid&) = delete;
    FixtureDavid& operator=(const FixtureDavid&) = delete;

private:
    struct Served;
    std::unique_ptr<Served> served_;
};

// Whether elements written into the store's folders reach David: the
// directory store reads them, the COM double serves the folders only.
bool FixtureDavidReadsStoreFiles();

// The folders of the archive, relative to it, in the store's notation.
inline constexpr const char* kFixtureDavidFolders[] = {"Eingang", "Eingang/Rechnungen", "Erledigt",
                                                       "Fehler"};

} // namespace qv::test
