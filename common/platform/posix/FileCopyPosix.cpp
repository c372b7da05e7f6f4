// The system calls of the verified copies on POSIX systems: open, write,
// copy_file_range, futimens, fsync, fstat, close and unlink.

#include "common/platform/FileCopyShared.h"
#include "common/platform/posix/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::platform::copying {

namespace {

using posix::UniqueFd;

// Mode 0600, used at open and whenever no source's mode is taken over.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// A copy target on one descriptor. path_ is kept so Remove can unlink the file, and the source's
// times are stored at open but applied only by SetKeptTimes.
class PosixTarget final : public SystemTarget {
public:
    PosixTarget(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    int SetMode(mode_t mode) { return ::fchmod(fd_.get(), mode) != 0 ? errno : 0; }
    // Gives the file these access and modification times when it is
    // complete, as a move keeps them.
    void KeepTimesOf(const struct stat& source) { times_ = {source.st_atim, source.st_mtim}; }

    // Returns the count write accepted, which may be less than data holds, so the caller loops.
    // EINTR retries; other failures set error and return -1.
    std::int64_t WriteSome(std::string_view data, int& error) override {
        for (;;) {
            const ssize_t written = ::write(fd_.get(), data.data(), data.size());
            if (written >= 0)
                return written;
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }
    // Null offsets make copy_file_range use and advance both descriptors' current offsets, so each
    // call continues where the last one ended; 0 means the source has no more bytes.
    std::int64_t CopySome(const RegularFile& source, std::uint64_t count, int& error) override {
        for (;;) {
            const ssize_t copied = ::copy_file_range(source.Handle(), nullptr, fd_.get(), nullptr,
                                                     static_cast<std::size_t>(count), 0);
            if (copied >= 0)
                return copied;
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }
    // Without KeepTimesOf there is nothing to set, and 0 is returned.
    int SetKeptTimes() override {
        return times_ && ::futimens(fd_.get(), times_->data()) != 0 ? errno : 0;
    }
    int Flush() override { return ::fsync(fd_.get()) != 0 ? errno : 0; }
    int Size(std::uint64_t& size) override {
        struct stat written {};
        if (::fstat(fd_.get(), &written) != 0)
            return errno;
        size = static_cast<std::uint64_t>(written.st_size);
        return 0;
    }
    // release hands the descriptor over so UniqueFd does not close it a second time; the error
    // close reports is returned.
    int Close() override { return ::close(fd_.release()) != 0 ? errno : 0; }
    void Remove() override {
        fd_.reset();
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    UniqueFd fd_;
    std::optional<std::array<timespec, 2>> times_;
};

} // namespace

// 128 × 1024 = 131072 bytes per read.
const std::size_t kReadChunkBytes = 128 * 1024;

// The source is examined before anything is opened, so a failure there creates no file. O_NOFOLLOW
// makes a link at the last name fail instead of being written through.
OpenedTarget OpenTarget(const std::string& path, const RegularFile* takeOver) {
    struct stat source {};
    if (takeOver && ::fstat(takeOver->Handle(), &source) != 0)
        return {nullptr, path, errno};
    UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
    if (!fd)
        return {nullptr, path, errno};
    auto target = std::make_unique<PosixTarget>(path, std::move(fd));
    // An existing file keeps its mode when truncated: set it before any byte is written.
    const mode_t mode = takeOver ? (source.st_mode & 07777) : kOwnerOnly;
    // On failure the opened file is closed and its path unlinked before the error is returned.
    if (const int modeError = target->SetMode(mode)) {
        target->Remove();
        return {nullptr, path, modeError};
    }
    if (takeOver)
        target->KeepTimesOf(source);
    return {std::move(target), path, 0};
}

// For folder "/tmp", prefix "c-" and suffix ".part" the pattern is "/tmp/c-XXXXXX.part". The
// suffix length 5 tells mkstemps where the X's end, and the file stays open in the returned
// target.
OpenedTarget CreateUniqueTarget(const std::string& folder, const std::string& prefix,
                                const std::string& suffix) {
    // mkstemps creates the file for the owner only.
    std::string path = folder + "/" + prefix + "XXXXXX" + suffix;
    UniqueFd created(::mkstemps(path.data(), static_cast<int>(suffix.size())));
    if (!created)
        return {nullptr, std::move(path), errno};
    auto target = std::make_unique<PosixTarget>(path, std::move(created));
    return {std::move(target), std::move(path), 0};
}

// Sets only kind, device, inode and size; the other fields of state keep their earlier values.
int StateOfOpenFile(const RegularFile& file, FileState& state) {
    struct stat info {};
    if (::fstat(file.Handle(), &info) != 0)
        return errno;
    state.kind = EntryKind::Regular;
    state.device = static_cast<std::uint64_t>(info.st_dev);
    state.inode = static_cast<std::uint64_t>(info.st_ino);
    state.size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

} // namespace qv::platform::copying
