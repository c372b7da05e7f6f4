/*
 * Builds and splits Windows command lines. QuoteArgument escapes one argument so that the C
 * runtime's split gives it back unchanged, and JoinCommandLine joins the quoted arguments with
 * blanks. SplitCommandLine passes a whole line to CommandLineToArgvW and turns each result back
 * into UTF-8.
 */
#include "common/platform/windows/CommandLine.h"

#include "common/platform/windows/WideText.h"

#include <memory>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

namespace qv::platform::windows {

std::string QuoteArgument(std::string_view argument) {
    // An empty argument is still quoted, as "", because unquoted it would vanish from the joined
    // line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double before a quote, which itself is escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote they count double as well.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += QuoteArgument(argument);
    }
    return line;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    const std::wstring wide = Wide(commandLine);
    if (wide.empty())
        return {};
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(
        CommandLineToArgvW(wide.c_str(), &count), &LocalFree);
    std::vector<std::string> arguments;
    if (!argv)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(argv.get()[i]));
    return arguments;
}

} // namespace qv::platform::windows
