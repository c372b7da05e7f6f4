/*
 * Gives the Windows side of the special-file helpers. FIFOs, Unix sockets and numeric owners
 * cannot be made or set, so those calls throw std::system_error with ENOSYS. The file id and the
 * owner are both read through InformationOf, and both return nullopt when the file cannot be
 * opened or its information cannot be read.
 */
#include "common/platform/windows/WideText.h"
#include "tests/support/platform/SpecialFiles.h"

#include <cerrno>
#include <system_error>
#include <windows.h>

namespace qv::test {
namespace {

[[noreturn]] void NotOnWindows(const char* what, const std::filesystem::path& path) {
    throw std::system_error(ENOSYS, std::generic_category(),
                            std::string(what) + " gibt es unter Windows nicht: " +
                                platform::windows::Narrow(path.wstring()));
}

// The file's information as stat gives it: a link is followed.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets directories open as well, and the share flags let the open
    // succeed while other handles hold the file.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    return read ? std::optional(info) : std::nullopt;
}

} // namespace

void MakeFifo(const std::filesystem::path& path) {
    NotOnWindows("Benannte Pipes im Dateisystem", path);
}

void MakeSocket(const std::filesystem::path& path) {
    NotOnWindows("Unix-Sockets im Dateisystem", path);
}

// The file index, which NTFS keeps across renames like an inode.
std::optional<std::uint64_t> FileId(const std::filesystem::path& path) {
    const auto info = InformationOf(path);
    if (!info)
        return std::nullopt;
    // The high half goes above the low half: high 1 and low 2 give 0x100000002.
    return (static_cast<std::uint64_t>(info->nFileIndexHigh) << 32) | info->nFileIndexLow;
}

// Windows owners are SIDs, not numbers: an existing file has the owner 0:0.
std::optional<FileOwner> OwnerOf(const std::filesystem::path& path) {
    if (!InformationOf(path))
        return std::nullopt;
    return FileOwner{};
}

void SetOwner(const std::filesystem::path& path, FileOwner) {
    NotOnWindows("Numerische Dateibesitzer", path);
}

} // namespace qv::test
