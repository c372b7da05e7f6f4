#include "common/platform/AppendFile.h"

#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

// open, write, close: no seek and no buffer in between. With O_APPEND every
// write lands at the end, even while another process appends too.
AppendResult AppendToFile(const std::string& fileName, std::string_view text) {
    const posix::UniqueFd file(
        ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file)
        return errno == ENOENT || errno == ENOTDIR ? AppendResult::FolderMissing
                                                   : AppendResult::Failed;
    while (!text.empty()) {
        const ssize_t written = ::write(file.get(), text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return AppendResult::Failed;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return AppendResult::Written;
}

} // namespace qv::platform
