#include "common/platform/FileNames.h"

#include <cerrno>

namespace qv::platform {

RenameResult RenameNoReplace(const std::string&, const std::string&) {
    return {RenameOutcome::Failed, ENOSYS};
}

int LinkNoReplace(const std::string&, const std::string&) {
    return ENOSYS;
}

int RemoveName(const std::string&) {
    return ENOSYS;
}

void SyncFolder(const std::string&) {}

NewFile CreateUniqueFile(const std::string&, const std::string&, const std::string&) {
    return {{}, ENOSYS};
}

NewFile CreateUniqueFolder(const std::string&, const std::string&) {
    return {{}, ENOSYS};
}

std::string FileIdentity(const std::string&) {
    return {};
}

} // namespace qv::platform
