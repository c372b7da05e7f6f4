#pragma once
// File helpers of the David side: finding a name without regard to case on a
// file system that keeps case, moving a file across volumes, and keeping
// written files inside their folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The entry of `folder` called `name`: the exact name when present, else the
// first entry (in byte order of the names) equal to it without regard to case.
std::optional<std::filesystem::path> FindChildNoCase(const std::filesystem::path& folder,
                                                     std::string_view name);

// `base` followed by `parts`, each found with FindChildNoCase; nothing when
// one of them is missing.
std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   const std::vector<std::string>& parts);

// Moves `source` to `target`: a rename on the same volume, else a verified
// copy (readable by the owner only) and the removal of the source. On failure
// puts a German text into `ErrStr` and returns false; no target remains (also
// no copy when the source cannot be removed) and the source stays.
bool MoveFileAcrossVolumes(const std::filesystem::path& source, const std::filesystem::path& target,
                           std::string& ErrStr);

// True when `name` can be used as a file name inside a folder: not empty, not
// "." or "..", and without a path separator or a NUL character.
bool IsPlainFileName(std::string_view name);

// `folder` + the platform's path delimiter (added if missing) + `name`; just
// `name` for an empty folder.
// Throws DvError when `name` is not a plain file name, so that nothing is
// written outside `folder`.
std::string ConfinedPath(const std::string& folder, const std::string& name);

} // namespace qv
