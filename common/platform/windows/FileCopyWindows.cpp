// The system calls of the verified copies on Windows: CreateFileW, WriteFile,
// SetFileTime, FlushFileBuffers, GetFileSizeEx, CloseHandle and DeleteFileW.
// Windows has no copy inside the kernel between two open files.

#include "common/platform/FileCopyShared.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <io.h>
#include <memory>
#include <optional>
#include <utility>

namespace qv::platform::copying {

namespace {

using windows::FileHandle;

// The most one WriteFile is asked to write, and one read of the source.
constexpr std::size_t kMostPerWrite = 1024 * 1024;

HANDLE HandleOf(const RegularFile& file) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(file.Handle()));
}

class WindowsTarget final : public SystemTarget {
public:
    WindowsTarget(std::string path, FileHandle handle)
        : path_(std::move(path)), handle_(std::move(handle)) {}

    // Gives the file the access and write times of `source` when it is
    // complete, as a move keeps them.
    void KeepTimesOf(HANDLE source) {
        FILETIME accessed{};
        FILETIME written{};
        if (::GetFileTime(source, nullptr, &accessed, &written))
            times_ = {accessed, written};
    }

    std::int64_t WriteSome(std::string_view data, int& error) override {
        DWORD written = 0;
        const auto count = static_cast<DWORD>(std::min(data.size(), kMostPerWrite));
        if (!::WriteFile(handle_.Get(), data.data(), count, &written, nullptr)) {
            error = windows::LastErrno();
            return -1;
        }
        return written;
    }
    std::int64_t CopySome(const RegularFile&, std::uint64_t, int& error) override {
        error = ENOTSUP;
        return -1;
    }
    int SetKeptTimes() override {
        if (times_ && !::SetFileTime(handle_.Get(), nullptr, &times_->first, &times_->second))
            return windows::LastErrno();
        return 0;
    }
    int Flush() override { return ::FlushFileBuffers(handle_.Get()) ? 0 : windows::LastErrno(); }
    int Size(std::uint64_t& size) override {
        LARGE_INTEGER written{};
        if (!::GetFileSizeEx(handle_.Get(), &written))
            return windows::LastErrno();
        size = static_cast<std::uint64_t>(written.QuadPart);
        return 0;
    }
    int Close() override { return ::CloseHandle(handle_.Release()) ? 0 : windows::LastErrno(); }
    void Remove() override {
        handle_.Reset();
        ::DeleteFileW(windows::WidePath(path_).c_str());
    }

private:
    std::string path_;
    FileHandle handle_;
    std::optional<std::pair<FILETIME, FILETIME>> times_;
};

} // namespace

const std::size_t kReadChunkBytes = kMostPerWrite;

// Rights of the copy come from its folder, as is usual on Windows.
OpenedTarget OpenTarget(const std::string& path, const RegularFile* takeOver) {
    // A link there is refused, as O_NOFOLLOW does.
    if (KindOfEntry(path) == EntryKind::SymbolicLink)
        return {nullptr, path, ELOOP};
    FileHandle handle(::CreateFileW(windows::WidePath(path).c_str(),
                                    GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle)
        return {nullptr, path, windows::LastErrno()};
    auto target = std::make_unique<WindowsTarget>(path, std::move(handle));
    if (takeOver)
        target->KeepTimesOf(HandleOf(*takeOver));
    return {std::move(target), path, 0};
}

OpenedTarget CreateUniqueTarget(const std::string& folder, const std::string& prefix,
                                const std::string& suffix) {
    auto created = windows::CreateNewFile(folder, prefix, suffix);
    if (created.error != 0)
        return {nullptr, std::move(created.path), created.error};
    auto target = std::make_unique<WindowsTarget>(created.path, std::move(created.handle));
    return {std::move(target), std::move(created.path), 0};
}

int StateOfOpenFile(const RegularFile& file, FileState& state) {
    state = windows::StateOfHandle(HandleOf(file));
    return state.kind == EntryKind::Missing ? windows::LastErrno() : 0;
}

} // namespace qv::platform::copying
