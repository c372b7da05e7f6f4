#pragma once
// Special directory entries for tests: named pipes and sockets, which the
// standard library cannot create.

#include <filesystem>

namespace qv::test {

// Creates a named pipe (FIFO) at `path`; fails the test when it cannot.
void MakeFifo(const std::filesystem::path& path);
// Creates a Unix socket at `path` (bound, then closed: the entry stays).
void MakeSocket(const std::filesystem::path& path);

} // namespace qv::test
