#include "common/platform/PlatformFactory.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qv::platform {

namespace {

DateTime toTimePoint(const statx_timestamp& ts) {
    return DateTime{std::chrono::duration_cast<DateTime::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec))};
}

// Birth time where the file system records it (ext4, btrfs, xfs, tmpfs on
// recent kernels); otherwise the last status change, the closest stand-in.
class StatxFileTimes final : public FileTimes {
public:
    std::optional<DateTime> creationTime(const std::string& fileName) override {
        struct statx info {};
        if (statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME | STATX_CTIME, &info) != 0)
            return std::nullopt;
        if (info.stx_mask & STATX_BTIME)
            return toTimePoint(info.stx_btime);
        return toTimePoint(info.stx_ctime);
    }
};

} // namespace

std::unique_ptr<FileTimes> makeFileTimes() { return std::make_unique<StatxFileTimes>(); }

} // namespace qv::platform
