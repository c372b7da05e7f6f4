/*
 * Name operations on POSIX: renaming without replacing, linking, unlinking and syncing a folder.
 * It also makes unique files and folders from a pattern whose X's the C library fills in.
 */
#include "common/platform/FileNames.h"

#include "common/platform/RegularFile.h"
#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// Maps an errno to the outcome callers branch on, with 0 meaning done.
RenameResult ResultOf(int error) {
    switch (error) {
    case 0:
        return {RenameOutcome::Done, 0};
    case EEXIST:
        return {RenameOutcome::TargetExists, error};
    case EXDEV:
        return {RenameOutcome::CrossDevice, error};
    default:
        return {RenameOutcome::Failed, error};
    }
}

} // namespace

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ResultOf(0);
    // EINVAL or ENOSYS mean the file system or kernel lacks RENAME_NOREPLACE. Any other error is
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return ResultOf(errno);
    // A second name cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return ResultOf(errno);
    ::unlink(from.c_str());
    return ResultOf(0);
}

int LinkNoReplace(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveName(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

void SyncFolder(const std::string& folder) {
    const posix::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

NewFile CreateUniqueFolder(const std::string& folder, const std::string& prefix) {
    // mkdtemp creates the folder for the owner only.
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen name into pattern, and that is what is returned.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {{}, errno};
    return {pattern, 0};
}

NewFile CreateUniqueFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix) {
    // mkstemps creates the file for the owner only.
    std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
    // The descriptor closes on return. The empty file remains, and its name with the X's filled in
    // is returned.
    const posix::UniqueFd fd(::mkstemps(pattern.data(), static_cast<int>(suffix.size())));
    if (!fd)
        return {{}, errno};
    return {pattern, 0};
}

// Built from lstat, so a link yields the link's own identity, not its target's.
std::string FileIdentity(const std::string& path) {
    return StateOfEntry(path).Identity();
}

} // namespace qv::platform
