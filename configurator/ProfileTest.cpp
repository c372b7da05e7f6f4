/*
 * Builds the command line of a service test run, runs it with the configuration on standard input,
 * and turns the outcome into a report or a German error text. RunServiceProfileTest joins the two
 * steps. ReadProfileTestRun checks, in order, whether the program started, whether it finished in
 * time and which exit code it gave, and only then parses standard output as JSON.
 */
#include "configurator/ProfileTest.h"

#include <chrono>
#include <string>

namespace qv {

namespace {

// The first paragraph of standard error: the reason; a usage text after a
// blank line is left out.
std::string Reason(std::string text) {
    // Carriage returns go first, so that Windows line ends still form the blank line "\n\n"
    // searched for next.
    std::erase(text, '\r');
    if (const auto blank = text.find("\n\n"); blank != std::string::npos)
        text.erase(blank);
    // Trailing line ends and spaces go, so an error ends without an empty line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

ProfileTestResult Failed(std::string text) {
    return {std::nullopt, std::move(text)};
}

std::string Duration(std::chrono::milliseconds timeout) {
    // The cast truncates, so whole minutes are shown when there is at least one, else seconds: 90
    // seconds gives "1 Minute", 45 seconds gives "45 Sekunden".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout).count();
    if (minutes >= 1)
        return std::to_string(minutes) + (minutes == 1 ? " Minute" : " Minuten");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return std::to_string(seconds) + " Sekunden";
}

} // namespace

std::vector<std::string> ProfileTestArguments(const std::string& program,
                                              const std::string& configFolder,
                                              const std::string& profileName) {
    // The configuration itself comes from standard input, so the window's document is tested as it
    // stands.
    return {program,     "--dry-run",    "--json",     "--profile",
            profileName, "--config-dir", configFolder, "--config-stdin"};
}

ProfileTestResult ReadProfileTestRun(const platform::ProgramRun& run,
                                     std::chrono::milliseconds timeout) {
    constexpr std::string_view kHeading = "Der Test des Profils ";
    // An unstarted program is reported by the service program's name, whatever path was passed.
    if (!run.started)
        return Failed("Der Test des Profils konnte nicht gestartet werden: Das Programm " +
                      std::string(kServiceProgram) + " wurde nicht gefunden.");
    if (!run.finished)
        return Failed(std::string(kHeading) + "wurde nach " + Duration(timeout) + " abgebrochen.");
    const std::string errors = Reason(run.errors);
    // Exit code 2 carries its reason on standard error; an empty reason gets a fixed note instead.
    if (run.exitCode == 2)
        return Failed(std::string(kHeading) + "konnte nicht laufen:\n" +
                      (errors.empty() ? std::string("Der Dienst nennt keinen Grund.") : errors));
    // Exit codes 0 and 1 both carry a report. Any other code is unexpected, and standard error is
    // appended only when it has text.
    if (run.exitCode != 0 && run.exitCode != 1)
        return Failed(std::string(kHeading) + "endete unerwartet (Exit-Code " +
                      std::to_string(run.exitCode) + ")." + (errors.empty() ? "" : "\n" + errors));
    // Output that cannot be read as a report becomes an error text; the exception does not reach
    // the caller.
    try {
        return {DryRunReportFromJson(run.output), {}};
    } catch (const DryRunFormatError& e) {
        return Failed("Die Antwort des Dienstes auf den Test des Profils ist nicht lesbar:\n" +
                      std::string(e.what()));
    }
}

ProfileTestResult RunServiceProfileTest(const std::string& program, const std::string& configFolder,
                                        const std::string& configXml,
                                        const std::string& profileName,
                                        std::chrono::milliseconds timeout,
                                        const std::atomic<bool>* stop) {
    return ReadProfileTestRun(
        platform::RunWithInput(ProfileTestArguments(program, configFolder, profileName), configXml,
                               timeout, stop),
        timeout);
}

} // namespace qv
