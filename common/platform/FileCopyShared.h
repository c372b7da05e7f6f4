#pragma once
// Internal to qv_common: the system calls of the verified copies
// (FileCopy.h). FileCopy.cpp holds what both systems share: the checks, the
// simulated full disk, the verification and the German texts; each system's
// FileCopy<System>.cpp implements what is declared here and nothing more.

#include "common/platform/FileCopy.h"
#include "common/platform/RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform::copying {

// What one read of the source asks for where the bytes go through a buffer.
extern const std::size_t kReadChunkBytes;

// A target file opened for writing. Dropping it closes the file and leaves
// it where it is. Every call that answers an int answers 0 or the system's
// error number.
class SystemTarget {
public:
    virtual ~SystemTarget() = default;
    // One write of at most `data.size()` bytes; the number written, or -1
    // with the error in `error`.
    virtual std::int64_t WriteSome(std::string_view data, int& error) = 0;
    // Up to `count` bytes from the current position of `source`, copied
    // inside the kernel; the number copied, 0 at the end, or -1 (`error`
    // set) when the kernel cannot copy between the two files or failed.
    virtual std::int64_t CopySome(const RegularFile& source, std::uint64_t count, int& error) = 0;
    // Gives the file the source's times that OpenTarget kept, if it kept any.
    virtual int SetKeptTimes() = 0;
    // Flushes the file to disk.
    virtual int Flush() = 0;
    virtual int Size(std::uint64_t& size) = 0;
    virtual int Close() = 0;
    // Closes the file, if it is still open, and removes it.
    virtual void Remove() = 0;
};

// A target file just opened, or the system's error number why there is none.
struct OpenedTarget {
    std::unique_ptr<SystemTarget> file;
    std::string path;
    int error = 0;
};

// Creates `path` or empties the file there, for writing, readable by the
// owner only; a symbolic link there is refused and nothing is created. With
// `takeOver`, the file gets that source's permissions (POSIX) and, through
// SetKeptTimes, its access and modification times. A file created by a
// failed open is removed again.
OpenedTarget OpenTarget(const std::string& path, const RegularFile* takeOver);

// Creates a new file in `folder` as CreateUniqueFile does (`prefix`, a few
// random characters, `suffix`; owner only) and opens it for writing.
OpenedTarget CreateUniqueTarget(const std::string& folder, const std::string& prefix,
                                const std::string& suffix);

// The state of the opened file (which file it is, its size); 0 or the
// system's error number.
int StateOfOpenFile(const RegularFile& file, FileState& state);

} // namespace qv::platform::copying
