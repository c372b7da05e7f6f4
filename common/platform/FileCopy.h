#pragma once
// Copies of element data that are whole or not there at all: every byte is
// written and flushed to disk and the size is compared with the source. On any
// failure the partial target is removed and the caller gets the error, so a
// truncated file can never be taken for a complete one.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// Permissions of a copied or written file.
enum class CopyAccess {
    OwnerOnly, // mail content: readable by the owner only
    AsSource,  // the source's permissions and times, as a move keeps them
};

// Whether a copy must be on the disk before the caller goes on. Either way
// every byte is written, the size checked and the file closed without error.
enum class CopyDurability {
    Scratch, // a working copy that is made again from its source when lost
    Durable, // the copy replaces its source, which goes next: flushed to disk
};

// The outcome of a verified copy or write: error 0 and no text on success,
// else the system's error number and a German text that names the files.
struct CopyResult {
    int error = 0;
    std::string text;

    bool Ok() const { return error == 0; }
};

// Copies `source` to `target`, replacing a file of that name (a symbolic link
// there is refused). Succeeds only when all bytes were written (and, for a
// durable copy, flushed to disk) and the target has the source's size;
// otherwise no file `target` remains (unless it could not even be opened) and
// the source is left as it was.
CopyResult CopyFileVerified(const std::string& source, const std::string& target, CopyAccess access,
                            CopyDurability durability);

// Writes `content` as file `target` in the same way (readable by the owner only).
CopyResult WriteFileVerified(const std::string& target, std::string_view content,
                             CopyDurability durability);

// The outcome of CopyToUniqueFile: the new file, or why there is none.
struct UniqueCopy {
    std::string path;    // the complete copy; empty on failure
    int createError = 0; // why no file could be created in the folder; 0 when it was
    CopyResult copy;     // the copy's outcome once the file was created
};

// Copies `source` (a regular file; a link or pipe is refused) into a new file
// in `folder`, readable by the owner only and named as CreateUniqueFile names
// one, verified as CopyFileVerified does (not flushed to disk). On any failure
// no new file remains.
UniqueCopy CopyToUniqueFile(const std::string& source, const std::string& folder,
                            const std::string& prefix, const std::string& suffix);

// For tests: while an object lives, the writes of the functions above behave
// as on a disk with `freeBytes` bytes left: the write that reaches the limit
// is cut short, every later one fails with "no space left on device".
class SimulatedDiskFull {
public:
    explicit SimulatedDiskFull(std::uint64_t freeBytes);
    ~SimulatedDiskFull();
    SimulatedDiskFull(const SimulatedDiskFull&) = delete;
    SimulatedDiskFull& operator=(const SimulatedDiskFull&) = delete;
};

} // namespace qv::platform
