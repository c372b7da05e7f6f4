#pragma once
// A fresh folder for one test or benchmark below the system's temporary
// folder (TMPDIR), readable by its owner only, removed with everything in it
// when the object goes. Needs no test framework.

#include <filesystem>
#include <string>

namespace qv::test {

class TempFolder {
public:
    // The folder's name is `prefix`, "_" and a random suffix.
    explicit TempFolder(const std::string& prefix = "qv_test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // `name` (UTF-8) in the folder, as a path and as UTF-8 text.
    std::filesystem::path operator/(const std::string& name) const;
    std::string File(const std::string& name) const;

    // Leaves the folder in place when the object goes (to look at it later).
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

} // namespace qv::test
