#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "common/platform/FileCopyShared.h"
#include "common/platform/RegularFile.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <io.h>
#include <limits>
#include <memory>
#include <optional>

namespace qv::platform {

namespace {

using copying::Bytes;
using copying::CannotRead;
using copying::Failure;
using copying::Incomplete;
using copying::kNoLimit;
using copying::PartlyWritten;
using copying::SimulatedFreeBytes;

using windows::FileHandle;

constexpr std::size_t kChunkBytes = 1024 * 1024;

// One WriteFile, cut to the space left on a simulated disk; the number of
// bytes written or -1 with `error` set.
std::int64_t WriteSome(HANDLE handle, std::string_view data, int& error) {
    const std::int64_t free = SimulatedFreeBytes().load();
    if (free == 0) {
        error = ENOSPC;
        return -1;
    }
    std::size_t allowed = std::min<std::size_t>(data.size(), kChunkBytes);
    if (free != kNoLimit)
        allowed = std::min(allowed, static_cast<std::size_t>(free));
    DWORD written = 0;
    if (!::WriteFile(handle, data.data(), static_cast<DWORD>(allowed), &written, nullptr)) {
        error = windows::LastErrno();
        return -1;
    }
    if (free != kNoLimit)
        SimulatedFreeBytes() -= written;
    return written;
}

std::uint64_t SizeOf(HANDLE handle) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// A target being written; removed again unless it was completed.
class TargetFile {
public:
    // Opens `path` anew; a link there is refused, as O_NOFOLLOW does.
    explicit TargetFile(std::string path) : path_(std::move(path)) {
        if (KindOfEntry(path_) == EntryKind::SymbolicLink) {
            openError_ = ELOOP;
            return;
        }
        handle_ = FileHandle(
            ::CreateFileW(windows::WidePath(path_).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle_) {
            openError_ = windows::LastErrno();
            return;
        }
        created_ = true;
    }
    // A file just created through `handle`.
    TargetFile(std::string path, FileHandle handle)
        : path_(std::move(path)), handle_(std::move(handle)), created_(true) {}
    ~TargetFile() {
        if (created_ && !kept_) {
            handle_.Reset();
            ::DeleteFileW(windows::WidePath(path_).c_str());
        }
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    std::uint64_t Written() const { return written_; }

    CopyResult OpenResult() const {
        if (openError_ == 0)
            return {};
        return Failure(openError_, "Die Datei " + path_ + " kann nicht angelegt werden");
    }

    // Writes all of `data`; 0 or the errno value of the failure.
    int Write(std::string_view data) {
        while (!data.empty()) {
            int error = 0;
            const std::int64_t written = WriteSome(handle_.Get(), data, error);
            if (written <= 0)
                return written < 0 ? error : ENOSPC;
            written_ += static_cast<std::uint64_t>(written);
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // Gives the file these access and write times when it is complete, as a
    // move keeps them.
    void KeepTimesOf(HANDLE source) {
        FILETIME accessed{};
        FILETIME written{};
        if (::GetFileTime(source, nullptr, &accessed, &written))
            times_ = {accessed, written};
    }

    // Flushes a durable file to disk, checks that it holds `expected` bytes
    // and closes it; only then is it kept.
    CopyResult Complete(std::uint64_t expected, CopyDurability durability) {
        if (times_ && !::SetFileTime(handle_.Get(), nullptr, &times_->first, &times_->second))
            return NotFlushed(windows::LastErrno());
        if (durability == CopyDurability::Durable && !::FlushFileBuffers(handle_.Get()))
            return NotFlushed(windows::LastErrno());
        const std::uint64_t size = SizeOf(handle_.Get());
        if (size != expected || written_ != expected)
            return {EIO, "Die Datei " + path_ + " ist " + Bytes(size) + " statt " +
                             Bytes(expected) + " groß."};
        if (!::CloseHandle(handle_.Release()))
            return NotFlushed(windows::LastErrno());
        kept_ = true;
        return {};
    }

private:
    CopyResult NotFlushed(int error) const {
        return Failure(error, "Die Datei " + path_ + " kann nicht vollständig gespeichert werden");
    }

    std::string path_;
    FileHandle handle_;
    int openError_ = 0;
    std::optional<std::pair<FILETIME, FILETIME>> times_;
    std::uint64_t written_ = 0;
    bool created_ = false;
    bool kept_ = false;
};

HANDLE HandleOf(const RegularFile& file) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(file.Handle()));
}

// Copies the rest of `in` into `out` with read and write, which also tell
// whether reading or writing failed.
CopyResult CopyContent(const std::string& source, HANDLE in, TargetFile& out,
                       const std::string& target, std::uint64_t expected) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer.get(), static_cast<DWORD>(kChunkBytes), &got, nullptr))
            return CannotRead(source, windows::LastErrno());
        if (got == 0)
            return {};
        if (const int error = out.Write({buffer.get(), got}))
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
    const HANDLE in = HandleOf(file);
    const FileState sourceState = windows::StateOfHandle(in);
    if (sourceState.kind == EntryKind::Missing)
        return CannotRead(source, windows::LastErrno());
    if (StateOfEntry(target).Identity() == sourceState.Identity())
        return {EINVAL, "Die Datei " + source + " kann nicht auf sich selbst kopiert werden."};
    // Rights of the copy come from its folder, as is usual on Windows.
    TargetFile out(target);
    if (auto opened = out.OpenResult(); !opened.Ok())
        return opened;
    if (access == CopyAccess::AsSource)
        out.KeepTimesOf(in);
    if (auto copied = CopyContent(source, in, out, target, sourceState.size); !copied.Ok())
        return copied;
    return out.Complete(sourceState.size, durability);
}

CopyResult WriteFileVerified(const std::string& target, std::string_view content,
                             CopyDurability durability) {
    TargetFile out(target);
    if (auto opened = out.OpenResult(); !opened.Ok())
        return opened;
    if (const int error = out.Write(content))
        return PartlyWritten(error, target, out.Written(), content.size());
    return out.Complete(content.size(), durability);
}

UniqueCopy CopyToUniqueFile(const std::string& source, const std::string& folder,
                            const std::string& prefix, const std::string& suffix) {
    // The copy goes into the handle that created the file, so it is opened once.
    auto created = windows::CreateNewFile(folder, prefix, suffix);
    if (created.error != 0)
        return {{}, created.error, {}};
    TargetFile out(created.path, std::move(created.handle));
    const RegularFile file(source);
    if (!file.Ok())
        return {{}, 0, {file.ErrorNumber(), file.Error()}};
    const std::uint64_t expected = file.Size();
    if (auto copied = CopyContent(source, HandleOf(file), out, created.path, expected);
        !copied.Ok())
        return {{}, 0, std::move(copied)};
    if (auto completed = out.Complete(expected, CopyDurability::Scratch); !completed.Ok())
        return {{}, 0, std::move(completed)};
    return {std::move(created.path), 0, {}};
}

} // namespace qv::platform
