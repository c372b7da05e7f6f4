#include "common/platform/AtomicFile.h"

#include <cerrno>

namespace qv::platform {

std::string SystemErrorText(int error) {
    return "Fehler " + std::to_string(error);
}

bool IsAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

int ReplaceFileAtomically(const std::string&, std::string_view, NewFileAccess) {
    return ENOSYS;
}

int ReadWholeFile(const std::string&, std::string&) {
    return ENOSYS;
}

} // namespace qv::platform
