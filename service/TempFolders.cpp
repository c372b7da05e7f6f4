/*
 * Guards and manages the temporary folders. TempRootRefusal compares the temporary root with
 * guarded folders after resolving both paths. PrepareProfileTempFolder creates, marks or empties a
 * profile's folder, and ClearProfileTempFolder and RemoveTempFiles clean up after an element. The
 * mark file decides which folders may be emptied. PrivateTempFolder owns a uniquely named folder
 * under the system temporary folder and removes it in its destructor.
 */
#include "service/TempFolders.h"

#include "common/PathText.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/FileNames.h"

#include <filesystem>
#include <fstream>

namespace qv {

namespace {

namespace fs = std::filesystem;

fs::path Resolved(const std::string& path) {
    std::error_code ec;
    // If absolute fails, the path is only normalized lexically. weakly_canonical resolves symbolic
    // links in the part of the path that exists and keeps the rest as written.
    const fs::path absolute = fs::absolute(PathFromText(path), ec);
    if (ec)
        return PathFromText(path).lexically_normal();
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute : canonical).lexically_normal();
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        // A trailing separator, as in /tmp/qv/, adds an empty last element that inner is not
        // required to have.
        if (o->empty() && std::next(o) == outer.end())
            break; // a trailing separator
        // Paths are compared by whole components, so /tmp/qvx is not within /tmp/qv, although its
        // text starts the same way.
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::string Quoted(const fs::path& path) {
    return "\"" + TextOfPath(path) + "\"";
}

bool HasMark(const fs::path& folder) {
    std::error_code ec;
    // With symlink_status, a symbolic link named like the mark does not count. An error gives a
    // status that is not a regular file, so the answer is false.
    return fs::is_regular_file(fs::symlink_status(folder / kTempFolderMark, ec));
}

bool WriteMark(const fs::path& folder) {
    std::ofstream mark(folder / kTempFolderMark, std::ios::binary | std::ios::trunc);
    mark << "Von qv_Inbridge angelegter Ordner für temporäre Dateien; er wird bei jedem "
            "Importlauf geleert.\n";
    return static_cast<bool>(mark.flush());
}

// Extracted attachments may be confidential: only the service's user may
// list or read them.
void OwnerOnly(const fs::path& folder) {
    // replace leaves exactly rwx for the owner and nothing for group or others. This form throws
    // on failure.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// Removes everything in `folder` but the mark.
void Empty(const fs::path& folder) {
    std::vector<fs::path> entries;
    // Entries are collected first so that removing them does not disturb the directory iteration.
    // Failures throw to the caller.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != kTempFolderMark)
            entries.push_back(entry.path());
    for (const auto& entry : entries)
        fs::remove_all(entry);
}

} // namespace

std::optional<std::string> TempRootRefusal(const std::string& tempRoot,
                                           const std::vector<GuardedFolder>& guarded) {
    const fs::path root = Resolved(tempRoot);
    for (const GuardedFolder& folder : guarded) {
        if (folder.path.empty())
            continue;
        const fs::path other = Resolved(folder.path);
        const std::string intro =
            "Der Ordner für temporäre Dateien (TempFileFolder) " + Quoted(root) + " ";
        const std::string outro =
            ". Er wird bei jedem Lauf geleert; der Importlauf wird nicht ausgeführt.";
        // A guarded folder that is root or lies inside it is always refused, since emptying root
        // would delete it. A root that lies inside a guarded folder is refused only with
        // noneInside. For example, root /data/tmp with guarded /data and noneInside gives "liegt
        // im Ordner".
        if (IsWithin(other, root))
            return intro + (other == root ? "ist zugleich der Ordner " : "enthält den Ordner ") +
                   folder.role + " " + Quoted(other) + outro;
        if (folder.noneInside && IsWithin(root, other))
            return intro + "liegt im Ordner " + folder.role + " " + Quoted(other) + outro;
    }
    return std::nullopt;
}

std::optional<std::string> PrepareProfileTempFolder(const std::string& folderText) {
    const fs::path folder = PathFromText(folderText);
    std::error_code ec;
    // symlink_status keeps a link to a folder from passing as a folder, so such a link is refused.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) {
        fs::create_directories(folder);
        OwnerOnly(folder);
        if (!WriteMark(folder))
            return "Im Ordner " + Quoted(folder) + " kann nicht geschrieben werden.";
        return std::nullopt;
    }
    if (!fs::is_directory(status))
        return "Der Ordner für temporäre Dateien " + Quoted(folder) +
               " ist kein Ordner (sondern eine Datei oder Verknüpfung); er wird nicht verwendet.";
    if (HasMark(folder)) {
        OwnerOnly(folder);
        Empty(folder);
        return std::nullopt;
    }
    // An existing empty folder without the mark is taken over: it is made owner-only and marked.
    if (!fs::is_empty(folder))
        return "Der Ordner für temporäre Dateien " + Quoted(folder) +
               " wurde nicht von qv_Inbridge angelegt und ist nicht leer; er wird nicht "
               "geleert. Bitte den Ordner leeren oder einen anderen Ordner für temporäre "
               "Dateien (TempFileFolder) eintragen.";
    OwnerOnly(folder);
    if (!WriteMark(folder))
        return "Im Ordner " + Quoted(folder) + " kann nicht geschrieben werden.";
    return std::nullopt;
}

void ClearProfileTempFolder(const std::string& folderText) {
    const fs::path folder = PathFromText(folderText);
    // Without the mark nothing is removed, so a folder that was never prepared is not cleared.
    if (!HasMark(folder))
        return;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != kTempFolderMark)
            entries.push_back(it->path());
    for (const auto& entry : entries)
        fs::remove_all(entry, ec);
}

void RemoveTempFiles(const std::vector<std::string>& files) {
    std::error_code ignored;
    for (const auto& file : files)
        fs::remove(PathFromText(file), ignored);
}

PrivateTempFolder::PrivateTempFolder(const std::string& prefix) {
    const fs::path parent = fs::temp_directory_path();
    const platform::NewFile folder = platform::CreateUniqueFolder(TextOfPath(parent), prefix);
    // An empty path means failure, and folder.error holds the system error for the message.
    if (folder.path.empty())
        throw std::runtime_error("Im temporären Ordner " + Quoted(parent) +
                                 " kann kein eigener Ordner angelegt werden: " +
                                 platform::SystemErrorText(folder.error) + ".");
    path_ = folder.path;
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ignored;
    // Removal is recursive, and errors are ignored so the destructor cannot throw.
    fs::remove_all(PathFromText(path_), ignored);
}

void PrivateTempFolder::Clear() const {
    std::error_code ec;
    // The loop stops at the first iteration error; a removal error is ignored entry by entry.
    for (fs::directory_iterator it(PathFromText(path_), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

} // namespace qv
