/*
 * Mounts a size-limited tmpfs, open to its owner only, on a folder for the object's lifetime; the
 * destructor unmounts only when the mount succeeded.
 */
#include "tests/support/TmpfsMount.h"

#include "common/platform/Process.h"

#include <string>
#include <system_error>

namespace qv::test {

TmpfsMount::TmpfsMount(std::filesystem::path folder, std::uint64_t bytes)
    : folder_(std::move(folder)) {
    std::error_code ec;
    // Errors are ignored here: a folder that cannot be made shows up as a failed mount and
    // Mounted() false.
    std::filesystem::create_directories(folder_, ec);
    mounted_ = platform::RunCommand({"mount", "-t", "tmpfs", "-o",
                                     "size=" + std::to_string(bytes) + ",mode=0700", "tmpfs",
                                     folder_.string()}) == 0;
}

TmpfsMount::~TmpfsMount() {
    if (!mounted_)
        return;
    // A file still open somewhere keeps the file system busy: detach it then.
    if (platform::RunCommand({"umount", folder_.string()}) != 0)
        platform::RunCommand({"umount", "-l", folder_.string()});
}

} // namespace qv::test
