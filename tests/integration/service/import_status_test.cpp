// The status file of a real pass against the David store and the Indexserver
// stand-in, and what `qv_Inbridge_service --status` answers on it.

#include "reports/PassStatus.h"
#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace qv::test {
namespace {

// Fixture for the status tests: StatusFile is where a pass writes its status and where the
// staleness checks below overwrite it by hand, and ReadStatus loads that file for the checks that
// follow.
class ImportStatus : public ImportFixture {
protected:
    std::string StatusFile() const { return (Root() / "state/last-pass.json").string(); }
    PassStatus ReadStatus() const {
        const auto status = ReadPassStatus(StatusFile());
        EXPECT_TRUE(status) << "no status file";
        // When the file cannot be read, the expectation above has already failed, and a default
        // PassStatus comes back so the remaining checks run and fail on their own instead of the
        // test aborting.
        return status.value_or(PassStatus{});
    }
};

// Traced through the fault on the second stored document: a.pdf and c.pdf of the first mail go in
// and b.pdf is refused, so that mail goes to Error, while the second mail's d.pdf goes in and the
// mail is deleted.
TEST_F(ImportStatus, PassRecordsItsCountsAndTheLinesOfAnElementSentToError) {
    // The second document of the pass is refused: its element goes to Error
    // with the two documents stored before and after it.
    StartStandin({"--fault", "checkinDocBegin:2:fault"});
    AddMail("Eingang", "01.eml",
            {.subject = "Drei Belege",
             .attachments = {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}}});
    AddMail("Eingang", "02.eml", {.subject = "Ein Beleg", .attachments = {{"d.pdf", "D"}}});
    ProfileSetup p;
    p.process = "2";
    p.filter = "\\.pdf$";
    p.deleteFlag = "yes";
    WriteConfig({p});
    // Taken before the run so that the recorded start can be bounded from below.
    const std::int64_t before = NowSeconds();

    // The pass itself exits 0 even though an element went to Error; the failure shows only in the
    // status file.
    EXPECT_EQ(RunOnce(), 0);

    const PassStatus status = ReadStatus();
    EXPECT_LE(before, status.started);
    EXPECT_LE(status.started, status.ended);
    EXPECT_LE(status.ended, NowSeconds());
    // The refusal counts against the profile, not against the pass as a whole.
    EXPECT_THAT(status.errors, IsEmpty());
    ASSERT_EQ(status.profiles.size(), 1u);
    const ProfilePassStatus& profile = status.profiles[0];
    EXPECT_EQ(profile.name, "eMails");
    // found 2 mails; stored 3 = a.pdf, c.pdf and d.pdf; deleted 1 = the second mail, whose only
    // document went in; toError 1 = the first mail, which never reached Processed.
    EXPECT_EQ(profile.found, 2);
    EXPECT_EQ(profile.stored, 3);
    EXPECT_EQ(profile.deleted, 1);
    EXPECT_EQ(profile.processed, 0);
    EXPECT_EQ(profile.toError, 1);
    // Two lines: the archive's refusal, then the move into Error naming a document that was
    // already archived.
    EXPECT_THAT(profile.errors,
                ElementsAre(StartsWith("Fehler in ImportDocs. Meldung: "),
                            StartsWith("Das Element \"Drei Belege\" wurde in den Fehlerordner "
                                       "verschoben; bereits archiviert: Dokument ")));
    // Each error line of the status is a line of the log.
    for (const std::string& line : profile.errors)
        EXPECT_THAT(LogMessages(), testing::Contains(line));
    // The Standin holds exactly the three stored documents and nothing for b.pdf.
    EXPECT_EQ(Standin().Entries().size(), 3u);

    // Moved back, the element gets its missing document; the lines about the
    // two already archived are no errors.
    MoveStoreElement("Fehler", "Eingang", "01.eml");
    // Only the moved-back mail is left in the source folder for this second pass.
    EXPECT_EQ(RunOnce(), 0);

    const PassStatus again = ReadStatus();
    EXPECT_FALSE(again.HasErrors());
    ASSERT_EQ(again.profiles.size(), 1u);
    // found 1 = the moved-back mail; stored 1 = b.pdf; deleted 1 = that mail, now complete; a.pdf
    // and c.pdf each produce one "already archived" line, hence 2.
    EXPECT_EQ(again.profiles[0].found, 1);
    EXPECT_EQ(again.profiles[0].stored, 1);
    EXPECT_EQ(again.profiles[0].deleted, 1);
    EXPECT_EQ(again.profiles[0].toError, 0);
    EXPECT_EQ(LogLinesWith("ist bereits archiviert").size(), 2u);
}

TEST_F(ImportStatus, AFailedLoginIsAnErrorOfThePassAndStatusExitsOne) {
    // The login is refused, so no profile runs, but RunOnce still exits 0.
    StartStandin({"--refuse-login"});
    WriteConfig({ProfileSetup{}});

    EXPECT_EQ(RunOnce(), 0);

    const PassStatus status = ReadStatus();
    ASSERT_EQ(status.errors.size(), 1u);
    EXPECT_THAT(LogMessages(), testing::Contains(status.errors[0]));
    // No profile entries, because the pass ended before any profile started.
    EXPECT_THAT(status.profiles, IsEmpty());
    // `--status` exits 1 when the last pass recorded errors, and it prints each error and the
    // total count.
    EXPECT_EQ(RunProgram({"--status"}), 1);
    EXPECT_THAT(Output(), HasSubstr("Fehler: " + status.errors[0]));
    EXPECT_THAT(Output(), HasSubstr("Der Lauf hatte 1 Fehler."));
}

TEST_F(ImportStatus, WithoutDavidThePassEndsWithTheReasonInsteadOfFindingNothing) {
    StartStandin();
    WriteConfig({ProfileSetup{}});
    // With the store folder gone, the pass must report that the store cannot be reached rather
    // than finish with zero elements found.
    std::filesystem::remove_all(Root() / "store");

    EXPECT_EQ(RunOnce(), 0);

    const PassStatus status = ReadStatus();
    ASSERT_EQ(status.errors.size(), 1u);
    EXPECT_THAT(status.errors[0], testing::StartsWith("David ist nicht erreichbar, der "
                                                      "Importlauf wird nicht ausgeführt: Der "
                                                      "Ordner der David-Ablage wurde nicht "
                                                      "gefunden: " +
                                                      (Root() / "store").string()));
    EXPECT_THAT(LogMessages(), testing::Contains(status.errors[0]));
    // The absence of any "Verarbeite Profil" line shows that no profile was started.
    EXPECT_THAT(LogLinesWith("Verarbeite Profil"), IsEmpty());
    EXPECT_EQ(RunProgram({"--status"}), 1);
}

// The store persists across the cases, so each expected stored count includes the mails left by
// the earlier rounds: the Source case stores nothing, the Error case then stores its own mail and
// the one left behind (2), and the Processed case finds only its own mail (1).
TEST_F(ImportStatus, AMisspeltFolderIsAnErrorOfItsProfileNotAQuietPass) {
    StartStandin();
    struct Case {
        const char* role;
        void (*misspell)(ProfileSetup&);
        const char* line;
        int stored;
    } const cases[] = {
        {"Source", [](ProfileSetup& p) { p.source = "Eingnag"; },
         "Den Quellordner \"Eingnag\" gibt es in David nicht. Das Profil wird übersprungen", 0},
        // With the mail the skipped profile left.
        {"Error", [](ProfileSetup& p) { p.error = "Fehelr"; },
         "Den Fehlerordner (Error) \"Fehelr\" gibt es in David nicht.", 2},
        {"Processed", [](ProfileSetup& p) { p.processed = "Erledgt"; },
         "Den Ordner für verarbeitete Elemente (Processed) \"Erledgt\" gibt es in David nicht.",
         1},
    };
    for (const Case& c : cases) {
        // Adds the role to any failure message so the failing case can be told apart.
        SCOPED_TRACE(c.role);
        AddMail("Eingang", std::string(c.role) + ".eml", {.subject = c.role, .attachments = {}});
        ProfileSetup p;
        c.misspell(p);
        // The configuration is rewritten each round, so only this round's misspelling is active.
        WriteConfig({p});
        EXPECT_EQ(RunOnce(), 0);
        const PassStatus status = ReadStatus();
        ASSERT_EQ(status.profiles.size(), 1u);
        EXPECT_THAT(status.profiles[0].errors, testing::Contains(HasSubstr(c.line)));
        EXPECT_THAT(LogLinesWith(c.line), testing::Not(IsEmpty()));
        EXPECT_EQ(status.profiles[0].stored, c.stored);
        // A folder error of a profile makes `--status` exit 1, just as an error of the pass does.
        EXPECT_EQ(RunProgram({"--status"}), 1);
    }
}

TEST_F(ImportStatus, StatusExitsZeroAfterACleanPass) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "Anfrage", .attachments = {}});
    // The default profile, named "eMails" in the expected summary, stores the mail as one document
    // and moves it into Processed.
    WriteConfig({ProfileSetup{}});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_EQ(RunProgram({"--status"}), 0);
    EXPECT_THAT(Output(), HasSubstr("Profil \"eMails\": 1 Elemente, 1 Dokumente archiviert, 0 "
                                    "gelöscht, 1 nach Processed, 0 nach Error"));
    EXPECT_THAT(Output(), HasSubstr("Der Lauf endete ohne Fehler."));
}

// `--status` exits 2 in every case below: no status yet, a stale pass, unreadable JSON, JSON
// nested too deep, or an end time in the future.
TEST_F(ImportStatus, StatusExitsTwoWithoutARecentReadablePass) {
    WriteConfig({ProfileSetup{}});
    // No pass has run, so no status file exists yet.
    EXPECT_EQ(RunProgram({"--status"}), 2);
    EXPECT_THAT(Output(), HasSubstr("Es ist kein Importlauf verzeichnet"));

    // The interval is 5 minutes: a clean pass that ended 11 minutes ago is
    // too old.
    PassStatus stale;
    // Eleven minutes ago lies outside the ten-minute window that the output names.
    stale.ended = NowSeconds() - 11 * 60;
    stale.started = stale.ended - 1;
    // WritePassStatus returns nullopt on success.
    ASSERT_EQ(WritePassStatus(StatusFile(), stale), std::nullopt);
    EXPECT_EQ(RunProgram({"--status"}), 2);
    EXPECT_THAT(Output(), HasSubstr("In den letzten 10 Minuten"));

    // This text is 10 bytes long (`{"ended": `), so the parse error reports the JSON breaking off
    // after byte 10.
    WriteFile(StatusFile(), "{\"ended\": ");
    EXPECT_EQ(RunProgram({"--status"}), 2);
    EXPECT_THAT(Output(), HasSubstr("Der Status des letzten Importlaufs ist nicht lesbar: der "
                                    "Text bricht nach Byte 10 mitten im JSON ab."));

    // Nested deeper than the service ever writes: refused, not followed.
    WriteFile(StatusFile(), std::string(200'000, '[') + std::string(200'000, ']'));
    EXPECT_EQ(RunProgram({"--status"}), 2);
    EXPECT_THAT(Output(), HasSubstr("Der Status des letzten Importlaufs ist nicht lesbar: es ist "
                                    "tiefer als 32 Ebenen verschachtelt."));

    // A pass that ends tomorrow would never turn stale: it is named.
    PassStatus future;
    // One day ahead, so the end lies in the future.
    future.ended = NowSeconds() + 24 * 60 * 60;
    future.started = future.ended - 1;
    ASSERT_EQ(WritePassStatus(StatusFile(), future), std::nullopt);
    EXPECT_EQ(RunProgram({"--status"}), 2);
    // The summary line still prints, and the note about the future end follows directly after it.
    EXPECT_THAT(Output(), HasSubstr("Der Lauf endete ohne Fehler.\nDas Ende des letzten "
                                    "Importlaufs (" +
                                    LocalTimeText(future.ended) + ") liegt in der Zukunft"));
}

} // namespace
} // namespace qv::test
