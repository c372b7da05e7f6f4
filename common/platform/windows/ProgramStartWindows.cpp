/*
 * Builds the program's argument list from the process's wide command line instead of argv, and
 * switches console output to UTF-8.
 */
#include "common/platform/ProgramStart.h"
#include "common/platform/windows/CommandLine.h"
#include "common/platform/windows/WideText.h"

#include <windows.h>

namespace qv::platform {

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    auto arguments = windows::SplitCommandLine(windows::Narrow(GetCommandLineW()));
    // The first word names the program itself.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

void UseUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace qv::platform
