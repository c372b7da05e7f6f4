#pragma once
// Special directory entries for tests: named pipes and sockets, which the
// standard library cannot create, and the identity and owner of a file.

#include "tests/support/platform/System.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qv::test {

// Creates a named pipe (FIFO) at `path`. Throws std::system_error when it cannot.
void MakeFifo(const std::filesystem::path& path);
// Creates a Unix socket at `path` (bound, then closed: the entry stays).
// Throws std::system_error when it cannot.
void MakeSocket(const std::filesystem::path& path);

// A number that tells the file at `path` from every other file of its file
// system (the inode); a file replaced by a new one gets a new number. Nullopt
// when there is no such file.
std::optional<std::uint64_t> FileId(const std::filesystem::path& path);

// The numeric user and group owning a file.
struct FileOwner {
    std::uint32_t user = 0;
    std::uint32_t group = 0;
    bool operator==(const FileOwner&) const = default;
};

// The owner of the file at `path`; nullopt when there is no such file.
std::optional<FileOwner> OwnerOf(const std::filesystem::path& path);
// Hands the file at `path` to `owner` (root only). Throws std::system_error
// when it cannot.
void SetOwner(const std::filesystem::path& path, FileOwner owner);

} // namespace qv::test
