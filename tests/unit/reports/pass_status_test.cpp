// The status of the last pass: its JSON form and file, the readable forms and
// the verdict that --status answers with.

#include "reports/PassStatus.h"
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

// The pass lasts two seconds and ends at kEnded. Every nonzero count and the only error sit in the
// first profile, so totals and error counts come from it alone.
PassStatus SampleStatus() {
    PassStatus status;
    status.started = kEnded - 2;
    status.ended = kEnded;
    // Designated initializers must follow the struct's member order. Members left out keep their
    // defaults, as in the second profile.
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

TEST(PassStatus, JsonRoundTripKeepsEveryFieldAndNonAsciiText) {
    PassStatus status = SampleStatus();
    // Typographic quotes, umlauts and non-Latin characters in a top-level error check that text
    // outside ASCII survives the round trip unchanged.
    status.errors = {"Anmeldung für „Jürgen“ fehlgeschlagen: 認証エラー"};
    const std::string json = PassStatusToJson(status);
    // These substrings fix the key names and the writer's "key": value spacing, not just that a
    // round trip works.
    EXPECT_THAT(json, HasSubstr("\"toError\": 1"));
    EXPECT_THAT(json, HasSubstr("\"ended\": 1797172805"));
    // The whole struct is compared with ==, so any field dropped or altered in either direction
    // fails here.
    EXPECT_EQ(PassStatusFromJson(json), status);
}

TEST(PassStatus, ErrorsAnywhereCountAndTotalsAddUp) {
    PassStatus status = SampleStatus();
    EXPECT_TRUE(status.HasErrors());
    const PassTotals totals = TotalsOf(status);
    EXPECT_EQ(totals.found, 3);
    EXPECT_EQ(totals.stored, 2);
    EXPECT_EQ(totals.errors, 1);
    // HasErrors looks at profile errors and top-level errors together. Clearing the only profile
    // error makes it false, and a top-level error alone makes it true again.
    status.profiles[0].errors.clear();
    EXPECT_FALSE(status.HasErrors());
    status.errors = {"Keine Indexserver-Adresse eingetragen."};
    EXPECT_TRUE(status.HasErrors());
}

TEST(PassStatus, ReadableFormsShowLocalTimeCountsAndErrors) {
    // A POSIX TZ string fixes local time, so the formatted times do not depend on the machine's
    // zone.
    test::UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    PassStatus status = SampleStatus();
    status.errors = {"Keine Indexserver-Adresse eingetragen."};
    EXPECT_EQ(PassStatusSummary(status),
              "13.12.2026 15:40:05 – 3 Elemente, 2 Dokumente archiviert, 1 gelöscht, 1 nach "
              "Processed, 1 nach Error, 2 Fehler");
    const std::string text = PassStatusText(status);
    // started is kEnded − 2, so the range reads 15:40:03 to 15:40:05.
    EXPECT_THAT(text, HasSubstr("Letzter Importlauf: 13.12.2026 15:40:03 bis 13.12.2026 15:40:05"));
    EXPECT_THAT(text, HasSubstr("Fehler: Keine Indexserver-Adresse eingetragen.\n"));
    EXPECT_THAT(text, HasSubstr("Profil \"Eingänge Müller\": 3 Elemente, 2 Dokumente archiviert"));
    EXPECT_THAT(text, HasSubstr("  Fehler: Die Datei „Rechnung.pdf“"));
    EXPECT_THAT(text, HasSubstr("Der Lauf hatte 2 Fehler."));
}

TEST(PassStatus, FileIsOwnerOnlyAndReplacedAsAWhole) {
    const test::TempFolder folder("qv_pass_status");
    const std::string file = folder.File("last-pass.json");
    // A missing file yields nullopt, not an exception. The verdict table later maps that to
    // Missing.
    EXPECT_EQ(ReadPassStatus(file), std::nullopt);

    PassStatus first = SampleStatus();
    ASSERT_EQ(WritePassStatus(file, first), std::nullopt);
    // Masking with perms::all compares only the nine permission bits, which must be exactly owner
    // read and write.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadPassStatus(file), first);
    // FileId identifies the file object behind the path. A different id after the second write
    // means a new file was put in place, not the old one overwritten.
    const auto firstId = test::FileId(file);

    PassStatus second;
    second.ended = kEnded + 300;
    ASSERT_EQ(WritePassStatus(file, second), std::nullopt);
    // A new file renamed over the old one, and nothing left beside it.
    EXPECT_NE(test::FileId(file), firstId);
    EXPECT_EQ(ReadPassStatus(file), second);
    // Exactly one directory entry: no temporary file from the replacement is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(PassStatus, WriteIntoAMissingFolderSaysWhy) {
    const test::TempFolder folder("qv_pass_status");
    const auto failure = WritePassStatus(folder.File("fehlt/last-pass.json"), SampleStatus());
    ASSERT_TRUE(failure);
    // The failure is an optional message rather than an exception, and it must name the path that
    // could not be written.
    EXPECT_THAT(*failure, HasSubstr("fehlt/last-pass.json"));
}

TEST(PassStatus, BrokenOrUnreadableFileThrowsAGermanReason) {
    const test::TempFolder folder("qv_pass_status");
    // Every content here must throw a PassStatusError naming the file. An empty file counts as
    // broken, unlike a missing one, which yields nullopt.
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
    // A directory with a .json name must throw too, not be treated as a missing file.
    fs::create_directory(folder / "ordner.json");
    EXPECT_THROW(ReadPassStatus(folder.File("ordner.json")), PassStatusError);
}

// The reader learns what is wrong in German, whatever the JSON library says;
// a document nested too deep for the recursive steps is refused, not followed.
TEST(PassStatus, UnreadableStatusSaysWhyInGerman) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const struct {
        std::string content;
        std::string reason;
    } cases[] = {
        {"", "der Text ist leer"},
        {"{\"started\": 1, \"ended\": ", "der Text bricht nach Byte 24 mitten im JSON ab"},
        {"{\"ended\": gestern}", "es ist kein gültiges JSON (Fehler bei Byte 11)"},
        {"\xff\xfe", "es ist kein gültiges JSON (Fehler bei Byte 1)"},
        {"{\"ended\": \"gestern\"}", "ein Wert hat nicht den erwarteten Typ"},
        {"[1, 2]", "ein Wert hat nicht den erwarteten Typ"},
        {"{\"profiles\": [{\"found\": 1.5}]}", "eine Zahl ist keine ganze Zahl"},
        {deep, "es ist tiefer als 32 Ebenen verschachtelt"},
        {std::string(32 * 1024 * 1024 + 1, ' '),
         "es ist mit 33554433 Bytes zu groß (höchstens 33554432 Bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        try {
            PassStatusFromJson(c.content);
            ADD_FAILURE() << "no error";
        } catch (const PassStatusError& e) {
            EXPECT_EQ(e.what(),
                      "Der Status des letzten Importlaufs ist nicht lesbar: " + c.reason + ".");
        }
    }
}

// A file beyond what the service writes is not read into memory as a whole.
TEST(PassStatus, OversizedFileIsRefusedUnread) {
    // For a file the same one byte over is refused with a different wording, "größer als", and the
    // path is appended in parentheses. The message carries no byte count of the file.
    const test::TempFolder folder("qv_pass_status");
    test::WriteFile(folder / "last-pass.json", std::string(32 * 1024 * 1024 + 1, ' '));
    try {
        ReadPassStatus(folder.File("last-pass.json"));
        ADD_FAILURE() << "no error";
    } catch (const PassStatusError& e) {
        EXPECT_EQ(e.what(), "Der Status des letzten Importlaufs ist nicht lesbar: die Datei ist "
                            "größer als 33554432 Bytes. (" +
                                folder.File("last-pass.json") + ")");
    }
}

// Each row gives status, current time in seconds and interval in minutes, and expects a verdict
// and its exit code: 0 for Clean, 1 for Errors, 2 for Missing, Stale and Future.
TEST(PassStatus, VerdictTable) {
    PassStatus clean;
    clean.ended = kEnded;
    // failed is clean plus one profile with an error, so rows using the two differ only in that
    // error.
    PassStatus failed = clean;
    failed.profiles.push_back({.name = "eMails", .errors = {"Fehler"}});
    struct Case {
        std::optional<PassStatus> status;
        std::int64_t now;
        std::int32_t intervalMin;
        StatusVerdict verdict;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {std::nullopt, kEnded, 5, StatusVerdict::Missing, 2},
        {clean, kEnded + 1, 5, StatusVerdict::Clean, 0},
        {failed, kEnded + 1, 5, StatusVerdict::Errors, 1},
        // Twice the interval is still in time, a second more is not.
        {clean, kEnded + 600, 5, StatusVerdict::Clean, 0},
        {clean, kEnded + 601, 5, StatusVerdict::Stale, 2},
        {failed, kEnded + 601, 5, StatusVerdict::Stale, 2},
        // An interval below a minute counts as one.
        {clean, kEnded + 120, 0, StatusVerdict::Clean, 0},
        {clean, kEnded + 121, -3, StatusVerdict::Stale, 2},
        // A clock set back by a minute is a correction; by more, the pass
        // lies in the future and says nothing about today, however long the
        // service has been silent since.
        {clean, kEnded - 60, 5, StatusVerdict::Clean, 0},
        {clean, kEnded - 61, 5, StatusVerdict::Future, 2},
        {failed, kEnded - 3600, 5, StatusVerdict::Future, 2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const StatusVerdict verdict =
            VerdictOf(cases[i].status, cases[i].now, cases[i].intervalMin);
        EXPECT_EQ(verdict, cases[i].verdict);
        EXPECT_EQ(StatusExitCode(verdict), cases[i].exitCode);
    }
}

TEST(PassStatus, StaleAndFuturePassesSayWhy) {
    test::UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const PassStatus status = SampleStatus();
    // Interval 5 is reported as "10 Minuten", twice the interval, matching the window in
    // VerdictTable.
    EXPECT_EQ(VerdictText(StatusVerdict::Stale, status, 5),
              "In den letzten 10 Minuten (doppeltes Intervall) ist kein Importlauf zu Ende "
              "gegangen.\n");
    EXPECT_EQ(VerdictText(StatusVerdict::Future, status, 5),
              "Das Ende des letzten Importlaufs (13.12.2026 15:40:05) liegt in der Zukunft: die "
              "Uhr des Rechners wurde zurückgestellt oder die Datei stammt von einem anderen "
              "Rechner. Ob der Dienst arbeitet, lässt sich daraus nicht sagen.\n");
    // Only Stale and Future carry an explanation; the other verdicts give empty text.
    for (const StatusVerdict verdict :
         {StatusVerdict::Clean, StatusVerdict::Errors, StatusVerdict::Missing})
        EXPECT_EQ(VerdictText(verdict, status, 5), "");
}

} // namespace
} // namespace qv
