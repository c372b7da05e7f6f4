#pragma once
// What the verified copies of both systems share: the simulated free space of
// SimulatedDiskFull and the German texts of their failures. For the platform
// layer's implementations only.

#include "common/platform/FileCopy.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qv::platform::copying {

inline constexpr std::int64_t kNoLimit = -1;

// Bytes left on the disk a test simulates; kNoLimit when none is simulated.
std::atomic<std::int64_t>& SimulatedFreeBytes();

// "1234 Bytes".
std::string Bytes(std::uint64_t count);
// `text`, a colon and the system's text of `error`.
CopyResult Failure(int error, std::string text);
CopyResult CannotRead(const std::string& source, int error);
// A copy that stopped after `written` of `expected` bytes.
CopyResult Incomplete(int error, const std::string& source, const std::string& target,
                      std::uint64_t written, std::uint64_t expected);
// A written file that stopped after `written` of `expected` bytes.
CopyResult PartlyWritten(int error, const std::string& target, std::uint64_t written,
                         std::uint64_t expected);

} // namespace qv::platform::copying
