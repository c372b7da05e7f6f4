// One import pass of the real service program against a David directory store
// and the Indexserver stand-in: what lands in the archive, where the David
// elements end up, and what the log tells.

#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/platform/SpecialFiles.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

// Each test runs the service for one import pass and checks the archive, the store folders and the
// log. The fixture sets things up in a fixed order: StartStandin first, since a profile's asUrl
// may read Standin().AsUrl(); then AddMail or AddFax to place elements and sidecars; then
// WriteConfig with ProfileSetup values. After RunOnce, Standin().Entries(), AsCalls(), Elements,
// LogMessages and TempFiles give the outcome. ImportRun cases run for both ServiceSide values, and
// ImportRunOnLinux cases run only once.
constexpr std::string_view kSidecarComment = "Comment=Bitte an die Buchhaltung.\r\n";

// at() throws std::out_of_range when the entry has fewer mask lines than position, so gtest
// reports a failed test instead of reading past the end; the reference is only valid while entry
// lives.
const StandinObjKey& Line(const StandinEntry& entry, std::size_t position) {
    return entry.objKeys.at(position);
}

// Returns a copy of the line's values so matchers can hold the result on their own.
std::vector<std::string> Values(const StandinEntry& entry, std::size_t position) {
    return Line(entry, position).values;
}

// The cases whose outcome is the same for the Linux service against the
// David store and for the Windows service under Wine against the COM double
// of David, filled from the same store.
class ImportRun : public ImportFixture, public testing::WithParamInterface<ServiceSide> {
protected:
    // GetParam() hands the side to ImportFixture at construction, so the fixture knows which
    // service program and which David store view to drive.
    ImportRun() : ImportFixture(GetParam()) {}
};
// Every TEST_P on ImportRun runs twice, once per side, with SideName giving each instance its
// readable suffix.
INSTANTIATE_TEST_SUITE_P(BothSystems, ImportRun,
                         testing::Values(ServiceSide::Linux, ServiceSide::Windows), SideName);

// Cases of what only Linux has: special files, its limits of names and
// signals.
class ImportRunOnLinux : public ImportFixture {};

TEST_P(ImportRun, MailsGoInAsEmlWithIndexValuesAndShortNamesThenMoveToProcessed) {
    StartStandin();
    AddMail("Eingang", "01.eml",
            {.subject = "Rechnung März", .from = "Hans <hans@example.de>", .attachments = {}});
    AddMail("Eingang", "02.eml", {.subject = "Anfrage", .attachments = {}});
    ProfileSetup p;
    p.index = {{"0", "Von"}, {"3", "betreff"}, {"5", "Typ"}, {"2", "Dateiname"}};
    p.objShort = {"Betreff", " - ", "Von"};
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].ext, ".eml");
    // Neither destination nor mask is set on p, so "100" and "5" are what the default ProfileSetup
    // writes into the config.
    EXPECT_EQ(entries[0].parentId, "100");
    EXPECT_EQ(entries[0].maskId, "5");
    EXPECT_EQ(entries[0].name, "Rechnung März - Hans <hans@example.de>");
    EXPECT_EQ(entries[0].xDateIso, "20260311000000");
    EXPECT_THAT(Values(entries[0], 0), ElementsAre("Hans <hans@example.de>"));
    EXPECT_THAT(Values(entries[0], 3), ElementsAre("Rechnung März"));
    EXPECT_THAT(Values(entries[0], 5), ElementsAre("eMail"));
    // The file name value is only checked for its ".eml" suffix, not fixed in full.
    EXPECT_EQ(Values(entries[0], 2).size(), 1u);
    EXPECT_THAT(Values(entries[0], 2)[0], HasSubstr(".eml"));
    EXPECT_THAT(Values(entries[0], 1), IsEmpty());
    EXPECT_THAT(entries[0].objKeys.back().values, ElementsAre(HasSubstr(".eml")));
    EXPECT_THAT(entries[0].notes, IsEmpty());
    EXPECT_EQ(entries[0].desc, "");

    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    // Both elements move to the processed folder, in name order.
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.eml"));
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    EXPECT_THAT(LogMessages(), testing::IsSupersetOf({
                                   "Erfolgreich am ELO Indexserver angemeldet",
                                   "Verarbeite Profil: eMails",
                                   "Bearbeite Tobit Ordner: \"Eingang\"",
                                   "Es werden 2 Elemente aus dem Ordner verarbeitet.",
                                   "Bearbeite Element mit Betreff: Rechnung März",
                                   "Verschiebe in Processed: Erledigt",
                               }));
    // Nothing extracted for the pass may remain in the profile's temporary folder.
    EXPECT_THAT(TempFiles("eMails"), IsEmpty());
}

TEST_P(ImportRun, FaxesGoInAsTifAndAreDeletedWhileMailsStay) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    AddFax("Eingang", "02_Fax.001",
           "Subject=Fax von 0761 123\r\nSRFrom=0761 123\r\nActLine=Fax 1\r\n" +
               std::string(kSidecarComment));
    ProfileSetup p;
    p.name = "Faxe";
    // Process "1" picks faxes only, so the mail in the same folder is neither imported nor moved.
    p.process = "1";
    // With deleteFlag on and no processed folder, the fax is deleted after import rather than
    // moved.
    p.deleteFlag = "yes";
    p.processed = "";
    p.destination = "300";
    p.mask = "7";
    p.commentAsStickyNote = "yes";
    p.index = {{"0", "Von"}, {"1", "Port"}};
    // "Fax " + SRFrom gives the expected name "Fax 0761 123".
    p.objShort = {"Fax ", "Von"};
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ext, ".tif");
    EXPECT_EQ(entries[0].name, "Fax 0761 123");
    // The Port line holds the ActLine value from the sidecar.
    EXPECT_THAT(Values(entries[0], 1), ElementsAre("Fax 1"));
    // The sidecar's Comment value becomes the sticky note because commentAsStickyNote is "yes".
    EXPECT_THAT(entries[0].notes, ElementsAre("Bitte an die Buchhaltung."));
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    EXPECT_THAT(LogMessages(), testing::Contains("Lösche Element."));
}

TEST_P(ImportRun, AMailWithoutAMatchingAttachmentGoesToErrorWithAReason) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "Bild", .attachments = {{"bild.jpg", "J"}}});
    ProfileSetup p;
    p.process = "2";
    // Under process "2" only attachments are imported, and "bild.jpg" does not match this filter.
    p.filter = "\\.pdf$";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));
    EXPECT_THAT(LogMessages(),
                testing::Contains("Kein Anhang des Elements passt zum Filter \"\\.pdf$\"; das "
                                  "Element wird in den Fehlerordner verschoben."));
    // Checks that no log message is an empty string.
    EXPECT_THAT(LogMessages(), testing::Not(testing::Contains(""))) << "no empty line";
}

TEST_P(ImportRun, MatchingAttachmentsBecomeDocumentsAndEachStartsTheScript) {
    StartStandin();
    AddMail("Eingang", "01.eml",
            {.subject = "Belege",
             .attachments = {{"a.pdf", "A"}, {"bild.jpg", "J"}, {"b.PDF", "B"}, {"c.pdf", "C"}}});
    ProfileSetup p;
    p.name = "Rechnungen PDF";
    p.process = "2";
    // "(?i)" makes the match case-insensitive, so "b.PDF" counts and "bild.jpg" is the only
    // attachment left out.
    p.filter = "(?i)\\.pdf$";
    p.destination = "200";
    p.mask = "2";
    p.index = {{"0", "Dateiname ohne Endung"}, {"2", "Betreff"}};
    p.objShort = {"Dateiname"};
    p.asScript = "Neuer Beleg";
    p.asUrl = Standin().AsUrl();
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    // Documents are created in attachment order, skipping the unmatched one.
    EXPECT_THAT(names, ElementsAre("a.pdf", "b.PDF", "c.pdf"));
    // "Dateiname ohne Endung" of "b.PDF" is "b".
    EXPECT_THAT(Values(entries[1], 0), ElementsAre("b"));
    EXPECT_THAT(Values(entries[1], 5), ElementsAre("ungeprüft")) << "prefilled line kept";
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
    // Three documents come from one element, but the element is moved only once.
    EXPECT_EQ(LogLinesWith("Verschiebe in Processed: ").size(), 1u);
    EXPECT_THAT(LogMessages(), testing::Contains("Es wurden 3 Dateien aus dem Anhang extrahiert."));

    const auto calls = Standin().AsCalls();
    ASSERT_EQ(calls.size(), 3u);
    // One script call per stored document, in the same order, with param1 set to that document's
    // objId.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, "Neuer Beleg");
        EXPECT_EQ(calls[i].param1, std::to_string(entries[i].objId));
    }
    // The space in the script name is percent-encoded as %20 in the logged URL.
    EXPECT_THAT(LogMessages(), testing::Contains("URL für AS: " + Standin().AsUrl() +
                                                 "/as?cmd=run&name=Neuer%20Beleg&param1=" +
                                                 std::to_string(entries[0].objId)));
}

TEST_P(ImportRun, OneFailedAttachmentSendsTheElementToErrorNotToProcessed) {
    // The fault option makes one checkin of an attachment fail on the Indexserver double, while
    // the others succeed.
    StartStandin({"--fault", "checkinDocBegin:2:fault"});
    AddMail("Eingang", "01.eml", {.attachments = {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}}});
    ProfileSetup p;
    p.process = "2";
    p.filter = "\\.pdf$";
    p.deleteFlag = "yes";
    p.asScript = "Skript";
    p.asUrl = Standin().AsUrl();
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    // The two attachments that did not fail are still stored; stored documents are not rolled
    // back.
    EXPECT_EQ(Standin().Entries().size(), 2u);
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    // Even with deleteFlag on, the partly failed element is moved to the error folder and not
    // deleted.
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));
    EXPECT_THAT(LogMessages(), testing::Not(testing::Contains("Lösche Element.")));
    EXPECT_EQ(LogLinesWith("Fehler in ImportDocs. Meldung: ").size(), 1u);
    // The script is called only for the documents that were stored.
    EXPECT_EQ(Standin().AsCalls().size(), 2u);
    // The failed attachment does not wait for the next pass, and (on Linux)
    // only the service's user may look into its folder.
    EXPECT_THAT(TempFiles("eMails"), IsEmpty());
    if (GetParam() == ServiceSide::Linux) {
        // Masking with perms::all drops the special bits, so the folder must be exactly rwx for
        // the owner and nothing for group or others.
        EXPECT_EQ(std::filesystem::status(TempRoot() / "eMails").permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
}

TEST_P(ImportRun, AnEmptyAttachmentIsNotLeftInTheTemporaryFolder) {
    StartStandin();
    // An attachment with empty content gives a file of zero bytes.
    AddMail("Eingang", "01.eml", {.attachments = {{"a.pdf", "A"}, {"leer.pdf", ""}}});
    ProfileSetup p;
    p.process = "2";
    p.filter = "\\.pdf$";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    // Only "a.pdf" is stored; the empty file is logged once and skipped.
    EXPECT_EQ(Standin().Entries().size(), 1u);
    EXPECT_EQ(LogLinesWith("hat eine Dateigröße von 0KB").size(), 1u);
    // The empty file was written but is no file of the element.
    EXPECT_THAT(TempFiles("eMails"), IsEmpty());
}

TEST_P(ImportRun, EachFailureKindEndsInTheErrorFolderWithItsMessage) {
    struct Case {
        std::string name;
        std::string process;
        MailSetup mail;
        std::string sidecar;
        std::string message;
    };
    // Each case gets its own profile, source folder and error folder, and its message is matched
    // as a substring of a log line.
    std::vector<Case> cases = {
        {"kaputt", "0", {}, "Zeile ohne Gleichheitszeichen\r\n", "ist fehlerhaft"},
        {"status", "0", {}, "ErrorNo=80\r\n", "Der Status gibt einen Fehler an. ErrorNo: 80"},
        {"ohneanhang", "2", {}, "", "Fehler, keine Anhänge vorhanden."},
        {"unbekannt",
         "7",
         {},
         "",
         "Profil \"unbekannt\": Die Verarbeitungsart 7 ist unbekannt (erlaubt sind 0, 1 und 2). "
         "Das Element wird in den Fehlerordner verschoben."},
    };
    // A broken sidecar file is a failure of the directory store alone: the
    // David double has no element that cannot be read.
    if (GetParam() == ServiceSide::Windows)
        cases.erase(cases.begin());
    StartStandin();
    std::vector<ProfileSetup> profiles;
    for (const Case& c : cases) {
        AddMail(c.name, "01.eml", c.mail, c.sidecar);
        // The per-case error folder is created before the run, below that case's source folder.
        std::filesystem::create_directories(StoreFolder(c.name + "/Fehler"));
        ProfileSetup p;
        p.name = c.name;
        p.process = c.process;
        p.source = c.name;
        p.error = c.name + "/Fehler";
        profiles.push_back(p);
    }
    WriteConfig(profiles);

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    for (const Case& c : cases) {
        EXPECT_THAT(Elements(c.name), IsEmpty()) << c.name;
        // Every failure kind leaves its element in the error folder and its source folder empty.
        EXPECT_THAT(Elements(c.name + "/Fehler"), ElementsAre("01.eml")) << c.name;
        EXPECT_FALSE(LogLinesWith(c.message).empty()) << c.name;
    }
}

TEST_P(ImportRun, RefusedUploadStoresNothingAndLeavesTheElementsForTheNextPass) {
    StartStandin({"--refuse-uploads"});
    AddMail("Eingang", "01.eml", {.subject = "Eins", .attachments = {}});
    AddMail("Eingang", "02.eml", {.subject = "Zwei", .attachments = {}});
    // A default ProfileSetup reads "Eingang" and uses "Erledigt" and "Fehler", as the checks below
    // show.
    WriteConfig({ProfileSetup{}});

    EXPECT_EQ(RunOnce(), 0);

    // HTTP 503 is the server's trouble, not the document's.
    EXPECT_THAT(Standin().Entries(), IsEmpty());
    // The refused elements stay in the source folder and are not sent to the error folder, so a
    // later pass can retry them.
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml", "02.eml"));
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    // Exactly one such line is logged for the pass, and it counts the elements left unprocessed.
    EXPECT_THAT(LogLinesWith("Der Indexserver ist nicht erreichbar: Fehler beim Upload: "),
                ElementsAre(HasSubstr("Die 2 noch nicht verarbeiteten Elemente")));
}

TEST_P(ImportRun, StickyNoteAndAdditionalTextFollowTheirSwitches) {
    StartStandin();
    AddMail("Ein", "01.eml", {.body = "Der Text der Mail", .attachments = {}},
            std::string(kSidecarComment));
    AddMail("Aus", "01.eml", {.body = "Der Text der Mail", .attachments = {}},
            std::string(kSidecarComment));
    ProfileSetup on;
    on.name = "an";
    on.source = "Ein";
    // The upper-case "YES" still turns the switch on.
    on.commentAsStickyNote = "YES";
    on.bodyTextAsAdditionaltext = "yes";
    // off starts as a copy of on, so only the source, name and two switches differ.
    ProfileSetup off = on;
    off.name = "aus";
    off.source = "Aus";
    // Both "no" and the empty value leave the switch off.
    off.commentAsStickyNote = "no";
    off.bodyTextAsAdditionaltext = "";
    WriteConfig({on, off});

    EXPECT_EQ(RunOnce(), 0);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Entries follow the profile order, so entry 0 comes from "an".
    EXPECT_THAT(entries[0].notes, ElementsAre("Bitte an die Buchhaltung."));
    EXPECT_THAT(entries[0].desc, HasSubstr("Der Text der Mail"));
    EXPECT_THAT(entries[1].notes, IsEmpty());
    EXPECT_EQ(entries[1].desc, "");
}

TEST_F(ImportRunOnLinux, LinksAndPipesNeverBlockThePassAreReportedOnceAndStayInPlace) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "erste", .attachments = {}});
    AddMail("Eingang", "02.eml", {.subject = "mit Pipe als Zusatzdatei", .attachments = {}});
    AddMail("Eingang", "05.eml", {.subject = "letzte", .attachments = {}});
    const auto source = StoreFolder("Eingang");
    // A FIFO as sidecar of an otherwise normal element.
    MakeFifo(source / "02.eml.dvinfo");
    MakeFifo(source / "03.eml");
    const auto outside = Root() / "geheim.eml";
    WriteFile(outside, "Subject: Geheim\r\n\r\nnicht für das Archiv\r\n");
    // A symbolic link pointing outside the store folder; its target must not reach the archive.
    std::filesystem::create_symlink(outside, source / "04.eml");
    ProfileSetup first;
    // The second profile reads the same folder, so the skipped entries are seen twice; the checks
    // below require each skip to be logged only once.
    ProfileSetup second = first;
    second.name = "zweites";
    WriteConfig({first, second});

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunOnce(), 0);
    // Opening a FIFO for reading blocks until a writer appears, so a pass that tries to read one
    // would hang past this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "erste");
    EXPECT_EQ(entries[1].name, "letzte");
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "05.eml"));
    // symlink_status checks the path itself, so the FIFO must still be a FIFO in place.
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(source / "03.eml")));
    EXPECT_TRUE(std::filesystem::is_symlink(source / "04.eml"));
    // The element whose sidecar is a FIFO stays in the source folder.
    EXPECT_TRUE(std::filesystem::exists(source / "02.eml"));
    EXPECT_THAT(LogLinesWith("Übersprungen: "),
                ElementsAre("Übersprungen: " + (source / "02.eml").string() +
                                ", denn seine Zusatzdatei " + (source / "02.eml.dvinfo").string() +
                                " ist eine benannte Pipe (FIFO); das Element bleibt unverändert "
                                "im Ordner.",
                            "Übersprungen: " + (source / "03.eml").string() +
                                " ist eine benannte Pipe (FIFO) und wird nicht gelesen.",
                            "Übersprungen: " + (source / "04.eml").string() +
                                " ist ein symbolischer Link und wird nicht gelesen."));
}

TEST_P(ImportRun, MarkerFilterAndInactiveProfiles) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "ohne Markierung", .attachments = {}});
    // Only this element's sidecar carries the marker the marked profile asks for.
    AddMail("Eingang", "02.eml", {.subject = "wichtig", .attachments = {}}, "SymNumber=1\r\n");
    ProfileSetup marked;
    marked.marker = "1";
    ProfileSetup inactive;
    inactive.name = "still";
    inactive.active = "no";
    // missing copies inactive and then clears active, so an empty value must also count as
    // inactive.
    ProfileSetup missing = inactive;
    missing.name = "ohne";
    missing.active = "";
    // The marked profile keeps the default name "eMails", which is the only profile the log may
    // show as processed.
    WriteConfig({inactive, marked, missing});

    EXPECT_EQ(RunOnce(), 0);

    const auto entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Verarbeite Profil: "), ElementsAre("Verarbeite Profil: eMails"));
}

TEST_P(ImportRun, MissingProcessedFolderWithoutDeleteLeavesTheProfileAlone) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    ProfileSetup p;
    // With no processed folder and no delete switch, the element would have nowhere to go, so the
    // whole profile is left out and named once in the log.
    p.processed = "";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    const auto lines = LogLinesWith("Processed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("Profil \"eMails\""));
}

TEST_P(ImportRun, ProfileNamesNeverLeadOutOfTheTemporaryRoot) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    const auto outside = Root() / "draussen";
    std::filesystem::create_directories(outside);
    WriteFile(outside / "wichtig.txt", "bleibt");
    ProfileSetup p;
    // The slash in the name must not climb out of the temporary root.
    p.name = "../draussen";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_TRUE(std::filesystem::exists(outside / "wichtig.txt"));
    // The slash is replaced by an underscore, giving the folder ".._draussen" inside the temporary
    // root.
    EXPECT_TRUE(std::filesystem::is_directory(TempRoot() / ".._draussen"));
    // The import itself still goes ahead under the sanitised name.
    EXPECT_EQ(Standin().Entries().size(), 1u);
}

TEST_F(ImportRunOnLinux, AProfileNameTooLongForAFolderSkipsOnlyThatProfile) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    ProfileSetup tooLong;
    // A 300-character name is longer than a single Linux file name may be, so creating its
    // temporary folder fails.
    tooLong.name = std::string(300, 'x');
    tooLong.source = "Eingang";
    ProfileSetup next;
    next.name = "Danach";
    // "Danach" relies on the default source "Eingang", so the one element is imported by the
    // second profile.
    WriteConfig({tooLong, next});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_EQ(Standin().Entries().size(), 1u) << "the later profile still runs";
    const auto lines = LogLinesWith("Der Dateiname ist zu lang");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("Profil \"" + tooLong.name + "\": Dateisystemfehler bei \""));
    EXPECT_THAT(lines[0], HasSubstr("Das Profil wird übersprungen."));
}

TEST_P(ImportRun, LoginFailureTouchesNothing) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    // The second WriteConfig argument makes the login fail, so no profile may start and the
    // element must stay in place.
    WriteConfig({ProfileSetup{}}, "falsch");

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Verarbeite Profil"), IsEmpty());
    EXPECT_THAT(LogLinesWith("Erfolgreich am ELO"), IsEmpty());
    const auto messages = LogMessages();
    // Even a failed login must leave at least one message in the log.
    ASSERT_FALSE(messages.empty());
}

TEST_F(ImportRunOnLinux, LoginWithoutCertificateChecksIsLogged) {
    StartStandin();
    SetAcceptInvalidCertificates(true);
    // With no profiles, the pass only logs in, which is enough to see the certificate warning.
    WriteConfig({});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(LogLinesWith("ohne Prüfung des Serverzertifikats"), testing::SizeIs(1));
    EXPECT_THAT(LogMessages(), testing::Contains("Erfolgreich am ELO Indexserver angemeldet"));
}

TEST_P(ImportRun, FailedScriptCallIsLoggedAndThePassGoesOn) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "Eins", .attachments = {}});
    AddMail("Eingang", "02.eml", {.subject = "Zwei", .attachments = {}});
    ProfileSetup p;
    p.asScript = "Skript";
    // An address where the script call cannot succeed, so every call fails.
    p.asUrl = "http://127.0.0.1:9/as-Archiv";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_EQ(Standin().Entries().size(), 2u);
    EXPECT_EQ(LogLinesWith("Fehler beim AS Aufruf: ").size(), 2u);
    // A failed script call does not stop the move; both elements still reach the processed folder.
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.eml"));
}

TEST_P(ImportRun, DuplicateMaskLineEndsThePassWithItsMessage) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    ProfileSetup p;
    p.index = {{"1", "Von"}, {"1", "An"}};
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Fehler in RunImport. Meldung: "),
                ElementsAre(HasSubstr("Die Maskenzeile 1 ist mehrfach belegt.")));
}

TEST_F(ImportRunOnLinux, StopDuringAPassEndsTheTransferInFlightAndLeavesTheRestInPlace) {
    // The fault option slows every document creation, so the stop request can arrive while a
    // transfer is still running.
    StartStandin({"--fault", "createDoc:*:delay:700"});
    for (const char* name : {"01.eml", "02.eml", "03.eml", "04.eml"})
        AddMail("Eingang", name, {.subject = name, .attachments = {}});
    WriteConfig({ProfileSetup{}});
    // Unlike RunOnce, the program runs in the background, so the test can act while the pass is
    // under way.
    ServiceProgram program({"--config-dir", Root().string()}, Root() / "out.txt");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Poll the log until the first element has started, bounded by the deadline.
    while (LogLinesWith("Bearbeite Element mit Betreff").empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    program.RequestStop();

    // The service must end within three seconds of the stop request and still exit with 0.
    EXPECT_EQ(program.Wait(3s), 0);

    const auto stored = Standin().Entries().size();
    EXPECT_LT(stored, 4u);
    // Stored and moved counts must match: no element is both archived and left behind.
    EXPECT_EQ(Elements("Erledigt").size(), stored) << "every stored element was moved";
    // Every element that was not stored is still in the source folder, and none went to the error
    // folder.
    EXPECT_EQ(Elements("Eingang").size(), 4u - stored);
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    EXPECT_THAT(LogLinesWith("Der Dienst wird beendet: Das Element "), testing::SizeIs(1));
}

} // namespace
} // namespace qv::test
