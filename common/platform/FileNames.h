#pragma once
// Giving files new names, taking names away and telling files apart, with the
// system's answer kept: the directory store moves an element's files without
// ever replacing another file, and must tell a taken name from a failure.

#include <string>

namespace qv::platform {

enum class RenameOutcome {
    Done,
    TargetExists, // nothing changed
    CrossDevice,  // the target lies on another file system; nothing changed
    Failed,       // nothing changed; `error` says why
};

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Done;
    int error = 0;
};

// Renames `from` to `to` unless `to` exists. On file systems without a
// rename that refuses to replace, a second name plus removing the first.
RenameResult RenameNoReplace(const std::string& from, const std::string& to);

// Gives the file `from` the second name `to`; never replaces. Returns 0 or
// the system's error number (EEXIST when `to` is taken).
int LinkNoReplace(const std::string& from, const std::string& to);

// Removes one name (a file, a link, a pipe; never a folder). Returns 0 or the
// system's error number.
int RemoveName(const std::string& path);

// Makes the names in `folder` durable: a rename or new name done before
// survives a power loss. Failures are ignored; nothing is lost by them.
void SyncFolder(const std::string& folder);

struct NewFile {
    std::string path; // empty on failure
    int error = 0;
};

// Creates an empty file readable by the owner only, named `prefix`, a few
// random characters and `suffix`, in `folder`; never an existing name.
NewFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix);

// Creates a new folder only the owner may use, named `prefix` and a few random
// characters, in `folder`; never an existing one.
NewFile CreateUniqueFolder(const std::string& folder, const std::string& prefix);

// Who the entry at `path` is (device and inode); a rename keeps it, a copy
// does not. A symbolic link is not followed. Empty when nothing is there.
std::string FileIdentity(const std::string& path);

} // namespace qv::platform
