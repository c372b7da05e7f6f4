/*
 * Creates special files (a FIFO and a bound Unix socket) and reads or sets a file's inode number
 * and numeric owner through stat and chown. A failed creation throws std::system_error carrying
 * the errno value and the path. The readers return nullopt when stat fails, and stat follows
 * symbolic links.
 */
#include "tests/support/platform/SpecialFiles.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace qv::test {
namespace {

[[noreturn]] void Fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

} // namespace

void MakeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0)
        Fail(errno, path);
}

void MakeSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL: sun_path is zeroed, and strncpy copies at
    // most one byte less than its size.
    if (path.string().size() >= sizeof(address.sun_path))
        Fail(ENAMETOOLONG, path);
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail(errno, path);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // errno is saved before close, which may overwrite it. The socket file stays in place after
    // the descriptor is closed.
    const int error = errno;
    ::close(fd);
    if (bound != 0)
        Fail(error, path);
}

std::optional<std::uint64_t> FileId(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_ino);
}

std::optional<FileOwner> OwnerOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileOwner{info.st_uid, info.st_gid};
}

void SetOwner(const std::filesystem::path& path, FileOwner owner) {
    if (::chown(path.c_str(), owner.user, owner.group) != 0)
        throw std::system_error(errno, std::generic_category(), "chown " + path.string());
}

} // namespace qv::test
