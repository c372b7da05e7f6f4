/*
 * Gives the same reading and writing as the header, but reads straight from POSIX descriptors:
 * open, make sure the file is not a directory, then read in chunks until end of file. Writing goes
 * to the platform's atomic replace.
 */
#include "common/platform/AtomicFile.h"
#include "common/platform/posix/UniqueFd.h"
#include "config/FileAccess.h"
#include "config/config.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::detail {

namespace {

[[noreturn]] void FailToRead(const std::string& fileName, int error) {
    if (error == ENOENT)
        throw ConfigError("Die Datei: " + fileName + " wurde nicht gefunden!");
    throw ConfigError("Die Datei: " + fileName +
                      " konnte nicht gelesen werden: " + platform::SystemErrorText(error) + ".");
}

[[noreturn]] void FailToWrite(const std::string& fileName, int error) {
    throw ConfigError("Die Datei: " + fileName + " konnte nicht gespeichert werden: " +
                      platform::SystemErrorText(error) + ".");
}

} // namespace

std::string ReadWholeFile(const std::string& fileName) {
    // O_CLOEXEC keeps the descriptor out of programs started by exec while the file is open.
    const platform::posix::UniqueFd handle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle)
        FailToRead(fileName, errno);
    struct stat info {};
    if (::fstat(handle.get(), &info) != 0)
        FailToRead(fileName, errno);
    // Opening a directory read-only succeeds on POSIX, so this check reports EISDIR before any
    // read is tried.
    if (S_ISDIR(info.st_mode))
        FailToRead(fileName, EISDIR);
    std::string content;
    std::array<char, 65536> buffer{};
    // The size from fstat is not used. Reading until read returns 0 takes whatever the file holds,
    // 64 KiB at a time.
    for (;;) {
        const ssize_t got = ::read(handle.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is retried, not reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailToRead(fileName, errno);
        if (got == 0)
            return content;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
    // The file holds the Indexserver password: a new one is for its owner only.
    if (const int error =
            platform::ReplaceFileAtomically(fileName, content, platform::NewFileAccess::OwnerOnly))
        FailToWrite(fileName, error);
}

} // namespace qv::detail
