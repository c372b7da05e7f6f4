#include "common/platform/PlatformFactory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qv::platform {

namespace {

DateTime ToTimePoint(std::int64_t seconds, std::int64_t nanoseconds) {
    return DateTime{std::chrono::duration_cast<DateTime::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds))};
}

// When statx itself is unavailable (old kernel, a sandbox that forbids it),
// stat still tells whether the file exists and when its status last changed.
std::optional<DateTime> StatusChangeTime(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return std::nullopt;
    return ToTimePoint(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
}

// Birth time where the file system records it (ext4, btrfs, xfs, tmpfs on
// recent kernels); otherwise the last status change, the closest stand-in.
class StatxFileTimes final : public FileTimes {
public:
    std::optional<DateTime> CreationTime(const std::string& fileName) override {
        struct statx info {};
        if (::statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME | STATX_CTIME, &info) != 0) {
            if (errno == ENOSYS || errno == EPERM)
                return StatusChangeTime(fileName);
            return std::nullopt;
        }
        if (info.stx_mask & STATX_BTIME)
            return ToTimePoint(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
        return ToTimePoint(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
    }
};

} // namespace

std::unique_ptr<FileTimes> MakeFileTimes() {
    return std::make_unique<StatxFileTimes>();
}

} // namespace qv::platform
