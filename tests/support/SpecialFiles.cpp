/*
 * Creates FIFO and Unix socket entries with POSIX calls. Failures are reported with gtest ASSERT
 * macros, which return only from the helper, so a caller that must stop checks HasFatalFailure.
 */
#include "tests/support/SpecialFiles.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv::test {

void MakeFifo(const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
}

void MakeSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit into sun_path with its terminating NUL; a longer one fails here before any
    // copy.
    ASSERT_LT(path.string().size(), sizeof(address.sun_path)) << path;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(bound, 0) << path << ": " << std::strerror(error);
}

} // namespace qv::test
