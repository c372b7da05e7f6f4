#pragma once
// Appending to a text file that others may rotate or delete at any time: the
// file is opened for each append and closed again, never kept open.

#include <string>
#include <string_view>

namespace qv::platform {

enum class AppendResult {
    Written,
    // The folder of the file is missing (or is not a folder); nothing was created.
    FolderMissing,
    // Anything else: the file cannot be opened for writing or the write failed.
    Failed,
};

// Appends `text` at the end of `fileName`, creating the file when it is
// missing (with the usual rights of a new file). Existing content is never
// touched; a symbolic link is followed.
AppendResult AppendToFile(const std::string& fileName, std::string_view text);

} // namespace qv::platform
