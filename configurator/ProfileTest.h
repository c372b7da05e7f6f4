#pragma once
// "Profil testen": the service's program runs one profile in its test mode
// (nothing changes) on the window's document as it would be saved, and
// answers with a JSON report that the window shows.

#include "common/platform/Process.h"
#include "reports/DryRunReport.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace qv {

// The report when the service ran, else why it did not (German).
struct ProfileTestResult {
    std::optional<DryRunReport> report;
    std::string error;
};

// How long a test run may take: it reads the David folder and asks the
// Indexserver, but stores nothing.
constexpr std::chrono::minutes kProfileTestTimeout{5};

// The program's name beside the configuration program.
constexpr char kServiceProgram[] = "qv_Inbridge_service";

// The arguments of a test run of `profileName` with the configuration on
// standard input; `configFolder` gives the password key and the base of
// relative folders.
std::vector<std::string> ProfileTestArguments(const std::string& program,
                                              const std::string& configFolder,
                                              const std::string& profileName);

// What the service's run means: exit code 0 or 1 with a report on standard
// output, 2 with the reason on standard error; anything else is a failure.
ProfileTestResult ReadProfileTestRun(const platform::ProgramRun& run,
                                     std::chrono::milliseconds timeout);

// Runs `program` on `configXml` (the window's unsaved document); `stop`
// (if given) ends it early.
ProfileTestResult RunServiceProfileTest(const std::string& program, const std::string& configFolder,
                                        const std::string& configXml,
                                        const std::string& profileName,
                                        std::chrono::milliseconds timeout = kProfileTestTimeout,
                                        const std::atomic<bool>* stop = nullptr);

} // namespace qv
