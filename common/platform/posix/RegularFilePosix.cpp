/*
 * Reads the kind and state of directory entries with lstat and opens regular files for reading.
 * RegularFile's constructor opens without following a link and without blocking, then checks the
 * kind of the opened descriptor. Any failure leaves an errno and a German message, which ReadSome
 * also sets on a read error.
 */
#include "common/platform/AtomicFile.h"
#include "common/platform/RegularFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::platform {

namespace {

struct KindOfMode {
    mode_t type;
    EntryKind kind;
};
constexpr std::array<KindOfMode, 7> kKindsOfMode = {{
    {S_IFREG, EntryKind::Regular},
    {S_IFDIR, EntryKind::Directory},
    {S_IFLNK, EntryKind::SymbolicLink},
    {S_IFIFO, EntryKind::Fifo},
    {S_IFSOCK, EntryKind::Socket},
    {S_IFCHR, EntryKind::CharacterDevice},
    {S_IFBLK, EntryKind::BlockDevice},
}};

// Compares only the S_IFMT bits against the seven types; any other type gives Other.
EntryKind KindOfMode(mode_t mode) {
    for (const auto& entry : kKindsOfMode)
        if ((mode & S_IFMT) == entry.type)
            return entry.kind;
    return EntryKind::Other;
}

// tv_sec 2 with tv_nsec 5 gives 2000000005.
std::int64_t Nanoseconds(const timespec& time) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    return static_cast<std::int64_t>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

} // namespace

EntryKind KindOfEntry(const std::string& path) {
    return StateOfEntry(path).kind;
}

// lstat reports a link itself, not its target. On failure a default-constructed FileState is
// returned.
FileState StateOfEntry(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    return {KindOfMode(info.st_mode),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

RegularFile::RegularFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps an open of a FIFO from waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        // errno is saved before KindOfEntry, whose lstat may change it.
        const int error = errno;
        errorNumber_ = error;
        // O_NOFOLLOW reports a link at the last name as ELOOP.
        kind_ = KindOfEntry(path);
        if (kind_ != EntryKind::Regular && kind_ != EntryKind::Missing) {
            errorNumber_ = EINVAL;
            error_ = "Die Datei " + path + " ist " + std::string(EntryKindText(kind_)) +
                     " und wird nicht gelesen.";
        } else {
            error_ = "Die Datei " + path + " kann nicht gelesen werden: " + SystemErrorText(error);
        }
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        errorNumber_ = errno;
        error_ = "Die Datei " + path + " kann nicht gelesen werden: " + SystemErrorText(errno);
        return;
    }
    // The kind comes from the opened descriptor, not from the path, so it describes exactly what
    // will be read.
    kind_ = KindOfMode(info.st_mode);
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (kind_ != EntryKind::Regular) {
        errorNumber_ = EINVAL;
        error_ = "Die Datei " + path + " ist " + std::string(EntryKindText(kind_)) +
                 " und wird nicht gelesen.";
    }
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The caller owns the descriptor afterwards, and the destructor then closes nothing.
int RegularFile::Release() {
    return std::exchange(fd_, -1);
}

// Returns -1 without reading once the file is not Ok. 0 means end of file, and EINTR retries.
std::int64_t RegularFile::ReadSome(char* buffer, std::size_t count) {
    if (!Ok())
        return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, count);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            errorNumber_ = errno;
            error_ = "Die Datei " + path_ + " kann nicht gelesen werden: " + SystemErrorText(errno);
            return -1;
        }
    }
}

} // namespace qv::platform
