// The COM double of David serves the archive from its file (QV_DAVID_DOUBLE),
// and the session needs the stand-in of the David client library on PATH.

#include "tests/gui/FixtureDavid.h"

#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/platform/Environment.h"

#include <optional>
#include <string>

namespace qv::test {

namespace fs = std::filesystem;

struct FixtureDavid::Served {
    std::optional<ScopedEnv> archive;
    std::optional<ScopedEnv> path;
};

namespace {

// The folder `relative` and, nested, those of the list that lie below it.
DavidFolder DoubleFolder(const std::string& relative) {
    DavidFolder folder{relative, fs::path(relative).filename().string(), {}, {}};
    for (const std::string child : kFixtureDavidFolders)
        if (fs::path(child).parent_path() == fs::path(relative))
            folder.folders.push_back(DoubleFolder(child));
    return folder;
}

// The top of the archive, which the folder picker opens first.
constexpr const char* kTop = "\\\\ARCHIVE";

} // namespace

FixtureDavid::FixtureDavid(const fs::path& storeRoot) : served_(std::make_unique<Served>()) {
    DavidFolder top{kTop, "Archiv", {}, {}};
    for (const std::string folder : kFixtureDavidFolders)
        if (fs::path(folder).parent_path().empty())
            top.folders.push_back(DoubleFolder(folder));
    DavidArchive archive{storeRoot.string(), {{0, kTop}}, {top}};
    const fs::path file = storeRoot / "david-double.json";
    WriteArchiveFile(file.string(), archive);
    served_->archive.emplace("QV_DAVID_DOUBLE", file.string());
    served_->path.emplace("PATH", std::string(QV_CLIENT_LIBRARY_DIR) + ";" +
                                      EnvValue("PATH").value_or(""));
}

FixtureDavid::~FixtureDavid() = default;

bool FixtureDavidReadsStoreFiles() {
    return false;
}

} // namespace qv::test
