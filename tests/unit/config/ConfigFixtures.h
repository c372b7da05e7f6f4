#pragma once
// The sample files of the configuration tests.

#include <string>

namespace qv::test {

inline std::string Fixture(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/tests/fixtures/config/" + name;
}

} // namespace qv::test
