// The status of the last pass: its JSON form and file, the readable forms and
// the verdict that --status answers with.

#include "service/PassStatus.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"
#include "tests/support/platform/SpecialFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace qv {
namespace {

namespace fs = std::filesystem;

// 13.12.2026 15:40:05 in Central European time.
constexpr std::int64_t kEnded = 1797172805;

// The first profile has every counter set and one error line with non-ASCII typography. The second
// has no counts and no errors, so totals and texts must handle a zero profile. The pass started
// two seconds before it ended.
PassStatus SampleStatus() {
    PassStatus status;
    status.started = kEnded - 2;
    status.ended = kEnded;
    status.profiles.push_back({.name = "Eingänge Müller",
                               .found = 3,
                               .stored = 2,
                               .deleted = 1,
                               .processed = 1,
                               .toError = 1,
                               .errors = {"Die Datei „Rechnung.pdf“ hat 0 Bytes – übersprungen."}});
    status.profiles.push_back({.name = "Faxe", .found = 0, .errors = {}});
    return status;
}

// The JSON keeps struct field names ("toError") and times as plain integers. Reading it back must
// give an equal struct, including multibyte UTF-8 error text at profile and status level.
TEST(PassStatus, JsonRoundTripKeepsEveryFieldAndNonAsciiText) {
    PassStatus status = SampleStatus();
    status.errors = {"Anmeldung für „Jürgen“ fehlgeschlagen: 認証エラー"};
    const std::string json = PassStatusToJson(status);
    EXPECT_THAT(json, HasSubstr("\"toError\": 1"));
    EXPECT_THAT(json, HasSubstr("\"ended\": 1797172805"));
    EXPECT_EQ(PassStatusFromJson(json), status);
}

// HasErrors looks at the per-profile error lists and at the status-level list. Totals sum over the
// profiles: found 3+0=3, stored 2+0=2, errors 1+0=1.
TEST(PassStatus, ErrorsAnywhereCountAndTotalsAddUp) {
    PassStatus status = SampleStatus();
    EXPECT_TRUE(status.HasErrors());
    const PassTotals totals = TotalsOf(status);
    EXPECT_EQ(totals.found, 3);
    EXPECT_EQ(totals.stored, 2);
    EXPECT_EQ(totals.errors, 1);
    status.profiles[0].errors.clear();
    EXPECT_FALSE(status.HasErrors());
    status.errors = {"Keine Indexserver-Adresse eingetragen."};
    EXPECT_TRUE(status.HasErrors());
}

TEST(PassStatus, ReadableFormsShowLocalTimeCountsAndErrors) {
    // Fixes the time zone, so the readable forms render kEnded the same on every machine.
    test::UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    PassStatus status = SampleStatus();
    status.errors = {"Keine Indexserver-Adresse eingetragen."};
    // The summary counts 2 errors: one from the profile and one from the status itself.
    EXPECT_EQ(PassStatusSummary(status),
              "13.12.2026 15:40:05 – 3 Elemente, 2 Dokumente archiviert, 1 gelöscht, 1 nach "
              "Processed, 1 nach Error, 2 Fehler");
    const std::string text = PassStatusText(status);
    EXPECT_THAT(text, HasSubstr("Letzter Importlauf: 13.12.2026 15:40:03 bis 13.12.2026 15:40:05"));
    EXPECT_THAT(text, HasSubstr("Fehler: Keine Indexserver-Adresse eingetragen.\n"));
    EXPECT_THAT(text, HasSubstr("Profil \"Eingänge Müller\": 3 Elemente, 2 Dokumente archiviert"));
    EXPECT_THAT(text, HasSubstr("  Fehler: Die Datei „Rechnung.pdf“"));
    EXPECT_THAT(text, HasSubstr("Der Lauf hatte 2 Fehler."));
}

// Reading a missing file gives nullopt, not an error. The file is created with owner read and
// write only. A later write goes to a new file renamed over the old one, so no temporary file
// remains beside it.
TEST(PassStatus, FileIsOwnerOnlyAndReplacedAsAWhole) {
    const test::TempFolder folder("qv_pass_status");
    const std::string file = folder.File("last-pass.json");
    EXPECT_EQ(ReadPassStatus(file), std::nullopt);

    PassStatus first = SampleStatus();
    ASSERT_EQ(WritePassStatus(file, first), std::nullopt);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadPassStatus(file), first);
    // FileId identifies the file object itself, so a changed id shows replacement rather than
    // rewriting in place.
    const auto firstId = test::FileId(file);

    PassStatus second;
    second.ended = kEnded + 300;
    ASSERT_EQ(WritePassStatus(file, second), std::nullopt);
    // A new file renamed over the old one, and nothing left beside it.
    EXPECT_NE(test::FileId(file), firstId);
    EXPECT_EQ(ReadPassStatus(file), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A failed write is returned as a message, not thrown, and the message names the path.
TEST(PassStatus, WriteIntoAMissingFolderSaysWhy) {
    const test::TempFolder folder("qv_pass_status");
    const auto failure = WritePassStatus(folder.File("fehlt/last-pass.json"), SampleStatus());
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, HasSubstr("fehlt/last-pass.json"));
}

// Every unreadable content throws PassStatusError with "ist nicht lesbar" and the file name. This
// covers empty text, truncated or wrongly typed JSON, invalid UTF-8 and out-of-range numbers. A
// folder in place of the file throws the same type.
TEST(PassStatus, BrokenOrUnreadableFileThrowsAGermanReason) {
    const test::TempFolder folder("qv_pass_status");
    const std::vector<std::string> contents = {
        "", "{\"started\": 1, \"ended\": ", "{\"ended\": \"gestern\"}", "[1, 2]", "\xff\xfe",
        // Damaged numbers: a time past what the clock can hold, a fraction
        // beyond every integer, a negative count.
        "{\"ended\": 162979773112}", "{\"profiles\": [{\"found\": 1.1e301}]}",
        "{\"profiles\": [{\"stored\": -3}]}"};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        test::WriteFile(folder / "last-pass.json", content);
        try {
            ReadPassStatus(folder.File("last-pass.json"));
            ADD_FAILURE() << "no error";
        } catch (const PassStatusError& e) {
            EXPECT_THAT(e.what(), HasSubstr("ist nicht lesbar"));
            EXPECT_THAT(e.what(), HasSubstr("last-pass.json"));
        }
    }
    fs::create_directory(folder / "ordner.json");
    EXPECT_THROW(ReadPassStatus(folder.File("ordner.json")), PassStatusError);
}

// With no status the verdict is Missing. A status older than twice the interval is also Missing,
// even if it had errors. Otherwise a status with errors gives Errors and one without gives Clean.
// Worked: 5 minutes gives 600 s, so ended+600 is Clean and ended+601 Missing. Intervals of 0 or -3
// count as 1 minute, a 120 s limit. A now before ended stays Clean.
TEST(PassStatus, VerdictTable) {
    PassStatus clean;
    clean.ended = kEnded;
    PassStatus failed = clean;
    failed.profiles.push_back({.name = "eMails", .errors = {"Fehler"}});
    struct Case {
        std::optional<PassStatus> status;
        std::int64_t now;
        std::int32_t intervalMin;
        StatusVerdict verdict;
    };
    const std::vector<Case> cases = {
        {std::nullopt, kEnded, 5, StatusVerdict::Missing},
        {clean, kEnded + 1, 5, StatusVerdict::Clean},
        {failed, kEnded + 1, 5, StatusVerdict::Errors},
        // Twice the interval is still in time, a second more is not.
        {clean, kEnded + 600, 5, StatusVerdict::Clean},
        {clean, kEnded + 601, 5, StatusVerdict::Missing},
        {failed, kEnded + 601, 5, StatusVerdict::Missing},
        // An interval below a minute counts as one.
        {clean, kEnded + 120, 0, StatusVerdict::Clean},
        {clean, kEnded + 121, -3, StatusVerdict::Missing},
        // A clock set back after the pass does not make it stale.
        {clean, kEnded - 3600, 5, StatusVerdict::Clean},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VerdictOf(cases[i].status, cases[i].now, cases[i].intervalMin), cases[i].verdict);
    }
}

} // namespace
} // namespace qv
