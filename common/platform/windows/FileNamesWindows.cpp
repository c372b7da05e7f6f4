/*
 * Windows versions of the name operations: unique files and folders under random names, renames
 * and hard links that never replace a taken name, removal of a name, and a file's identity.
 * CreateNewFile and CreateUniqueFolder use the same loop. Each name is a prefix plus six random
 * letters, retried up to 100 times while the name is taken, and the loop stops at the first other
 * error. Windows error codes are turned into errno values through ResultOf, ErrnoOf and LastErrno.
 */
#include "common/platform/FileNames.h"
#include "common/platform/RegularFile.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

#include <array>
#include <cerrno>
#include <random>

namespace qv::platform {

namespace windows {

namespace {

constexpr std::size_t kRandomLetters = 6;
// How often a new random name is tried before giving up.
constexpr int kAttempts = 100;

std::string FolderPrefix(const std::string& folder) {
    // Adds a backslash unless the folder is empty or already ends in a separator: C:\tmp gives
    // C:\tmp\, and an empty folder leaves the name relative to the current folder.
    return folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
}

} // namespace

std::string RandomLetters(std::size_t count) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded once from random_device, so that threads do not share its
    // state.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string letters(count, ' ');
    for (auto& letter : letters)
        letter = kLetters[pick(generator)];
    return letters;
}

CreatedFile CreateNewFile(const std::string& folder, const std::string& prefix,
                          const std::string& suffix) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = FolderPrefix(folder) + prefix + RandomLetters(kRandomLetters) + suffix;
        FileHandle handle(::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle)
            return {std::move(handle), std::move(path), 0};
        // Only a taken name leads to another try; any other failure ends the loop at once with its
        // errno.
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return {{}, {}, LastErrno()};
    }
    // All 100 names were taken.
    return {{}, {}, EEXIST};
}

} // namespace windows

namespace {

RenameResult ResultOf(DWORD windowsError) {
    switch (windowsError) {
    case ERROR_SUCCESS:
        return {RenameOutcome::Done, 0};
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return {RenameOutcome::TargetExists, EEXIST};
    case ERROR_NOT_SAME_DEVICE:
        return {RenameOutcome::CrossDevice, EXDEV};
    default:
        return {RenameOutcome::Failed, windows::ErrnoOf(windowsError)};
    }
}

} // namespace

// Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name, and
// without MOVEFILE_COPY_ALLOWED it never copies to another volume.
RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been written to disk.
    if (::MoveFileExW(windows::WidePath(from).c_str(), windows::WidePath(to).c_str(),
                      MOVEFILE_WRITE_THROUGH))
        return ResultOf(ERROR_SUCCESS);
    return ResultOf(::GetLastError());
}

int LinkNoReplace(const std::string& from, const std::string& to) {
    // CreateHardLinkW takes the new name first, so to and from are swapped here. A taken name
    // makes it fail rather than replace.
    return ::CreateHardLinkW(windows::WidePath(to).c_str(), windows::WidePath(from).c_str(),
                             nullptr)
               ? 0
               : windows::LastErrno();
}

// A read-only file loses its name too, as on POSIX systems where only the
// folder's rights count; a link to a folder is removed as a folder entry.
int RemoveName(const std::string& path) {
    const std::wstring wide = windows::WidePath(path);
    if (::DeleteFileW(wide.c_str()))
        return 0;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // Only an access refusal on an entry that still exists gets a second try; any other first
    // error is returned as its errno.
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
        // A folder reparse point, such as a junction, is removed with RemoveDirectoryW, which
        // removes the link itself and not the folder it leads to.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ::RemoveDirectoryW(wide.c_str()) ? 0 : windows::LastErrno();
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return EISDIR;
        // The read-only flag is cleared and the delete tried again. If that fails too, the old
        // attributes are put back and the second failure is returned.
        if ((attributes & FILE_ATTRIBUTE_READONLY) &&
            ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            if (::DeleteFileW(wide.c_str()))
                return 0;
            const int failure = windows::LastErrno();
            ::SetFileAttributesW(wide.c_str(), attributes);
            return failure;
        }
    }
    return windows::ErrnoOf(error);
}

// NTFS journals its names: a rename is durable without a flush of the folder.
void SyncFolder(const std::string&) {}

NewFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix) {
    auto created = windows::CreateNewFile(folder, prefix, suffix);
    // Only the path and the error are passed on; the handle is dropped here.
    return {std::move(created.path), created.error};
}

NewFile CreateUniqueFolder(const std::string& folder, const std::string& prefix) {
    for (int attempt = 0; attempt < windows::kAttempts; ++attempt) {
        std::string path = windows::FolderPrefix(folder) + prefix +
                           windows::RandomLetters(windows::kRandomLetters);
        if (::CreateDirectoryW(windows::WidePath(path).c_str(), nullptr))
            return {std::move(path), 0};
        // Works as CreateNewFile does, but a taken folder name reports ERROR_ALREADY_EXISTS.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {{}, windows::LastErrno()};
    }
    return {{}, EEXIST};
}

std::string FileIdentity(const std::string& path) {
    return StateOfEntry(path).Identity();
}

} // namespace qv::platform
