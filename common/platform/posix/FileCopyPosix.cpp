#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "common/platform/FileCopyShared.h"
#include "common/platform/RegularFile.h"
#include "common/platform/posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

using copying::Bytes;
using copying::CannotRead;
using copying::Failure;
using copying::Incomplete;
using copying::kNoLimit;
using copying::PartlyWritten;
using copying::SimulatedFreeBytes;

using posix::UniqueFd;

constexpr std::size_t kChunkBytes = 128 * 1024;
// What one copy inside the kernel asks for: no buffer is involved, so big.
constexpr std::size_t kKernelChunkBytes = 64 * 1024 * 1024;

// One ::write, cut to the space left on a simulated disk.
ssize_t WriteSome(int fd, std::string_view data) {
    const std::int64_t free = SimulatedFreeBytes().load();
    if (free == kNoLimit)
        return ::write(fd, data.data(), data.size());
    if (free == 0) {
        errno = ENOSPC;
        return -1;
    }
    const auto allowed = std::min(data.size(), static_cast<std::size_t>(free));
    const ssize_t written = ::write(fd, data.data(), allowed);
    if (written > 0)
        SimulatedFreeBytes() -= written;
    return written;
}

// Up to `count` bytes from `in` to `out` inside the kernel, cut to the space
// left on a simulated disk; as ::copy_file_range.
ssize_t CopySome(int in, int out, std::size_t count) {
    const std::int64_t free = SimulatedFreeBytes().load();
    if (free == 0) {
        errno = ENOSPC;
        return -1;
    }
    if (free != kNoLimit)
        count = std::min(count, static_cast<std::size_t>(free));
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, count, 0);
    if (copied > 0 && free != kNoLimit)
        SimulatedFreeBytes() -= copied;
    return copied;
}

// A target being written; removed again unless it was completed.
class TargetFile {
public:
    TargetFile(std::string path, mode_t mode) : path_(std::move(path)) {
        fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         S_IRUSR | S_IWUSR));
        if (!fd_) {
            openError_ = errno;
            return;
        }
        created_ = true;
        // An existing file keeps its mode when truncated: set it before any byte is written.
        if (::fchmod(fd_.get(), mode) != 0)
            openError_ = errno;
    }
    // A file just created, owner-only, through `fd`.
    TargetFile(std::string path, UniqueFd fd)
        : path_(std::move(path)), fd_(std::move(fd)), created_(true) {}
    ~TargetFile() {
        if (created_ && !kept_) {
            fd_.reset();
            ::unlink(path_.c_str());
        }
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    std::uint64_t Written() const { return written_; }
    int Handle() const { return fd_.get(); }
    // Counts bytes that reached the file by other means than Write.
    void AddWritten(std::uint64_t count) { written_ += count; }

    CopyResult OpenResult() const {
        if (openError_ == 0)
            return {};
        return Failure(openError_, "Die Datei " + path_ + " kann nicht angelegt werden");
    }

    // Writes all of `data`; 0 or the system's error number.
    int Write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t written = WriteSome(fd_.get(), data);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : ENOSPC;
            written_ += static_cast<std::uint64_t>(written);
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // Gives the file these access and modification times when it is
    // complete, as a move keeps them.
    void KeepTimesOf(const struct stat& source) { times_ = {source.st_atim, source.st_mtim}; }

    // Flushes a durable file to disk, checks that it holds `expected` bytes
    // and closes it; only then is it kept.
    CopyResult Complete(std::uint64_t expected, CopyDurability durability) {
        if (times_ && ::futimens(fd_.get(), times_->data()) != 0)
            return NotFlushed(errno);
        if (durability == CopyDurability::Durable && ::fsync(fd_.get()) != 0)
            return NotFlushed(errno);
        struct stat written {};
        if (::fstat(fd_.get(), &written) != 0)
            return NotFlushed(errno);
        const auto size = static_cast<std::uint64_t>(written.st_size);
        if (size != expected || written_ != expected)
            return {EIO, "Die Datei " + path_ + " ist " + Bytes(size) + " statt " +
                             Bytes(expected) + " groß."};
        if (::close(fd_.release()) != 0)
            return NotFlushed(errno);
        kept_ = true;
        return {};
    }

private:
    CopyResult NotFlushed(int error) const {
        return Failure(error, "Die Datei " + path_ + " kann nicht vollständig gespeichert werden");
    }

    std::string path_;
    UniqueFd fd_;
    int openError_ = 0;
    std::optional<std::array<timespec, 2>> times_;
    std::uint64_t written_ = 0;
    bool created_ = false;
    bool kept_ = false;
};

// Copies the rest of `inFd` into `out`: inside the kernel while it can (one
// call for a small file). When the kernel cannot copy between the two files,
// or fails, read and write go on from where it stopped; they also tell
// whether reading or writing failed.
CopyResult CopyContent(const std::string& source, int inFd, TargetFile& out,
                       const std::string& target, std::uint64_t expected) {
    for (;;) {
        const ssize_t copied = CopySome(inFd, out.Handle(), kKernelChunkBytes);
        if (copied < 0 && errno == EINTR)
            continue;
        // Some file systems report an early end here: read and write make sure.
        if (copied == 0 && out.Written() >= expected)
            return {};
        if (copied > 0) {
            out.AddWritten(static_cast<std::uint64_t>(copied));
            continue;
        }
        break;
    }
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    for (;;) {
        const ssize_t got = ::read(inFd, buffer.get(), kChunkBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return CannotRead(source, errno);
        if (got == 0)
            return {};
        if (const int error = out.Write({buffer.get(), static_cast<std::size_t>(got)}))
            return Incomplete(error, source, target, out.Written(), expected);
    }
}

} // namespace

CopyResult CopyFileVerified(const std::string& source, const std::string& target, CopyAccess access,
                            CopyDurability durability) {
    // Element data is plain data: no link is followed and no pipe waited on.
    const RegularFile file(source);
    if (!file.Ok())
        return {file.ErrorNumber(), file.Error()};
    const int inFd = file.Handle();
    struct stat sourceStat {};
    if (::fstat(inFd, &sourceStat) != 0)
        return CannotRead(source, errno);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && existing.st_dev == sourceStat.st_dev &&
        existing.st_ino == sourceStat.st_ino)
        return {EINVAL, "Die Datei " + source + " kann nicht auf sich selbst kopiert werden."};
    const auto expected = static_cast<std::uint64_t>(sourceStat.st_size);
    TargetFile out(target, access == CopyAccess::OwnerOnly ? (S_IRUSR | S_IWUSR)
                                                           : (sourceStat.st_mode & 07777));
    if (auto opened = out.OpenResult(); !opened.Ok())
        return opened;
    if (access == CopyAccess::AsSource)
        out.KeepTimesOf(sourceStat);
    if (auto copied = CopyContent(source, inFd, out, target, expected); !copied.Ok())
        return copied;
    return out.Complete(expected, durability);
}

CopyResult WriteFileVerified(const std::string& target, std::string_view content,
                             CopyDurability durability) {
    TargetFile out(target, S_IRUSR | S_IWUSR);
    if (auto opened = out.OpenResult(); !opened.Ok())
        return opened;
    if (const int error = out.Write(content))
        return PartlyWritten(error, target, out.Written(), content.size());
    return out.Complete(content.size(), durability);
}

UniqueCopy CopyToUniqueFile(const std::string& source, const std::string& folder,
                            const std::string& prefix, const std::string& suffix) {
    // mkstemps creates the file for the owner only; the copy goes into the
    // descriptor it returns, so the new file is opened once.
    std::string path = folder + "/" + prefix + "XXXXXX" + suffix;
    UniqueFd created(::mkstemps(path.data(), static_cast<int>(suffix.size())));
    if (!created)
        return {{}, errno, {}};
    TargetFile out(path, std::move(created));
    const RegularFile file(source);
    if (!file.Ok())
        return {{}, 0, {file.ErrorNumber(), file.Error()}};
    const std::uint64_t expected = file.Size();
    if (auto copied = CopyContent(source, file.Handle(), out, path, expected); !copied.Ok())
        return {{}, 0, std::move(copied)};
    if (auto completed = out.Complete(expected, CopyDurability::Scratch); !completed.Ok())
        return {{}, 0, std::move(completed)};
    return {std::move(path), 0, {}};
}

} // namespace qv::platform
