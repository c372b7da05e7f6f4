#pragma once
// The file calls the platform layer's file functions share on Windows.

#include "common/platform/RegularFile.h"
#include "common/platform/windows/UniqueHandle.h"

#include <string>
#include <utility>
#include <windows.h>

namespace qv::platform::windows {

// An open file; INVALID_HANDLE_VALUE, which CreateFileW returns on failure,
// counts as none.
using FileHandle = UniqueKernelHandle;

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
