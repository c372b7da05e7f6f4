#include "common/platform/State.h"

#include <cerrno>

namespace qv::platform {

std::string StateFolder() {
    return "C:\\ProgramData\\qv_Inbridge";
}

int PrepareStateFolder() {
    return ENOSYS;
}

std::optional<std::string> ForeignStateFolderOwner() {
    return std::nullopt;
}

int CreatePrivateFile(const std::string&) {
    return ENOSYS;
}

InstanceLockAttempt TryLockInstance() {
    return {nullptr, ENOSYS, {}};
}

InstanceLockAttempt TryLockFile(const std::string&) {
    return {nullptr, ENOSYS, {}};
}

std::string UserRuntimeFolder() {
    return {};
}

} // namespace qv::platform
