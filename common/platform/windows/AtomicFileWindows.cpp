#include "common/platform/AtomicFile.h"
#include "common/platform/RegularFile.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

#include <array>
#include <cerrno>

namespace qv::platform {

namespace {

using windows::FileHandle;
using windows::WidePath;

std::string FolderOf(const std::string& file) {
    const auto cut = file.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

std::string NameOf(const std::string& file) {
    const auto cut = file.find_last_of("\\/");
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

// The file a link points to, so that replacing keeps the link.
std::string FollowLinks(const std::string& fileName) {
    if (KindOfEntry(fileName) != EntryKind::SymbolicLink)
        return fileName;
    const FileHandle target(::CreateFileW(WidePath(fileName).c_str(), FILE_READ_ATTRIBUTES,
                                          windows::kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target)
        return fileName;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            target.Get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return fileName;
        if (length < path.size()) {
            path.resize(length);
            return windows::Narrow(path);
        }
        path.resize(length);
    }
}

// Whether an existing file may be replaced: a folder never, and a file only
// when it could be opened for writing and removing (not read-only, not held
// open by a program that forbids it), so that the replacement cannot fail
// half-way for these reasons.
int CheckReplaceable(const std::string& target, bool& exists) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(target).c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : windows::ErrnoOf(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EISDIR;
    const FileHandle probe(::CreateFileW(WidePath(target).c_str(), GENERIC_WRITE | DELETE,
                                         windows::kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    return probe ? 0 : windows::LastErrno();
}

// A temporary file beside the target; removed again unless it took the
// target's place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        auto created = windows::CreateNewFile(FolderOf(target), "." + NameOf(target) + ".tmp-", "");
        handle_ = std::move(created.handle);
        path_ = std::move(created.path);
        error_ = created.error;
    }
    ~TemporaryFile() {
        handle_.Reset();
        if (!moved_ && error_ == 0)
            ::DeleteFileW(WidePath(path_).c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int CreationError() const { return error_; }
    HANDLE Handle() const { return handle_.Get(); }
    // Writes, flushes to disk and closes.
    int Store(std::string_view content) {
        if (const int error = windows::WriteAll(handle_.Get(), content))
            return error;
        if (!::FlushFileBuffers(handle_.Get()))
            return windows::LastErrno();
        if (!::CloseHandle(handle_.Release()))
            return windows::LastErrno();
        return 0;
    }
    // ReplaceFileW keeps the target's attributes, rights and creation time;
    // a new name is a plain move.
    int MoveTo(const std::string& target, bool exists) {
        const std::wstring wideTarget = WidePath(target);
        const std::wstring widePath = WidePath(path_);
        const bool moved = exists
                               ? ::ReplaceFileW(wideTarget.c_str(), widePath.c_str(), nullptr,
                                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : ::MoveFileExW(widePath.c_str(), wideTarget.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved)
            return windows::LastErrno();
        moved_ = true;
        return 0;
    }

private:
    FileHandle handle_;
    std::string path_;
    int error_ = 0;
    bool moved_ = false;
};

} // namespace

// Rights of a new file come from its folder, as is usual on Windows: the
// program's own folders are the owner's only.
int ReplaceFileAtomically(const std::string& fileName, std::string_view content, NewFileAccess) {
    const std::string target = FollowLinks(fileName);
    bool exists = false;
    if (const int error = CheckReplaceable(target, exists))
        return error;
    TemporaryFile temporary(target);
    if (const int error = temporary.CreationError())
        return error;
    if (const int error = temporary.Store(content))
        return error;
    return temporary.MoveTo(target, exists);
}

int ReadWholeFile(const std::string& fileName, std::string& content, std::size_t maxBytes) {
    content.clear();
    // Backup semantics open a folder too, so that it can be told apart.
    const FileHandle file(::CreateFileW(WidePath(fileName).c_str(), GENERIC_READ,
                                        windows::kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return windows::LastErrno();
    if (windows::StateOfHandle(file.Get()).kind == EntryKind::Directory)
        return EISDIR;
    std::array<char, 65536> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr))
            return windows::LastErrno();
        if (got == 0)
            return 0;
        if (got > maxBytes - content.size()) {
            content.clear();
            return EFBIG;
        }
        content.append(buffer.data(), got);
    }
}

} // namespace qv::platform
