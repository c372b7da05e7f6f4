/*
 * Replaces a file's content atomically and reads a whole file up to a size limit.
 * ReplaceFileAtomically resolves a symbolic link, writes into a TemporaryFile in the target's
 * folder, gives it the old file's mode and owner, syncs and closes it, then renames it over the
 * target and syncs the folder. Readers therefore see either the old content or the whole new
 * content. TemporaryFile removes its file on each early return. ReadWholeFile reads 64 KiB chunks
 * and stops with EFBIG past maxBytes.
 */
#include "common/platform/AtomicFile.h"
#include "common/platform/posix/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A temporary file beside the target; removed again unless it was renamed.
class TemporaryFile {
public:
    // For "/etc/app.conf" the pattern is "/etc/.app.conf.tmp-XXXXXX". mkostemp fills in the X's in
    // path_ itself, so path_ then names the created file. It sits in the target's folder so the
    // later rename stays within one file system.
    explicit TemporaryFile(const fs::path& target)
        : path_((FolderOf(target) / ("." + target.filename().string() + ".tmp-XXXXXX")).string()) {
        fd_.reset(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_)
            error_ = errno;
    }
    // Closes first, then unlinks only a file that was created and not renamed; a failed creation
    // left no file to remove.
    ~TemporaryFile() {
        fd_.reset();
        if (!renamed_ && error_ == 0)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int CreationError() const { return error_; }
    int Fd() const { return fd_.get(); }
    // Closes now, reporting the error that a delayed write may surface here.
    int Close() { return ::close(fd_.release()) == 0 ? 0 : errno; }
    // Once renamed, the temporary name has become the target, so renamed_ keeps the destructor
    // from unlinking it.
    int RenameTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    std::string path_;
    UniqueFd fd_;
    int error_ = 0;
    bool renamed_ = false;
};

// Loops because write may take fewer bytes than asked. EINTR retries, any other error returns
// errno, and 0 means everything was written.
int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The file a symbolic link points to, so that replacing keeps the link.
fs::path FollowLinks(const std::string& fileName) {
    // Only a link is resolved; canonical follows every link and makes the path absolute. When
    // resolving fails, as with a dangling link, the link's own name is returned.
    std::error_code ec;
    if (fs::is_symlink(fileName, ec)) {
        auto target = fs::canonical(fileName, ec);
        if (!ec)
            return target;
    }
    return fileName;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void SyncFolder(const fs::path& target) {
    const UniqueFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

// Gives the new file the old one's permissions and owner, or the mode of a
// new file.
int TakeOverAccess(int fd, const struct stat* previous, NewFileAccess access) {
    const mode_t newMode = access == NewFileAccess::OwnerOnly
                               ? (S_IRUSR | S_IWUSR)
                               : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (::fchmod(fd, previous ? (previous->st_mode & 07777) : newMode) != 0)
        return errno;
    if (previous && (previous->st_uid != ::geteuid() || previous->st_gid != ::getegid())) {
        // Only root may hand a file to another owner: otherwise the writer
        // owns the new file, which is all it can do.
        [[maybe_unused]] const int ignored = ::fchown(fd, previous->st_uid, previous->st_gid);
    }
    return 0;
}

} // namespace

int ReplaceFileAtomically(const std::string& fileName, std::string_view content,
                          NewFileAccess access) {
    const fs::path target = FollowLinks(fileName);
    struct stat previous {};
    const bool exists = ::stat(target.c_str(), &previous) == 0;
    if (exists && S_ISDIR(previous.st_mode))
        return EISDIR;
    // rename needs write access only to the folder, so without this check a read-only file would
    // be replaced as well.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return errno;

    TemporaryFile temporary(target);
    if (const int error = temporary.CreationError())
        return error;
    if (const int error = WriteAll(temporary.Fd(), content))
        return error;
    if (const int error = TakeOverAccess(temporary.Fd(), exists ? &previous : nullptr, access))
        return error;
    // Data reaches the disk before the rename, so a crash cannot leave the target name pointing at
    // an empty or partial file.
    if (::fsync(temporary.Fd()) != 0)
        return errno;
    if (const int error = temporary.Close())
        return error;
    if (const int error = temporary.RenameTo(target))
        return error;
    SyncFolder(target);
    return 0;
}

int ReadWholeFile(const std::string& fileName, std::string& content, std::size_t maxBytes) {
    content.clear();
    const posix::UniqueFd handle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle)
        return errno;
    struct stat info {};
    if (::fstat(handle.get(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(handle.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // Comparing with the space still left avoids an overflowing sum, and content never grows
        // past maxBytes. Example with maxBytes 100000: the first 65536 bytes fit, but the next
        // 65536 exceed the remaining 34464, so content is cleared and EFBIG returned.
        if (static_cast<std::size_t>(got) > maxBytes - content.size()) {
            content.clear();
            return EFBIG;
        }
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

} // namespace qv::platform
