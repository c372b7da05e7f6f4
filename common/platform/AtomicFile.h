#pragma once
// Whole files: reading one, and replacing one without ever leaving it
// half-written (the new content goes to a temporary file beside it, is
// flushed to disk and renamed over it, so readers see either the old or the
// new file).

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace qv::platform {

// Permissions of a file that did not exist before; an existing file keeps its
// own.
enum class NewFileAccess {
    OwnerOnly, // it may hold secrets
    Readable,  // everybody may read it, only the owner write it
};

// Replaces `fileName` by a file holding `content`. An existing file keeps its
// permissions (and owner, where allowed); a symbolic link is followed and
// stays a link; a folder or a file the caller may not write is not replaced.
// Returns 0, or the system's error number, in which case `fileName` is
// unchanged and no temporary file remains.
int ReplaceFileAtomically(const std::string& fileName, std::string_view content,
                          NewFileAccess access);

// Reads the whole file `fileName` (a symbolic link is followed) into
// `content`. Returns 0, or the system's error number (EISDIR for a folder,
// EFBIG for a file of more than `maxBytes`, of which no more is read).
int ReadWholeFile(const std::string& fileName, std::string& content,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// A German description of a system error number.
std::string SystemErrorText(int error);

// Whether the system error number means a missing permission.
bool IsAccessDenied(int error);

} // namespace qv::platform
