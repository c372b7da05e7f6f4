#pragma once
// Reading files that must be plain data: a symbolic link at the last name is
// never followed and a named pipe or device is never waited on, so a file
// planted in a watched folder can neither lead the reader elsewhere nor block it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// What a directory entry is, without following a symbolic link.
enum class EntryKind {
    Missing,
    Regular,
    Directory,
    SymbolicLink,
    Fifo,
    Socket,
    CharacterDevice,
    BlockDevice,
    Other,
};

EntryKind KindOfEntry(const std::string& path);

// All that one look at a directory entry tells, without following a symbolic
// link: what it is, which file it is, and when it last changed. Two equal
// states of one path mean nobody wrote, replaced or renamed the file between.
struct FileState {
    EntryKind kind = EntryKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Content last written, nanoseconds since 1970-01-01 UTC.
    std::int64_t modified = 0;
    // Content or entry (names, rights) last changed, nanoseconds since 1970-01-01 UTC.
    std::int64_t changed = 0;

    bool operator==(const FileState&) const = default;
    // Device and inode as FileIdentity gives them; empty when missing.
    std::string Identity() const {
        return kind == EntryKind::Missing ? std::string()
                                          : std::to_string(device) + ":" + std::to_string(inode);
    }
};

// The state of the entry at `path` in a single system call.
FileState StateOfEntry(const std::string& path);

// The kind as a German phrase for log lines, e.g. "ein symbolischer Link".
std::string_view EntryKindText(EntryKind kind);

// A regular file opened for reading. Opening never follows a link at the last
// name and never blocks; anything but a regular file is refused.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool Ok() const { return error_.empty(); }
    // Why the file cannot be read (German, names the path); empty when Ok.
    const std::string& Error() const { return error_; }
    // The system's error number of the failure; EINVAL for a refused kind.
    int ErrorNumber() const { return errorNumber_; }
    // What was found at the path; Regular when Ok.
    EntryKind Kind() const { return kind_; }
    // The operating system's handle, for readers that take one (a POSIX
    // descriptor; on Windows a C runtime descriptor of the file's handle).
    int Handle() const { return fd_; }
    // Gives up ownership of the handle.
    int Release();
    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Up to `count` bytes into `buffer`; the number read, 0 at the end, -1
    // (and Error set) on a read error.
    std::int64_t ReadSome(char* buffer, std::size_t count);
    // The whole content; false (and Error set) on a read error.
    bool ReadAll(std::string& content);

private:
    std::string path_;
    int fd_ = -1;
    EntryKind kind_ = EntryKind::Missing;
    std::string error_;
    int errorNumber_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace qv::platform
