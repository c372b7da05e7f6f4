/*
 * File helpers for the David code. FindChildNoCase and ResolveNoCase look up a name, or a path of
 * parts, below a folder without regard to case. MoveFileAcrossVolumes moves a file and falls back
 * to copy and delete between volumes. ConfinedPath joins a folder and a single name and throws
 * DvError for any name IsPlainFileName refuses, so its callers must be ready to catch.
 */
#include "david/DvFiles.h"

#include "common/ErrorText.h"
#include "common/PathText.h"
#include "common/TextCase.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "david/DvError.h"

#include <system_error>

namespace qv {

namespace fs = std::filesystem;

std::optional<fs::path> FindChildNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const fs::path exact = folder / PathFromText(name);
    // An exact hit wins without listing the folder. Otherwise, among case-insensitive matches the
    // smallest name by byte order is taken, so the result does not depend on directory order;
    // "Mail" wins over "mail".
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    std::optional<fs::path> found;
    std::string foundName;
    // A folder that cannot be read, or an error partway through the listing, ends the search with
    // whatever was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entryName = TextOfPath(it->path().filename());
        if (!SameTextNoCase(entryName, name))
            continue;
        if (!found || entryName < foundName) {
            found = it->path();
            foundName = entryName;
        }
    }
    return found;
}

std::optional<fs::path> ResolveNoCase(const fs::path& base, const std::vector<std::string>& parts) {
    fs::path current = base;
    // Each part must exist: the first missing part gives nullopt, and an empty list gives base
    // itself.
    for (const auto& part : parts) {
        const auto next = FindChildNoCase(current, part);
        if (!next)
            return std::nullopt;
        current = *next;
    }
    return current;
}

bool MoveFileAcrossVolumes(const fs::path& source, const fs::path& target, std::string& ErrStr) {
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec)
        return true;
    // Only a cross-device error falls back to copying; any other rename failure is reported as is.
    if (ec != std::errc::cross_device_link) {
        ErrStr = ErrorText(ec);
        return false;
    }
    const auto copied = platform::CopyFileVerified(TextOfPath(source), TextOfPath(target),
                                                   platform::CopyAccess::OwnerOnly,
                                                   platform::CopyDurability::Scratch);
    if (!copied.Ok()) {
        ErrStr = copied.text;
        return false;
    }
    // A source that stays takes its copy back: a move leaves the file in one place.
    fs::remove(source, ec);
    // A source that is already gone counts as moved.
    if (!ec || ec == std::errc::no_such_file_or_directory)
        return true;
    ErrStr = "Die Datei " + TextOfPath(source) + " kann nicht gelöscht werden: " + ErrorText(ec);
    std::error_code ignored;
    fs::remove(target, ignored);
    return false;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // NUL is included by giving the view an explicit length of 3.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string ConfinedPath(const std::string& folder, const std::string& name) {
    if (!IsPlainFileName(name))
        throw DvError("Der Dateiname \"" + name + "\" ist ungültig.");
    // An empty folder yields the bare name, which is relative to the current directory.
    return folder.empty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

} // namespace qv
