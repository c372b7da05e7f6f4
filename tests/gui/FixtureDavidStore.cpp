// The directory store reads the archive from the folders themselves.

#include "tests/gui/FixtureDavid.h"

namespace qv::test {

struct FixtureDavid::Served {};

FixtureDavid::FixtureDavid(const std::filesystem::path&) {}
FixtureDavid::~FixtureDavid() = default;

bool FixtureDavidReadsStoreFiles() {
    return true;
}

} // namespace qv::test
