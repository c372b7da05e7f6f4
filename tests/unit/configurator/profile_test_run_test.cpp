// What the service's test run of a profile answers: a report on exit 0 or 1,
// the service's reason on exit 2, a German text for every other failure; and
// the command line and input the program gets.

#include "configurator/ProfileTest.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <gmock/gmock.h>

using testing::HasSubstr;

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ReadProfileTestRun, TellsAReportFromEveryKindOfFailure) {
    DryRunReport report;
    report.problems = {"Anmeldung fehlgeschlagen."};
    const std::string json = DryRunReportToJson(report);
    const auto run = [](bool started, bool finished, int exitCode, std::string output,
                        std::string errors) {
        return platform::ProgramRun{started, finished, exitCode, std::move(output),
                                    std::move(errors)};
    };
    using testing::EndsWith;
    const struct {
        const char* what;
        platform::ProgramRun run;
        bool hasReport;
        testing::Matcher<std::string> error;
    } cases[] = {
        {"no problems", run(true, true, 0, DryRunReportToJson({}), ""), true, testing::IsEmpty()},
        {"problems", run(true, true, 1, json, "Warnung\n"), true, testing::IsEmpty()},
        // The usage text after the reason stays out of the message.
        {"refused", run(true, true, 2, "", "Das Profil \"X\" gibt es nicht.\r\n\r\nAufruf: …\n"),
         false, EndsWith("konnte nicht laufen:\nDas Profil \"X\" gibt es nicht.")},
        {"refused without reason", run(true, true, 2, "", ""), false,
         EndsWith("nennt keinen Grund.")},
        {"crashed", run(true, true, -1, "", ""), false, EndsWith("unerwartet (Exit-Code -1).")},
        {"not found", run(false, false, -1, "", ""), false, EndsWith("wurde nicht gefunden.")},
        {"too slow", run(true, false, -1, "{", ""), false, EndsWith("nach 5 Minuten abgebrochen.")},
        {"no JSON", run(true, true, 0, "Profil \"X\": 3 Elemente", ""), false,
         HasSubstr("nicht lesbar")},
    };
    for (const auto& c : cases) {
        const ProfileTestResult result = ReadProfileTestRun(c.run, kProfileTestTimeout);
        EXPECT_EQ(result.report.has_value(), c.hasReport) << c.what;
        EXPECT_THAT(result.error, c.error) << c.what;
    }
    EXPECT_EQ(
        ReadProfileTestRun(run(true, true, 1, json, ""), kProfileTestTimeout).report->problems,
        report.problems);
}

TEST(RunServiceProfileTest, HandsTheDocumentOnStandardInputWithTheTestArguments) {
    // A stand-in for the service that keeps its arguments and input and
    // answers with an empty report.
    test::TempFolder folder;
    const fs::path program = folder.Path() / "service";
    test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.in\"\n"
                             "printf '{\"problems\":[],\"profiles\":[]}'\nexit 0\n");
    fs::permissions(program, fs::perms::owner_all);

    const ProfileTestResult result = RunServiceProfileTest(
        program.string(), "/opt/qv", "<qvInbridge>ungespeichert</qvInbridge>", "Rechnungen");

    ASSERT_TRUE(result.report) << result.error;
    EXPECT_EQ(test::ReadFile(program.string() + ".args"),
              "--dry-run\n--json\n--profile\nRechnungen\n--config-dir\n/opt/qv\n--config-stdin\n");
    EXPECT_EQ(test::ReadFile(program.string() + ".in"), "<qvInbridge>ungespeichert</qvInbridge>");
}

} // namespace
} // namespace qv
