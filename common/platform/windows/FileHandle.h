#pragma once
// Owns a Windows file handle and closes it; the file calls the platform
// layer's file functions share.

#include "common/platform/RegularFile.h"

#include <string>
#include <utility>
#include <windows.h>

namespace qv::platform::windows {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Gives up ownership without closing.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Others may read, write, rename and delete a file while it is open here, as
// on POSIX systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry at `path` itself, never what a reparse point (link,
// junction) leads to; folders too. Only the entry's attributes can be read.
FileHandle OpenEntry(const std::string& path);

// The state of an open file; kind Missing when it cannot be read.
FileState StateOfHandle(HANDLE handle);

// `count` random letters and digits for a new file name.
std::string RandomLetters(std::size_t count);

// Creates `folder`\`prefix`<random>`suffix` that did not exist, opened for
// writing; tries new random names while the name is taken.
struct CreatedFile {
    FileHandle handle;
    std::string path;
    int error = 0;
};
CreatedFile CreateNewFile(const std::string& folder, const std::string& prefix,
                          const std::string& suffix);

// Writes all of `data`; 0 or the errno value of the failure.
int WriteAll(HANDLE handle, std::string_view data);

} // namespace qv::platform::windows
