#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopyShared.h"

#include <algorithm>
#include <limits>

namespace qv::platform {

namespace copying {

std::atomic<std::int64_t>& SimulatedFreeBytes() {
    static std::atomic<std::int64_t> freeBytes{kNoLimit};
    return freeBytes;
}

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + " Bytes";
}

CopyResult Failure(int error, std::string text) {
    return {error, std::move(text) + ": " + SystemErrorText(error)};
}

CopyResult CannotRead(const std::string& source, int error) {
    return Failure(error, "Die Datei " + source + " kann nicht gelesen werden");
}

CopyResult Incomplete(int error, const std::string& source, const std::string& target,
                      std::uint64_t written, std::uint64_t expected) {
    return Failure(error, "Die Datei " + source + " wurde nur unvollständig nach " + target +
                              " kopiert (" + std::to_string(written) + " von " + Bytes(expected) +
                              ")");
}

CopyResult PartlyWritten(int error, const std::string& target, std::uint64_t written,
                         std::uint64_t expected) {
    return Failure(error, "Die Datei " + target + " wurde nur unvollständig geschrieben (" +
                              std::to_string(written) + " von " + Bytes(expected) + ")");
}

} // namespace copying

SimulatedDiskFull::SimulatedDiskFull(std::uint64_t freeBytes) {
    copying::SimulatedFreeBytes() = static_cast<std::int64_t>(
        std::min<std::uint64_t>(freeBytes, std::numeric_limits<std::int64_t>::max()));
}

SimulatedDiskFull::~SimulatedDiskFull() {
    copying::SimulatedFreeBytes() = copying::kNoLimit;
}

} // namespace qv::platform
