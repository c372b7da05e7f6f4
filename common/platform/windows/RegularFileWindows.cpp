#include "common/platform/RegularFile.h"

#include <cerrno>

namespace qv::platform {

EntryKind KindOfEntry(const std::string&) {
    return EntryKind::Missing;
}

FileState StateOfEntry(const std::string&) {
    return {};
}

std::string_view EntryKindText(EntryKind) {
    return "ein Eintrag";
}

RegularFile::RegularFile(const std::string& path) : path_(path) {
    error_ = "nicht verfügbar: " + path;
    errorNumber_ = ENOSYS;
}

RegularFile::~RegularFile() = default;

int RegularFile::Release() {
    return -1;
}

std::int64_t RegularFile::ReadSome(char*, std::size_t) {
    return -1;
}

bool RegularFile::ReadAll(std::string&) {
    return false;
}

} // namespace qv::platform
