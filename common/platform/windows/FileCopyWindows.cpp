#include "common/platform/FileCopy.h"

#include <cerrno>

namespace qv::platform {

CopyResult CopyFileVerified(const std::string&, const std::string&, CopyAccess, CopyDurability) {
    return {ENOSYS, "nicht verfügbar"};
}

CopyResult WriteFileVerified(const std::string&, std::string_view, CopyDurability) {
    return {ENOSYS, "nicht verfügbar"};
}

UniqueCopy CopyToUniqueFile(const std::string&, const std::string&, const std::string&,
                            const std::string&) {
    return {{}, ENOSYS, {}};
}

SimulatedDiskFull::SimulatedDiskFull(std::uint64_t) {}
SimulatedDiskFull::~SimulatedDiskFull() = default;

} // namespace qv::platform
