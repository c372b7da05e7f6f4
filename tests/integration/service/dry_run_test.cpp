// The profile test run of the real service program (--dry-run) against a David
// directory store and the Indexserver stand-in: what it reports, the problems
// it finds before a pass meets them, and that it changes nothing.

#include "common/platform/RegularFile.h"
#include "reports/DryRunReport.h"
#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/platform/Environment.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using testing::AllOf;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Operations that store or change something in the archive.
constexpr const char* kWritingCalls[] = {"createDoc",    "checkinDocBegin", "checkinDocEnd",
                                         "checkinNotes", "checkinSord",     "deleteSord",
                                         "upload"};

// Fixture for the test-run tests: each test writes a configuration below Root(), runs the program
// with --dry-run --json and reads the JSON report from Output(); the program's temporary files are
// sent to SystemTemp() so that any it leaves behind can be found.
class ProfileTest : public ImportFixture {
protected:
    // SystemTemp() must exist before any run, because RunTest points TMPDIR at it and fs::is_empty
    // on a missing path throws instead of returning a result.
    ProfileTest() { fs::create_directories(SystemTemp()); }

    fs::path SystemTemp() const { return Root() / "tmp"; }

    // Every entry below the service folder but the program's output and the
    // system's temporary folder, with its size and times.
    std::map<std::string, std::string> Snapshot() const {
        // Keyed by path relative to Root(), so two snapshots compare entry by entry and a file
        // that appears, vanishes or changes shows up as a differing key or value.
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(Root())) {
            const fs::path relative = entry.path().lexically_relative(Root());
            // out.txt and everything under tmp are written by the run itself; *relative.begin() is
            // the first path component, so tmp/a/b is skipped as well. The iterator still walks
            // into tmp; only its entries are left out of the map.
            if (relative == "out.txt" || *relative.begin() == "tmp")
                continue;
            const auto state = platform::StateOfEntry(entry.path().string());
            // The value joins kind, size and the two times from StateOfEntry with spaces, e.g. a
            // 17-byte file gives "<kind> 17 <modified> <changed>". A rewrite that keeps the size
            // but touches either time still makes the maps differ.
            entries[relative.string()] =
                std::to_string(static_cast<int>(state.kind)) + " " + std::to_string(state.size) +
                " " + std::to_string(state.modified) + " " + std::to_string(state.changed);
        }
        return entries;
    }

    // Runs `--dry-run --json` with these extra arguments; the exit code.
    // The program's temporary files go into SystemTemp().
    int RunTest(std::vector<std::string> args = {}, const fs::path& input = {}) {
        // The two flags are put in front of the caller's arguments, so {"--profile", "Neu"}
        // becomes {"--dry-run", "--json", "--profile", "Neu"}.
        args.insert(args.begin(), {"--dry-run", "--json"});
        // The named ScopedEnv keeps TMPDIR set for exactly as long as RunProgram runs.
        const ScopedEnv tmpDir("TMPDIR", SystemTemp().string());
        // `input` is a file to pass to the program, used with --config-stdin; when it is empty,
        // nothing is passed.
        return RunProgram(std::move(args), input);
    }

    // Output() is parsed again on each call, so a report read after a later run reflects that run.
    DryRunReport Report() const { return DryRunReportFromJson(Output()); }

    // Writes these profiles, runs the test and returns the only profile's
    // problems.
    std::vector<std::string> ProblemsOf(const ProfileSetup& profile) {
        WriteConfig({profile});
        RunTest();
        const DryRunReport report = Report();
        // A problem that stops the run before any profile is reported (an unknown profile, a
        // failed login) is only in the top-level problems, so those are returned when no profile
        // is listed.
        return report.profiles.empty() ? report.problems : report.profiles.front().problems;
    }
};

// The PDF content "%PDF-1.4 Rechnung" is 8 + 1 + 8 = 17 bytes, which is the size the first test
// expects for rechnung.pdf.
MailSetup Invoice() {
    return {.subject = "Rechnung März",
            .from = "Hans <hans@example.de>",
            .body = "Sehr geehrte Damen und Herren,\r\n\r\nanbei die Rechnung.",
            .attachments = {{"rechnung.pdf", "%PDF-1.4 Rechnung"}, {"bild.png", "PNG"}}};
}

TEST_F(ProfileTest, ReportsWhatAPassWouldImportAndChangesNothing) {
    StartStandin();
    // The last argument is the sidecar text; its Comment line shows up as the element's sticky
    // note "Bitte prüfen." because the first profile sets commentAsStickyNote.
    AddMail("Eingang", "01.eml", Invoice(), "Comment=Bitte prüfen.\r\n");
    // No attachments: in the attachment mode of the first profile this element is reported as
    // going to the error folder.
    AddMail("Eingang", "02.eml", {.subject = "Anfrage", .attachments = {}});
    AddMail("Post", "03.eml",
            {.subject = "Termin", .body = "Guten Tag,\r\n  bis morgen.", .attachments = {}});
    ProfileSetup pdfs;
    pdfs.name = "PDF";
    // Mode "2" with filter "\.pdf$" keeps only attachments whose names end in .pdf, so bild.png is
    // dropped and the invoice reports one file.
    pdfs.process = "2";
    pdfs.filter = "\\.pdf$";
    pdfs.commentAsStickyNote = "yes";
    // Index lines are listed in this order, and the report keeps it (0, 3, 2) rather than sorting
    // by line number.
    pdfs.index = {{"0", "Von"}, {"3", "Betreff"}, {"2", "Dateiname"}};
    // The short name is the parts joined in order: "Rechnung März" + " - " + "rechnung.pdf" gives
    // "Rechnung März - rechnung.pdf".
    pdfs.objShort = {"Betreff", " - ", "Dateiname"};
    // A default profile; by the expectations below it meets the same two Eingang elements and
    // reports them as Taken, with folder "PDF", the name of the first profile.
    ProfileSetup mails;
    ProfileSetup post;
    post.name = "Post";
    post.source = "Post";
    post.deleteFlag = "yes";
    // With deleteFlag the element is reported as Deleted rather than moved;
    // bodyTextAsAdditionaltext puts the body into additionalText.
    post.bodyTextAsAdditionaltext = "yes";
    WriteConfig({pdfs, mails, post});
    // The snapshot is taken after WriteConfig, so only changes made by the test run itself can
    // make the two snapshots differ.
    const auto before = Snapshot();

    EXPECT_EQ(RunTest(), 0) << Output();

    const DryRunReport report = Report();
    EXPECT_THAT(report.problems, IsEmpty());
    // One entry per configured profile, in configuration order; ASSERT stops here so the indexing
    // below cannot go out of range.
    ASSERT_EQ(report.profiles.size(), 3u);
    const DryRunProfile& first = report.profiles[0];
    EXPECT_EQ(first.maskName, "E-Mail");
    EXPECT_EQ(first.targetName, "Posteingang");
    EXPECT_THAT(first.problems, IsEmpty());
    ASSERT_EQ(first.elements.size(), 2u);
    const DryRunElement& invoice = first.elements[0];
    EXPECT_EQ(invoice.subject, "Rechnung März");
    EXPECT_EQ(invoice.sender, "Hans <hans@example.de>");
    // Only the day part of the date is pinned; the rest of the string is not checked.
    EXPECT_THAT(invoice.date, testing::StartsWith("11.03.2026 "));
    EXPECT_EQ(invoice.stickyNote, "Bitte prüfen.");
    EXPECT_EQ(invoice.outcome, DryRunOutcome::Processed);
    EXPECT_EQ(invoice.folder, "Erledigt");
    ASSERT_EQ(invoice.files.size(), 1u);
    const DryRunFile& pdf = invoice.files[0];
    EXPECT_EQ(pdf.name, "rechnung.pdf");
    // 17 bytes, the length of the PDF content given in Invoice().
    EXPECT_EQ(pdf.size, 17u);
    EXPECT_EQ(pdf.shortName, "Rechnung März - rechnung.pdf");
    EXPECT_THAT(pdf.indexLines,
                ElementsAre(AllOf(Field(&DryRunIndexLine::line, 0),
                                  Field(&DryRunIndexLine::lineName, "Von"),
                                  Field(&DryRunIndexLine::value, "Hans <hans@example.de>")),
                            AllOf(Field(&DryRunIndexLine::line, 3),
                                  Field(&DryRunIndexLine::lineName, "Betreff"),
                                  Field(&DryRunIndexLine::value, "Rechnung März")),
                            AllOf(Field(&DryRunIndexLine::line, 2),
                                  Field(&DryRunIndexLine::value, HasSubstr("rechnung.pdf")))));
    // An e-mail without attachments goes to the error folder.
    EXPECT_EQ(first.elements[1].outcome, DryRunOutcome::Error);
    EXPECT_EQ(first.elements[1].reason, "Fehler, keine Anhänge vorhanden.");
    EXPECT_THAT(first.elements[1].files, IsEmpty());

    // The second profile reads the same folder: both are gone by then.
    const DryRunProfile& second = report.profiles[1];
    ASSERT_EQ(second.elements.size(), 2u);
    EXPECT_EQ(second.elements[0].outcome, DryRunOutcome::Taken);
    EXPECT_EQ(second.elements[0].folder, "PDF");
    // Both elements of the shared folder count as taken in the second profile's summary.
    EXPECT_EQ(SummaryOf(second).taken, 2);

    // at() throws when a profile or element is missing, which fails the test instead of reading
    // past the end.
    const DryRunElement& termin = report.profiles.at(2).elements.at(0);
    EXPECT_EQ(termin.outcome, DryRunOutcome::Deleted);
    // A Deleted element reports one file named after the subject plus ".eml".
    EXPECT_THAT(termin.files, ElementsAre(Field(&DryRunFile::name, "Termin.eml")));
    // The body "Guten Tag,\r\n  bis morgen." comes back with the line break and extra spaces
    // collapsed to one space.
    EXPECT_EQ(termin.additionalText, "Guten Tag, bis morgen.");

    // Nothing below the service folder changed in kind, size or time, apart from out.txt and tmp.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(fs::is_empty(SystemTemp())) << "the test run left temporary files";
    // The archive holds no entry and no script was called.
    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Standin().AsCalls(), IsEmpty());
    const auto calls = Standin().Calls();
    // Exactly one login for the whole run, although three profiles are tested.
    EXPECT_EQ(calls.count("login"), 1u);
    // No call that stores or changes something in the archive was made, counted call by call.
    for (const char* call : kWritingCalls)
        EXPECT_EQ(calls.count(call), 0u) << call;
}

// The sample store and configuration: what the test run reports is what the
// pass then stores.
TEST_F(ProfileTest, ThePassStoresWhatTheTestRunReported) {
    StartStandin();
    // The sample store is copied under Root() so the real pass can move and delete in it without
    // touching the sources.
    fs::copy(fs::path(QV_SOURCE_DIR) / "tests/fixtures/david-store", Root() / "david-store",
             fs::copy_options::recursive);
    std::string config = ReadFile(fs::path(QV_SOURCE_DIR) / "packaging/Config.xml");
    const std::string sampleUrl = "http://127.0.0.1:9090";
    // The first occurrence of the sample URL is swapped for Standin()'s URL; if the text lacked
    // it, find would return npos and std::string::replace would throw std::out_of_range.
    config.replace(config.find(sampleUrl), sampleUrl.size(), Standin().BaseUrl());
    WriteFile(Root() / "Config.xml", config);

    EXPECT_EQ(RunTest(), 0) << Output();
    std::multiset<std::string> reported;
    // Only Processed and Deleted elements lead to stored documents; Taken and Error elements are
    // left out. A multiset keeps each short name as often as it is reported.
    for (const DryRunProfile& profile : Report().profiles)
        for (const DryRunElement& element : profile.elements)
            if (element.outcome == DryRunOutcome::Processed ||
                element.outcome == DryRunOutcome::Deleted)
                for (const DryRunFile& file : element.files)
                    reported.insert(file.shortName);
    // The test run stored nothing, so every entry after the pass comes from RunOnce.
    EXPECT_THAT(Standin().Entries(), IsEmpty());

    EXPECT_EQ(RunOnce(), 0);

    std::multiset<std::string> stored;
    for (const StandinEntry& entry : Standin().Entries())
        stored.insert(entry.name);
    // Multiset equality: the same short names, each the same number of times.
    EXPECT_EQ(stored, reported);
    // At least five documents, so that equality cannot hold merely because both sides are empty.
    EXPECT_GE(stored.size(), 5u);
}

TEST_F(ProfileTest, FindsProblemsBeforeAPassMeetsThem) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    // One wrong setting, the expected problem text and a label used in the failure message.
    struct Case {
        const char* what;
        // A plain function pointer; the captureless lambdas in the table convert to it.
        void (*change)(ProfileSetup&);
        const char* problem;
    };
    const Case cases[] = {
        {"mask", [](ProfileSetup& p) { p.mask = "99"; }, "Die Maske 99 gibt es im Archiv nicht."},
        {"target", [](ProfileSetup& p) { p.destination = "4711"; },
         "Den Zielordner 4711 gibt es im Archiv nicht."},
        {"line",
         [](ProfileSetup& p) {
             p.index = {{"9", "Von"}};
         },
         "Die Maskenzeile 9 gibt es in der Maske \"E-Mail\" nicht"},
        {"twice",
         [](ProfileSetup& p) {
             p.index = {{"1", "Von"}, {"1", "An"}};
         },
         "Die Maskenzeile 1 ist mehrfach belegt"},
        {"filter",
         [](ProfileSetup& p) {
             p.process = "2";
             // Neither rechnung.pdf nor bild.png ends in .xlsx, so no attachment of the one
             // element matches.
             p.filter = "\\.xlsx$";
         },
         "Der Filter \"\\.xlsx$\" passt auf keinen Anhang der 1 Elemente."},
        // The text the configuration program shows beside the filter.
        {"invalid filter",
         [](ProfileSetup& p) {
             p.process = "2";
             // The group opened at "(" is never closed; the expected text gives the position as 3.
             p.filter = "(RE";
         },
         "Der reguläre Ausdruck ist ungültig: die schließende Klammer fehlt (Position 3); jedes "
         "Element mit Anhängen ginge in den Fehlerordner."},
        {"processed", [](ProfileSetup& p) { p.processed = "Archiviert"; },
         "Den Ordner für verarbeitete Elemente (Processed) \"Archiviert\" gibt es in David nicht."},
        {"no processed", [](ProfileSetup& p) { p.processed = ""; },
         "Es ist kein Ordner für verarbeitete Elemente (Processed) eingetragen"},
        {"error", [](ProfileSetup& p) { p.error = "Probleme"; },
         "Den Fehlerordner (Error) \"Probleme\" gibt es in David nicht."},
        {"mode", [](ProfileSetup& p) { p.process = "7"; }, "Die Verarbeitungsart 7 ist unbekannt"},
    };
    for (const Case& c : cases) {
        ProfileSetup profile;
        // Each case starts from a default profile, so exactly one setting differs from a working
        // configuration.
        c.change(profile);
        // ElementsAre with one matcher also requires that no other problem is reported.
        EXPECT_THAT(ProblemsOf(profile), ElementsAre(HasSubstr(c.problem))) << c.what;
    }
    // After all the test runs, the mail is still the only element in Eingang: nothing was moved.
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
}

TEST_F(ProfileTest, ElementsThatWouldFailGoToTheErrorFolderInTheReport) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    ProfileSetup profile;
    // A mask unknown to the archive makes every element of the profile fail.
    profile.mask = "99";
    WriteConfig({profile});

    // Exit code 1 when the test run found problems.
    EXPECT_EQ(RunTest(), 1);

    const DryRunElement element = Report().profiles.at(0).elements.at(0);
    EXPECT_EQ(element.outcome, DryRunOutcome::Error);
    EXPECT_EQ(element.folder, "Fehler");
    // The report text names the error folder and the reason the archive gives.
    EXPECT_THAT(OutcomeText(element), HasSubstr("nach Error: Fehler (das Archiv kennt"));
}

TEST_F(ProfileTest, FilesThatAnEarlierPassStoredAreShownAsArchived) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    ProfileSetup profile;
    profile.processed = "Archiviert"; // the move after the check-in fails
    WriteConfig({profile});
    // The real pass checks the document in and then fails to move the element, so it stays in
    // Eingang for the test run below.
    EXPECT_EQ(RunOnce(), 0);
    ASSERT_EQ(Standin().Entries().size(), 1u);

    EXPECT_EQ(RunTest(), 1);

    const DryRunProfile reported = Report().profiles.at(0);
    // The report links the file to the document the earlier pass stored, by its object id.
    EXPECT_EQ(reported.elements.at(0).files.at(0).archivedAs, Standin().Entries()[0].objId);
    // A file already archived does not count as a document the pass would store.
    EXPECT_EQ(SummaryOf(reported).documents, 0);
    EXPECT_THAT(DryRunReportText(Report()), HasSubstr("bereits archiviert als Dokument"));
}

TEST_F(ProfileTest, TestsOneNamedProfileOfTheUnsavedDocumentEvenWhenInactive) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    ProfileSetup saved;
    saved.name = "Gespeichert";
    WriteConfig({saved});
    // The text of the saved configuration naming only "Gespeichert" is kept here, so it can be
    // restored after Config.xml is overwritten.
    const fs::path savedConfig = Root() / "Config.xml";
    const std::string savedText = ReadFile(savedConfig);
    ProfileSetup unsaved;
    unsaved.name = "Neu";
    unsaved.active = "no";
    WriteConfig({unsaved});
    // The configuration with the inactive "Neu" profile is copied to unsaved.xml, and Config.xml
    // is then restored, so "Neu" exists only in what is fed through --config-stdin.
    WriteFile(Root() / "unsaved.xml", ReadFile(savedConfig));
    WriteFile(savedConfig, savedText);

    // --profile limits the run to one profile, and --config-stdin reads the configuration from
    // unsaved.xml instead of Config.xml.
    EXPECT_EQ(RunTest({"--profile", "Neu", "--config-stdin"}, Root() / "unsaved.xml"), 0)
        << Output();
    ASSERT_EQ(Report().profiles.size(), 1u);
    EXPECT_EQ(Report().profiles[0].name, "Neu");
    // The profile is inactive yet tested: with --profile, a named profile is run regardless of its
    // active flag.
    EXPECT_FALSE(Report().profiles[0].active);
    EXPECT_EQ(Report().profiles[0].elements.size(), 1u);

    // Without --config-stdin the saved Config.xml is read, and it has no "Fehlt" profile.
    EXPECT_EQ(RunTest({"--profile", "Fehlt"}), 1);
    // An unknown profile is one top-level problem, and no profile is reported.
    EXPECT_THAT(Report().problems, ElementsAre("Das Profil \"Fehlt\" ist nicht eingetragen."));
}

TEST_F(ProfileTest, AFailedLoginIsAProblemAndTheElementsAreStillListed) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    // The second argument "falsch" makes the login to the archive fail.
    WriteConfig({ProfileSetup{}}, "falsch");

    EXPECT_EQ(RunTest(), 1);

    const DryRunReport report = Report();
    EXPECT_THAT(report.problems,
                ElementsAre(HasSubstr("Die Anmeldung am Indexserver ist fehlgeschlagen")));
    // Even after the failed login, the profile lists the element it found in the store.
    EXPECT_EQ(report.profiles.at(0).elements.size(), 1u);
}

TEST_F(ProfileTest, AStopEndsTheRunPromptlyAndLeavesNoTemporaryFiles) {
    StartStandin();
    AddMail("Eingang", "01.eml", Invoice());
    WriteConfig({ProfileSetup{}});
    // The rule delays checkoutSord, so the run is still busy when the stop comes.
    Standin().SetFaults({"checkoutSord:*:delay:20000"});
    const ScopedEnv tmpDir("TMPDIR", SystemTemp().string());
    // Started directly rather than through RunTest, so the test can stop it while it runs.
    ServiceProgram program({"--dry-run", "--json", "--config-dir", Root().string()},
                           Root() / "out.txt");
    // Gives the program time to reach the delayed call before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    program.RequestStop();

    // The stopped run ends within 5 s with exit code 1, well before the 20 s delay would run out.
    EXPECT_EQ(program.Wait(std::chrono::seconds(5)), 1);
    EXPECT_THAT(Report().problems, testing::Contains(HasSubstr("abgebrochen")));
    // Even an interrupted run leaves no temporary files behind.
    EXPECT_TRUE(fs::is_empty(SystemTemp()));
}

TEST_F(ProfileTest, WrongUseEndsWithTwo) {
    // --json without --dry-run is a usage error (2), and the output says the option only holds
    // with --dry-run.
    EXPECT_EQ(RunProgram({"--json"}), 2);
    EXPECT_THAT(Output(), HasSubstr("gelten nur mit --dry-run"));
    EXPECT_EQ(RunTest(), 2); // no Config.xml
    // An element that is never closed makes the configuration unreadable, which also ends with 2.
    WriteFile(Root() / "broken.xml", "<qvInbridge>");
    EXPECT_EQ(RunTest({"--config-stdin"}, Root() / "broken.xml"), 2);
}

} // namespace
} // namespace qv::test
