// Moving and deleting an element's files (the file and its sidecar) so that
// the two stay together, also when the program dies half way: a move leaves a
// hidden note in the source folder until both files have arrived, a delete
// parks the sidecar under a hidden name until the file is gone, and the next
// listing of the folder finishes or undoes what such a leftover shows.

#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "common/platform/FileNames.h"
#include "common/platform/RegularFile.h"
#include "david/store/DvStoreImpl.h"

#include <optional>
#include <sstream>

namespace qv::dvstore {

namespace {

constexpr std::string_view kMovingSuffix = ".moving";
constexpr std::string_view kDeletingSuffix = ".deleting";

bool PathExists(const fs::path& path) {
    return platform::KindOfEntry(path.string()) != platform::EntryKind::Missing;
}

bool IsRegularFile(const fs::path& path) {
    return platform::KindOfEntry(path.string()) == platform::EntryKind::Regular;
}

fs::path WithSidecarSuffix(const fs::path& path) {
    return path.parent_path() / (path.filename().string() + std::string(kSidecarSuffix));
}

// The hidden note of a move of `fileName` out of `folder`.
fs::path MovingNoteOf(const fs::path& folder, const std::string& fileName) {
    return folder / ("." + fileName + std::string(kMovingSuffix));
}

// Where a delete parks the sidecar of `fileName` until the file is gone.
fs::path ParkedSidecarOf(const fs::path& folder, const std::string& fileName) {
    return folder / ("." + fileName + std::string(kSidecarSuffix) + std::string(kDeletingSuffix));
}

enum class MoveResult { Done, TargetExists, CrossDevice };

// Renames without replacing an existing target.
MoveResult RenameNoReplace(const fs::path& from, const fs::path& to) {
    const platform::RenameResult result = platform::RenameNoReplace(from.string(), to.string());
    switch (result.outcome) {
    case platform::RenameOutcome::Done:
        return MoveResult::Done;
    case platform::RenameOutcome::TargetExists:
        return MoveResult::TargetExists;
    case platform::RenameOutcome::CrossDevice:
        return MoveResult::CrossDevice;
    case platform::RenameOutcome::Failed:
        break;
    }
    throw DvError("Die Datei " + from.string() + " kann nicht nach " + to.string() +
                  " verschoben werden: " + platform::SystemErrorText(result.error));
}

// Copies `from` under a hidden name into the target folder, verified and
// flushed, and gives it the name `to` without replacing; the source stays. A
// failed copy leaves nothing in the target folder.
MoveResult CopyNoReplace(const fs::path& from, const fs::path& to) {
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".part");
    const auto copied =
        platform::CopyFileVerified(from.string(), partial.string(), platform::CopyAccess::AsSource,
                                   platform::CopyDurability::Durable);
    if (!copied.Ok())
        throw DvError(copied.text);
    const int linkError = platform::LinkNoReplace(partial.string(), to.string());
    platform::RemoveName(partial.string());
    if (linkError == 0) {
        platform::SyncFolder(to.parent_path().string());
        return MoveResult::Done;
    }
    if (linkError == EEXIST)
        return MoveResult::TargetExists;
    throw DvError("Die Datei " + to.string() +
                  " kann nicht angelegt werden: " + platform::SystemErrorText(linkError));
}

MoveResult MoveOrCopy(const fs::path& from, const fs::path& to, bool& copied) {
    const MoveResult result = RenameNoReplace(from, to);
    if (result != MoveResult::CrossDevice)
        return result;
    copied = true;
    return CopyNoReplace(from, to);
}

DvError CannotRemove(const fs::path& path, int error) {
    return DvError("Die Datei " + path.string() +
                   " kann nicht gelöscht werden: " + platform::SystemErrorText(error));
}

// Removes a file; 0 or the system's error number (none for a file already gone).
int RemoveIfThere(const fs::path& path) {
    const int error = platform::RemoveName(path.string());
    return error == ENOENT ? 0 : error;
}

void RemoveFile(const fs::path& path) {
    if (const int error = RemoveIfThere(path))
        throw CannotRemove(path, error);
}

// Puts `copy` back in place of its removed source; false when it cannot.
bool CopiedBack(const fs::path& copy, const fs::path& source) {
    try {
        return CopyNoReplace(copy, source) == MoveResult::Done;
    } catch (const DvError&) {
        return false;
    }
}

// After the copies to another file system have arrived, the sources go: the
// sidecar first, so that a program stopped between the two leaves what the
// next listing finishes. A source that stays takes its copies back (a removed
// sidecar is copied back first), so the element is whole at the source only
// and no copy is left behind for every later pass to add another. Throws the
// reason the source stays; `sidecar` is empty for an element without one.
void RemoveCopiedSources(const fs::path& primary, const fs::path& sidecar,
                         const fs::path& targetPrimary) {
    const fs::path targetSidecar = WithSidecarSuffix(targetPrimary);
    const auto removeCopies = [&] {
        platform::RemoveName(targetPrimary.string());
        if (!sidecar.empty())
            platform::RemoveName(targetSidecar.string());
    };
    if (!sidecar.empty()) {
        if (const int error = RemoveIfThere(sidecar)) {
            removeCopies();
            throw CannotRemove(sidecar, error);
        }
    }
    const int error = RemoveIfThere(primary);
    if (error == 0)
        return;
    // Without its sidecar back the element would lose its fields: then the
    // copies stay, the element whole in the target.
    if (sidecar.empty() || CopiedBack(targetSidecar, sidecar))
        removeCopies();
    throw CannotRemove(primary, error);
}

// Candidate names in the target folder: the name itself, then stem_1.ext, stem_2.ext, ...
std::string CandidateName(const std::string& fileName, int n) {
    if (n == 0)
        return fileName;
    const auto dot = fileName.rfind('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string ext =
        dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
    return stem + "_" + std::to_string(n) + ext;
}

// True when an element named `name` would meet another one in `folder`.
bool NameTaken(const fs::path& folder, const std::string& name, ElementKind kind) {
    if (PathExists(folder / name) || PathExists(folder / (name + std::string(kSidecarSuffix))))
        return true;
    // A lone sidecar must not become the sidecar of a file of the same name.
    return kind == ElementKind::SidecarOnly &&
           PathExists(folder / name.substr(0, name.size() - kSidecarSuffix.size()));
}

// What a move note records: where the file went and which file it is.
struct MoveNote {
    fs::path targetFolder;
    std::string targetName;
    std::string fileId;
};

std::string NoteText(const fs::path& archiveRoot, const MoveNote& note) {
    return note.targetFolder.lexically_relative(archiveRoot).generic_string() + "\n" +
           note.targetName + "\n" + note.fileId + "\n";
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The note's content, when it names a folder inside the archive and a plain
// file name; nothing for anything else (the note was not written by a move).
std::optional<MoveNote> ReadMoveNote(const fs::path& archiveRoot, const fs::path& notePath) {
    platform::RegularFile file(notePath.string());
    std::string content;
    if (!file.Ok() || !file.ReadAll(content))
        return std::nullopt;
    std::istringstream lines(content);
    std::string folder;
    MoveNote note;
    if (!std::getline(lines, folder) || !std::getline(lines, note.targetName) ||
        !std::getline(lines, note.fileId) || !IsPlainName(note.targetName) || note.fileId.empty())
        return std::nullopt;
    note.targetFolder = archiveRoot;
    if (folder == ".")
        return note;
    std::istringstream parts(folder);
    for (std::string part; std::getline(parts, part, '/');) {
        if (!IsPlainName(part))
            return std::nullopt;
        note.targetFolder /= part;
    }
    if (platform::KindOfEntry(note.targetFolder.string()) != platform::EntryKind::Directory)
        return std::nullopt;
    return note;
}

// True when both are regular files of the same content.
bool SameContent(const fs::path& a, const fs::path& b) {
    platform::RegularFile fileA(a.string());
    platform::RegularFile fileB(b.string());
    std::string contentA;
    std::string contentB;
    return fileA.Ok() && fileB.Ok() && fileA.ReadAll(contentA) && fileB.ReadAll(contentB) &&
           contentA == contentB;
}

// Finishes or undoes the move of `fileName` that `note` describes. Returns
// what was done, empty when nothing had to be done.
std::string RepairMove(const fs::path& folder, const std::string& fileName, const MoveNote& note) {
    const fs::path source = folder / fileName;
    const fs::path sourceSidecar = WithSidecarSuffix(source);
    const fs::path target = note.targetFolder / note.targetName;
    const fs::path targetSidecar = WithSidecarSuffix(target);
    const bool sourceThere = PathExists(source);
    const bool sidecarThere = PathExists(sourceSidecar);
    // A renamed file keeps its identity; a copy to another file system does not.
    const bool targetIsTheFile = platform::FileIdentity(target.string()) == note.fileId;
    const std::string what = source.string() + " nach " + target.string();

    if (!sourceThere && sidecarThere && targetIsTheFile) {
        if (!PathExists(targetSidecar)) {
            bool copied = false;
            if (MoveOrCopy(sourceSidecar, targetSidecar, copied) == MoveResult::Done) {
                if (copied)
                    RemoveFile(sourceSidecar);
                return "Das unterbrochene Verschieben von " + what +
                       " wurde abgeschlossen (Zusatzdatei nachgezogen).";
            }
        }
        // The sidecar cannot follow: the file goes back to it.
        if (RenameNoReplace(target, source) == MoveResult::Done)
            return "Das unterbrochene Verschieben von " + what + " wurde rückgängig gemacht.";
        return {};
    }
    if (sourceThere && sidecarThere) {
        // Nothing moved yet, or copies to another file system not finished:
        // a second name or an identical copy in the target goes again.
        std::string done;
        if (PathExists(targetSidecar) && SameContent(sourceSidecar, targetSidecar)) {
            RemoveFile(targetSidecar);
            done = "rückgängig gemacht";
        }
        if (targetIsTheFile || (PathExists(target) && SameContent(source, target))) {
            RemoveFile(target);
            done = "rückgängig gemacht";
        }
        return done.empty() ? std::string()
                            : "Das unterbrochene Verschieben von " + what + " wurde " + done + ".";
    }
    if (sourceThere && !sidecarThere && PathExists(targetSidecar) && SameContent(source, target)) {
        // Both copies had arrived; only the file's source was left.
        RemoveFile(source);
        return "Das unterbrochene Verschieben von " + what + " wurde abgeschlossen.";
    }
    return {};
}

// Puts back the parked sidecar of `fileName` while the file is still there, or
// removes it when the file is gone.
std::string RepairDelete(const fs::path& folder, const std::string& fileName) {
    const fs::path primary = folder / fileName;
    const fs::path parked = ParkedSidecarOf(folder, fileName);
    if (!PathExists(primary)) {
        RemoveFile(parked);
        return "Das unterbrochene Löschen von " + primary.string() + " wurde abgeschlossen.";
    }
    if (RenameNoReplace(parked, WithSidecarSuffix(primary)) == MoveResult::Done)
        return "Das unterbrochene Löschen von " + primary.string() +
               " wurde rückgängig gemacht; das Element ist wieder vollständig.";
    return {};
}

std::optional<std::string> WithoutEnding(const std::string& name, std::string_view ending) {
    if (name.size() <= ending.size() + 1 || !name.starts_with('.') || !name.ends_with(ending))
        return std::nullopt;
    return name.substr(1, name.size() - 1 - ending.size());
}

} // namespace

fs::path SidecarOf(const fs::path& folder, const std::string& fileName, ElementKind kind) {
    return kind == ElementKind::SidecarOnly ? fs::path() : WithSidecarSuffix(folder / fileName);
}

bool IsInterruptedChange(const std::string& name) {
    return WithoutEnding(name, kMovingSuffix) || WithoutEnding(name, kDeletingSuffix);
}

std::vector<std::string> RepairInterruptedChanges(const fs::path& archiveRoot,
                                                  const fs::path& folder,
                                                  const std::vector<std::string>& leftovers) {
    std::vector<std::string> lines;
    const auto record = [&](const std::string& line) {
        if (!line.empty())
            lines.push_back(line);
    };
    for (const auto& name : leftovers) {
        const fs::path leftover = folder / name;
        if (!IsRegularFile(leftover))
            continue;
        try {
            if (const auto moved = WithoutEnding(name, kMovingSuffix)) {
                if (const auto note = ReadMoveNote(archiveRoot, leftover))
                    record(RepairMove(folder, *moved, *note));
                RemoveFile(leftover);
            } else if (const auto parked = WithoutEnding(name, kDeletingSuffix)) {
                if (parked->ends_with(kSidecarSuffix) && parked->size() > kSidecarSuffix.size())
                    record(RepairDelete(folder,
                                        parked->substr(0, parked->size() - kSidecarSuffix.size())));
            }
        } catch (const DvError& e) {
            lines.push_back("Ein unterbrochener Vorgang in " + folder.string() +
                            " kann nicht bereinigt werden: " + e.what());
        }
    }
    return lines;
}

MovedElement MoveElementFiles(const fs::path& archiveRoot, const fs::path& folder,
                              const std::string& fileName, ElementKind kind,
                              const fs::path& targetFolder) {
    const fs::path primary = folder / fileName;
    const fs::path sidecar = SidecarOf(folder, fileName, kind);
    const bool hasSidecar = !sidecar.empty() && PathExists(sidecar);
    const fs::path note = MovingNoteOf(folder, fileName);
    for (int n = 0;; ++n) {
        const std::string name = CandidateName(fileName, n);
        if (NameTaken(targetFolder, name, kind))
            continue;
        if (hasSidecar) {
            // Written and on disk before the first rename, so a crash
            // between the two renames is repaired at the next listing.
            const MoveNote content{targetFolder, name, platform::FileIdentity(primary.string())};
            const auto written =
                platform::WriteFileVerified(note.string(), NoteText(archiveRoot, content),
                                            platform::CopyDurability::Durable);
            if (!written.Ok())
                throw DvError("Die Datei " + primary.string() +
                              " kann nicht verschoben werden: " + written.text);
            platform::SyncFolder(folder.string());
        }
        bool copied = false;
        const fs::path targetPrimary = targetFolder / name;
        MoveResult primaryResult = MoveResult::TargetExists;
        try {
            primaryResult = MoveOrCopy(primary, targetPrimary, copied);
        } catch (const DvError&) {
            // Nothing has moved: the note has nothing to tell.
            if (hasSidecar)
                platform::RemoveName(note.string());
            throw;
        }
        if (primaryResult == MoveResult::TargetExists)
            continue;
        if (hasSidecar) {
            const fs::path targetSidecar = WithSidecarSuffix(targetPrimary);
            MoveResult sidecarResult = MoveResult::TargetExists;
            std::string failure;
            try {
                sidecarResult = MoveOrCopy(sidecar, targetSidecar, copied);
            } catch (const DvError& e) {
                failure = e.what();
            }
            if (sidecarResult != MoveResult::Done) {
                // Undo the first half, so the element stays whole where it was.
                if (copied)
                    platform::RemoveName(targetPrimary.string());
                else
                    RenameNoReplace(targetPrimary, primary);
                platform::RemoveName(note.string());
                if (!failure.empty())
                    throw DvError(failure);
                continue;
            }
        }
        if (copied) {
            try {
                RemoveCopiedSources(primary, hasSidecar ? sidecar : fs::path(), targetPrimary);
            } catch (const DvError&) {
                if (hasSidecar)
                    platform::RemoveName(note.string());
                throw;
            }
        }
        if (hasSidecar)
            platform::RemoveName(note.string());
        return {name, copied};
    }
}

void DeleteElementFiles(const fs::path& folder, const std::string& fileName, ElementKind kind) {
    const fs::path primary = folder / fileName;
    const fs::path sidecar = SidecarOf(folder, fileName, kind);
    // The sidecar is set aside first, so that a file that cannot be deleted
    // keeps its fields.
    fs::path parked;
    if (!sidecar.empty() && PathExists(sidecar)) {
        parked = ParkedSidecarOf(folder, fileName);
        platform::RemoveName(parked.string());
        const auto result = platform::RenameNoReplace(sidecar.string(), parked.string());
        if (result.outcome != platform::RenameOutcome::Done)
            throw DvError("Die Datei " + sidecar.string() + " kann nicht gelöscht werden: " +
                          platform::SystemErrorText(result.error));
    }
    if (const int error = platform::RemoveName(primary.string()); error != 0) {
        if (!parked.empty())
            platform::RenameNoReplace(parked.string(), sidecar.string());
        throw DvError("Die Datei " + primary.string() +
                      " kann nicht gelöscht werden: " + platform::SystemErrorText(error));
    }
    if (!parked.empty())
        platform::RemoveName(parked.string());
}

} // namespace qv::dvstore
