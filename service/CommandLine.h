#pragma once
// The service program's command line: one action and the options that go
// with it, or the German reason why the arguments are not understood.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct CommandLine {
    enum class Action {
        Run,
        Once,
        Install,
        Uninstall,
        Help,
        Version,
        Journal,
        Forget,
        Resolve,
        NewJournal,
        DryRun,
        Status
    } action = Action::Run;
    bool silent = false;
    std::optional<std::string> configDir;
    // --forget, --resolve: the element's number in the journal.
    std::int64_t elementId = 0;
    // --resolve: the document's id, or nothing for "none".
    std::optional<std::int32_t> resolvedObjId;
    // The test run: one profile, JSON output, Config.xml from standard input.
    std::string profile;
    bool json = false;
    bool configFromStdin = false;
};

// What --help prints.
extern const std::string_view kServiceUsage;

// The arguments after the program's name. Nothing, and the German reason in
// `error`, for an unknown argument, a missing or wrong value, two actions, or
// an option of the test run without --dry-run.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// Whether the action may create or change files in the state folder (the
// journal, the lock, the start counter, the status, the log).
bool WritesState(CommandLine::Action action);

} // namespace qv
