#pragma once
// Special directory entries for tests: named pipes and sockets, which the
// standard library cannot create, and the identity of a file.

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

} // namespace qv::test
