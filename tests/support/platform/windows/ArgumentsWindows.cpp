/*
 * Returns the program's arguments in UTF-8 by splitting the process's UTF-16 command line with
 * CommandLineToArgvW and narrowing each one. argc and argv are used only when that split fails.
 * The returned array is freed with LocalFree by the unique_ptr.
 */
#include "common/platform/windows/WideText.h"
#include "tests/support/platform/Arguments.h"

#include <memory>
#include <windows.h>
// CommandLineToArgvW needs the types of windows.h.
#include <shellapi.h>

namespace qv::test {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(platform::windows::Narrow(wide.get()[i]));
    return arguments;
}

} // namespace qv::test
