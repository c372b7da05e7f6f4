#pragma once
// The arguments the running program was started with, as UTF-8.

#include <string>
#include <vector>

namespace qv::test {

// `argv` as main received it; on Windows the command line is split again
// into UTF-16 arguments, since main's argv holds the system's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace qv::test
