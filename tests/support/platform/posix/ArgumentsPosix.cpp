#include "tests/support/platform/Arguments.h"

namespace qv::test {

// argv is already the bytes of the arguments, UTF-8 on the systems served.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

} // namespace qv::test
