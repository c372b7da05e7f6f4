/*
 * Converts between the program's UTF-8 and the UTF-16 of Windows calls, and turns Windows error
 * codes into errno values. Wide and Narrow each call the system converter twice: first to learn
 * the length, then to fill a buffer of exactly that size. WidePath adds separator turning on top
 * of Wide. ErrnoOf scans a fixed table, and LastErrno applies it to the thread's last error, so it
 * must run before any other Windows call overwrites that error.
 */
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <windows.h>

namespace qv::platform::windows {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // The real input size is passed instead of -1, so no terminating null is counted and the
    // result holds only the converted characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), length);
    return result;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

std::wstring WidePath(std::string_view utf8) {
    std::wstring path = Wide(utf8);
    // Example: "C:/data/x.xml" becomes L"C:\data\x.xml"; backslashes already present stay as they
    // are.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

namespace {

struct ErrorMapping {
    DWORD windowsError;
    int error;
};

// Several Windows codes share one errno value (both not-found codes give ENOENT), so the mapping
// cannot be reversed; a lookup returns the first entry whose code matches.
constexpr std::array kErrorMappings{
    ErrorMapping{ERROR_FILE_NOT_FOUND, ENOENT},
    ErrorMapping{ERROR_PATH_NOT_FOUND, ENOENT},
    ErrorMapping{ERROR_INVALID_DRIVE, ENOENT},
    ErrorMapping{ERROR_BAD_NETPATH, ENOENT},
    ErrorMapping{ERROR_BAD_NET_NAME, ENOENT},
    ErrorMapping{ERROR_ACCESS_DENIED, EACCES},
    ErrorMapping{ERROR_SHARING_VIOLATION, EACCES},
    ErrorMapping{ERROR_LOCK_VIOLATION, EACCES},
    ErrorMapping{ERROR_PRIVILEGE_NOT_HELD, EPERM},
    ErrorMapping{ERROR_WRITE_PROTECT, EROFS},
    ErrorMapping{ERROR_FILE_EXISTS, EEXIST},
    ErrorMapping{ERROR_ALREADY_EXISTS, EEXIST},
    ErrorMapping{ERROR_DIRECTORY, ENOTDIR},
    ErrorMapping{ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    ErrorMapping{ERROR_DISK_FULL, ENOSPC},
    ErrorMapping{ERROR_HANDLE_DISK_FULL, ENOSPC},
    ErrorMapping{ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    ErrorMapping{ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    ErrorMapping{ERROR_INVALID_NAME, EINVAL},
    ErrorMapping{ERROR_INVALID_PARAMETER, EINVAL},
    ErrorMapping{ERROR_NOT_SAME_DEVICE, EXDEV},
    ErrorMapping{ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    ErrorMapping{ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    ErrorMapping{ERROR_OUTOFMEMORY, ENOMEM},
    ErrorMapping{ERROR_NOT_SUPPORTED, ENOSYS},
    ErrorMapping{ERROR_CALL_NOT_IMPLEMENTED, ENOSYS},
    ErrorMapping{ERROR_BROKEN_PIPE, EPIPE},
    ErrorMapping{ERROR_TIMEOUT, ETIMEDOUT},
    ErrorMapping{WAIT_TIMEOUT, ETIMEDOUT},
};

} // namespace

int ErrnoOf(unsigned long windowsError) {
    for (const auto& mapping : kErrorMappings) {
        if (mapping.windowsError == windowsError)
            return mapping.error;
    }
    // Example: ERROR_SHARING_VIOLATION matches an entry and gives EACCES, while any code absent
    // from the table falls through to EIO.
    return EIO;
}

int LastErrno() {
    return ErrnoOf(GetLastError());
}

} // namespace qv::platform::windows
