#include "common/platform/AppendFile.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

namespace qv::platform {

// Opened for appending only, so every write lands at the end even while
// another process appends too; shared for reading, writing and deleting so
// that others can rotate the file meanwhile.
AppendResult AppendToFile(const std::string& fileName, std::string_view text) {
    const windows::FileHandle file(::CreateFileW(windows::WidePath(fileName).c_str(),
                                                 FILE_APPEND_DATA, windows::kShareAll, nullptr,
                                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
                   ? AppendResult::FolderMissing
                   : AppendResult::Failed;
    }
    return windows::WriteAll(file.Get(), text) == 0 ? AppendResult::Written : AppendResult::Failed;
}

} // namespace qv::platform
