#pragma once
// Windows command lines: one string that the started program splits into its
// arguments by the rules of the C runtime (CommandLineToArgvW).

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform::windows {

// `argument` quoted so that the C runtime's split gives it back unchanged:
// blanks, tabs and quotes are enclosed in quotes, backslashes before a quote
// doubled.
std::string QuoteArgument(std::string_view argument);
// The quoted arguments joined by blanks.
std::string JoinCommandLine(const std::vector<std::string>& arguments);
// The arguments of a command line, split as the C runtime splits them.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

} // namespace qv::platform::windows
