/*
 * Sets the chattr immutable flag on construction and clears it on destruction, but only if setting
 * it succeeded.
 */
#include "tests/support/ImmutableFile.h"

#include "common/platform/Process.h"

#include <utility>

namespace qv::test {

ImmutableFile::ImmutableFile(std::filesystem::path file) : file_(std::move(file)) {
    held_ = platform::RunCommand({"chattr", "+i", file_.string()}) == 0;
}

ImmutableFile::ImmutableFile(ImmutableFile&& other) noexcept
    : file_(std::move(other.file_)), held_(std::exchange(other.held_, false)) {}

ImmutableFile::~ImmutableFile() {
    if (held_)
        platform::RunCommand({"chattr", "-i", file_.string()});
}

} // namespace qv::test
