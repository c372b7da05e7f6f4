// The profile test run against the pass, case by case (the sample store and
// configuration, and the cases the dry-run and import tests build): the test
// run reports first, then one pass runs on the same store and journal. Where
// the report said each element would go (deleted, into Processed or Error,
// left in its folder) is where the pass put it; the files it said would be
// checked in are the documents the pass stored; and the reason it gave for an
// element that goes into Error or stays is the line the pass logged.

#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"
#include "reports/DryRunReport.h"
#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/platform/Environment.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Where an element is that is in no folder any more.
constexpr char kDeleted[] = "(gelöscht)";

// Reasons the test run gives where the pass writes no line of its own (it
// logs the archive's refusal, or nothing).
constexpr const char* kReasonsOfTheTestRun[] = {
    "das Archiv kennt die Maske nicht",
    "der Zielordner fehlt",
    "keine Datei zu archivieren",
};

// Builds a MailSetup from a subject and (file name, content) pairs; the default is a mail without
// attachments.
MailSetup Mail(const std::string& subject,
               std::vector<std::pair<std::string, std::string>> attachments = {}) {
    MailSetup mail;
    mail.subject = subject;
    mail.attachments = std::move(attachments);
    return mail;
}

// Declared ahead so that AgreementCase::setUp can take a PassAgreement& before the class is
// defined.
class PassAgreement;

// What a case comes to, over all its profiles: elements deleted, moved into
// Processed, moved into Error, left in their folder (taken ones not counted),
// and the documents stored. Both sides must reach it, so that no case agrees
// by doing nothing.
struct Counts {
    int deleted = 0;
    int processed = 0;
    int toError = 0;
    int staying = 0;
    int documents = 0;
    // Defaulted equality over all five fields, used by EXPECT_EQ against the totals of the report.
    bool operator==(const Counts&) const = default;
};

// Lets gtest print every field when two Counts differ.
void PrintTo(const Counts& c, std::ostream* out) {
    *out << "{deleted " << c.deleted << ", processed " << c.processed << ", toError " << c.toError
         << ", staying " << c.staying << ", documents " << c.documents << "}";
}

struct AgreementCase {
    std::string name;
    // Fields the case does not set stay 0 and must also come out 0.
    Counts counts;
    // Fills the store, starts the stand-in, writes Config.xml and runs what
    // comes before (an earlier pass, a journal changed by hand).
    std::function<void(PassAgreement&)> setUp;
    // The stand-in's fault rules, set afresh before the test run and again
    // before the pass, so that both meet the same calls.
    std::vector<std::string> faults = {};
};

// The case's name in the test's name.
void PrintTo(const AgreementCase& c, std::ostream* out) {
    *out << c.name;
}

// Parametrised over Cases(): each case prepares the store, the Standin and the configuration, and
// RunBothAndCompare then checks the dry run against the real pass on that same state.
class PassAgreement : public ImportFixture, public testing::WithParamInterface<AgreementCase> {
public:
    // Static so that INSTANTIATE_TEST_SUITE_P can call it without an instance.
    static std::vector<AgreementCase> Cases();

protected:
    // An element as the report names it: subject, sender, date.
    using ElementKey = std::string;

    // Two elements with the same subject, sender and date share one key; Places therefore holds
    // one folder per copy.
    static ElementKey KeyOf(const std::string& subject, const std::string& sender,
                            const std::string& date) {
        return subject + " | " + sender + " | " + date;
    }

    // The David folders an element is in (once per copy).
    using Places = std::multiset<std::string>;

    // Every element of the store with the David folders it is in.
    std::map<ElementKey, Places> WhereElementsAre() const {
        // Lists every folder under archive through the same wrapper the service uses, opened
        // read-only so that looking cannot change what the test compares.
        std::map<ElementKey, Places> where;
        DvStoreOptions options;
        options.root = storeRoot_.string();
        options.readOnly = true;
        TDvApiWrapper david(DvStoreBackendFactory(options));
        EXPECT_TRUE(david.IsLoggedIn());
        const fs::path archive = storeRoot_ / "archive";
        for (const auto& entry : fs::recursive_directory_iterator(archive)) {
            // Only directories are folders; item files inside them are skipped.
            if (!entry.is_directory())
                continue;
            // Relative to the archive and with forward slashes, so the name matches how profiles
            // and reports spell folders, such as "Eingang/Tippfehler".
            const std::string folder = entry.path().lexically_relative(archive).generic_string();
            david.FillItemList(folder, -1, "");
            for (std::int32_t i = 0; i < david.Count(); ++i) {
                TDvObjInfos infos;
                std::string errorText;
                EXPECT_TRUE(david.GetInfos(i, infos, errorText)) << errorText;
                // The time is appended only when one is present, so the key is built the same way
                // as the report's date.
                const std::string date = infos.Datum + (infos.Zeit.empty() ? "" : " " + infos.Zeit);
                where[KeyOf(infos.Betreff, infos.Von, date)].insert(folder);
            }
        }
        return where;
    }

    // Runs the test run, then the pass; compares.
    void RunBothAndCompare() {
        // The state before either run: the base for the expected places and for spotting any move
        // made by the test run.
        const auto before = WhereElementsAre();
        // Documents from earlier passes in setUp are recorded here so that only this pass's
        // documents are compared.
        std::set<int> known;
        for (const StandinEntry& entry : Standin().Entries())
            known.insert(entry.objId);

        // The runs below get a TMPDIR inside Root, created on the next line.
        const ScopedEnv tmpDir("TMPDIR", (Root() / "tmp").string());
        fs::create_directories(Root() / "tmp");
        // The faults are set before the test run so that it meets the same calls that the pass
        // meets afterwards.
        Standin().SetFaults(GetParam().faults);
        const int exitCode = RunProgram({"--dry-run", "--json"});
        // Any other exit code stops the case and prints the output.
        ASSERT_TRUE(exitCode == 0 || exitCode == 1) << Output();
        const DryRunReport report = DryRunReportFromJson(Output());
        // The test run must leave every element exactly where it was.
        ASSERT_EQ(WhereElementsAre(), before) << "the test run moved an element";
        Counts counts;
        // Totals come from SummaryOf for each profile, plus the files each element reports as to
        // be stored.
        for (const DryRunProfile& profile : report.profiles) {
            const DryRunSummary sum = SummaryOf(profile);
            counts.deleted += sum.deleted;
            counts.processed += sum.processed;
            counts.toError += sum.toError;
            counts.staying += sum.staying;
            for (const DryRunElement& element : profile.elements)
                counts.documents += static_cast<int>(
                    std::count_if(element.files.begin(), element.files.end(),
                                  [](const DryRunFile& file) { return file.store; }));
        }
        EXPECT_EQ(counts, GetParam().counts) << "what the test run reported";

        Standin().SetFaults(GetParam().faults);
        EXPECT_EQ(RunOnce(), 0);

        // Where the report says each element ends up: the profile that moves
        // or deletes it takes it from its source folder (the later profiles
        // do not meet it); an element no profile meets stays where it was.
        std::map<ElementKey, Places> expected = before;
        std::multiset<std::string> reportedDocuments;
        std::vector<std::string> reasons;
        for (const DryRunProfile& profile : report.profiles)
            for (const DryRunElement& element : profile.elements) {
                // Taken entries are skipped: they move no element and add no documents or reasons.
                if (element.outcome == DryRunOutcome::Taken)
                    continue;
                const ElementKey key = KeyOf(element.subject, element.sender, element.date);
                Places& places = expected[key];
                // One copy of the element is expected in the profile's source folder.
                const auto there = places.find(profile.source);
                EXPECT_NE(there, places.end()) << "reported but not in its folder: " << key;
                // Stays leaves the copy in place; any other outcome replaces it, for example
                // {"Eingang"} with {"Erledigt"} for a move into Processed, or with kDeleted for a
                // deletion.
                if (element.outcome != DryRunOutcome::Stays && there != places.end()) {
                    places.erase(there);
                    places.insert(element.outcome == DryRunOutcome::Deleted ? kDeleted
                                                                            : element.folder);
                }
                for (const DryRunFile& file : element.files)
                    if (file.store)
                        reportedDocuments.insert(file.shortName);
                // Only Error and Stays carry a reason that the pass must have logged.
                if (element.outcome == DryRunOutcome::Error ||
                    element.outcome == DryRunOutcome::Stays)
                    reasons.push_back(element.reason);
            }

        std::map<ElementKey, Places> actual = WhereElementsAre();
        // Copies missing after the pass count as deleted; operator[] first creates an empty set
        // for a vanished key, so before {"Eingang"} with nothing afterwards becomes
        // {"(gelöscht)"}, matching the expected side.
        for (const auto& [key, places] : before)
            for (std::size_t n = actual[key].size(); n < places.size(); ++n)
                actual[key].insert(kDeleted);
        EXPECT_EQ(actual, expected) << "where the elements are after the pass (left) and where "
                                       "the test run said they would be (right)";

        // Entries with an objId not seen before the runs are the documents this pass stored,
        // compared by name with the reported short names.
        std::multiset<std::string> storedDocuments;
        for (const StandinEntry& entry : Standin().Entries())
            if (!known.count(entry.objId))
                storedDocuments.insert(entry.name);
        EXPECT_EQ(storedDocuments, reportedDocuments)
            << "the documents the pass stored (left) and those the test run reported (right)";

        const std::vector<std::string> log = LogMessages();
        // Every reason from the report must be found in the pass log by IsLogged.
        for (const std::string& reason : reasons)
            EXPECT_TRUE(IsLogged(reason, log)) << "a reason the pass did not log: " << reason;
    }

    // The reason is a line of the pass, or holds one (a move into a missing
    // folder adds the folder's line), or is one the pass has no line for.
    static bool IsLogged(const std::string& reason, const std::vector<std::string>& log) {
        // The test run's own reasons are accepted as they stand, since the pass writes no line of
        // its own for them.
        for (const char* own : kReasonsOfTheTestRun)
            if (reason == own)
                return true;
        // Long enough to be a line of its own, not a word of one.
        constexpr std::size_t kLineLength = 30;
        // A log line of at least 30 characters inside the reason counts; a reason made of a line
        // plus a folder line passes through its first part.
        for (const std::string& line : log)
            if (line.size() >= kLineLength && reason.find(line) != std::string::npos)
                return true;
        return false;
    }

    // The sample store and configuration, with the stand-in's addresses.
    void UseSampleStoreAndConfiguration() {
        // Copied into Root so that the pass changes a copy; storeRoot_ is then pointed at that
        // copy so WhereElementsAre reads the same store.
        fs::copy(fs::path(QV_SOURCE_DIR) / "tests/fixtures/david-store", Root() / "david-store",
                 fs::copy_options::recursive);
        storeRoot_ = Root() / "david-store";
        std::string config = ReadFile(fs::path(QV_SOURCE_DIR) / "packaging/Config.xml");
        const std::string sampleUrl = "http://127.0.0.1:9090";
        // Every occurrence of the sample address in the packaged configuration is replaced, so all
        // calls reach the Standin.
        for (auto at = config.find(sampleUrl); at != std::string::npos; at = config.find(sampleUrl))
            config.replace(at, sampleUrl.size(), Standin().BaseUrl());
        WriteFile(Root() / "Config.xml", config);
    }

    // Runs SQL on the service's import journal.
    void ChangeJournal(const std::string& sql) const {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((Root() / "state/journal.sqlite").c_str(), &raw), SQLITE_OK);
        // The handle is closed when the scope ends, including when the ASSERT below returns early.
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        // No callback is passed, so result rows are ignored; any failure prints the SQL.
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // The element number that `--journal` shows first.
    std::string FirstJournalNumber() {
        EXPECT_EQ(RunProgram({"--journal"}), 0);
        const std::string journal = Output();
        // Takes the text between the first '[' and the first ']'; "[17] …" yields "17".
        return journal.substr(journal.find('[') + 1, journal.find(']') - journal.find('[') - 1);
    }

    // The store that ImportFixture fills; UseSampleStoreAndConfiguration switches it to the copy.
    fs::path storeRoot_ = Root() / "store";
};

std::vector<AgreementCase> PassAgreement::Cases() {
    return {
        // PDF attachments of a marked e-mail, whole e-mails, a fax deleted,
        // an e-mail with an error status.
        {"SampleStoreAndConfiguration",
         {.deleted = 1, .processed = 4, .toError = 1, .documents = 7},
         [](PassAgreement& t) {
             t.StartStandin();
             t.UseSampleStoreAndConfiguration();
         }},
        {"MailsIntoProcessed",
         {.processed = 2, .documents = 2},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Eins"), "Comment=Bitte prüfen.\r\n");
             t.AddMail("Eingang", "02.eml", Mail("Zwei", {{"a.pdf", "A"}}));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             p.commentAsStickyNote = "yes";
             t.WriteConfig({p});
         }},
        {"FaxesDeletedMailsLeftAlone",
         {.deleted = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Mail"));
             t.AddFax("Eingang", "02.001", "Subject=Fax eins\r\n");
             ProfileSetup p;
             p.name = "Faxe";
             p.process = "1";
             p.deleteFlag = "yes";
             p.processed = "";
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
         }},
        {"DeleteWithProcessedSet",
         {.deleted = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Weg"));
             ProfileSetup p;
             p.deleteFlag = "yes";
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
         }},
        {"AttachmentsWithAndWithoutAMatchingFilter",
         {.processed = 2, .toError = 2, .documents = 2},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Rechnung", {{"r.pdf", "R"}, {"b.png", "P"}}));
             t.AddMail("Eingang", "02.eml", Mail("Bild", {{"bild.jpg", "J"}}));
             t.AddMail("Eingang", "03.eml", Mail("Ohne Anhang"));
             t.AddMail("Eingang", "04.eml", Mail("Mit Leerem", {{"a.pdf", "A"}, {"leer.pdf", ""}}));
             ProfileSetup p;
             p.process = "2";
             p.filter = "\\.pdf$";
             p.objShort = {"Dateiname"};
             t.WriteConfig({p});
         }},
        {"MarkerFilterAndInactiveProfile",
         {.processed = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("ohne Markierung"));
             t.AddMail("Eingang", "02.eml", Mail("wichtig"), "SymNumber=1\r\n");
             fs::create_directories(t.StoreFolder("Post"));
             t.AddMail("Post", "03.eml", Mail("Post"));
             ProfileSetup inactive;
             inactive.name = "still";
             inactive.active = "no";
             inactive.source = "Post";
             ProfileSetup marked;
             marked.marker = "1";
             marked.objShort = {"Betreff"};
             t.WriteConfig({inactive, marked});
         }},
        {"TwoProfilesReadOneFolder",
         {.processed = 2, .staying = 1, .documents = 2},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Mit PDF", {{"x.pdf", "X"}}));
             t.AddMail("Eingang", "02.eml", Mail("Ohne PDF", {{"x.txt", "T"}}));
             ProfileSetup pdfs;
             pdfs.name = "PDF";
             pdfs.process = "2";
             pdfs.filter = "\\.pdf$";
             pdfs.objShort = {"Dateiname"};
             pdfs.error = "";
             ProfileSetup mails;
             mails.objShort = {"Betreff"};
             t.WriteConfig({pdfs, mails});
         }},
        {"NoProcessedWithoutDelete",
         {.staying = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Bleibt"));
             ProfileSetup p;
             p.processed = "";
             t.WriteConfig({p});
         }},
        {"SourceFolderMissing",
         {},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Anderswo"));
             ProfileSetup p;
             p.source = "Eingang/Tippfehler";
             t.WriteConfig({p});
         }},
        {"ProcessedFolderMissing",
         {.staying = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Gespeichert"));
             ProfileSetup p;
             p.processed = "Archiviert";
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
         }},
        {"ErrorFolderMissing",
         {.staying = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Ohne Anhang"));
             ProfileSetup p;
             p.process = "2";
             p.error = "Probleme";
             t.WriteConfig({p});
         }},
        {"NoErrorFolder",
         {.processed = 1, .staying = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Ohne Anhang"));
             t.AddMail("Eingang", "02.eml", Mail("Mit Anhang", {{"a.pdf", "A"}}));
             ProfileSetup p;
             p.process = "2";
             p.error = "";
             p.objShort = {"Dateiname"};
             t.WriteConfig({p});
         }},
        {"UnknownMode",
         {.toError = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Unbekannt"));
             ProfileSetup p;
             p.process = "7";
             t.WriteConfig({p});
         }},
        {"MaskNotInTheArchive",
         {.toError = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Maske fehlt"));
             ProfileSetup p;
             p.mask = "99";
             t.WriteConfig({p});
         }},
        {"TargetFolderNotInTheArchive",
         {.toError = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Ziel fehlt"));
             ProfileSetup p;
             p.destination = "4711";
             t.WriteConfig({p});
         }},
        {"MaskLineNamedTwiceEndsThePass",
         {.toError = 1, .staying = 2},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Ohne Anhang"));
             t.AddMail("Eingang", "02.eml", Mail("Mit Anhang", {{"a.pdf", "A"}}));
             fs::create_directories(t.StoreFolder("Post"));
             t.AddMail("Post", "03.eml", Mail("Post"));
             ProfileSetup twice;
             twice.process = "2";
             twice.index = {{"1", "Von"}, {"1", "An"}};
             ProfileSetup post;
             post.name = "Post";
             post.source = "Post";
             t.WriteConfig({twice, post});
         }},
        {"LoginFails",
         {.staying = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Eins"));
             t.WriteConfig({ProfileSetup{}}, "falsch");
         }},
        {"StoredElementWhoseMoveFailed",
         {.processed = 3, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Eins"));
             t.AddMail("Eingang", "02.eml", Mail("Zwei"));
             ProfileSetup p;
             p.processed = "Archiviert";
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
             p.processed = "Erledigt";
             t.WriteConfig({p});
             t.AddMail("Eingang", "03.eml", Mail("Drei"));
         }},
        {"FinishedElementArrivesAgain",
         {.processed = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Einmal"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
             t.AddMail("Eingang", "01.eml", Mail("Einmal"));
         }},
        {"BackFromErrorWithSomeFilesStored",
         {.processed = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin({"--fault", "checkinDocBegin:2:fault"});
             t.AddMail("Eingang", "01.eml",
                       Mail("Belege", {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}}));
             ProfileSetup p;
             p.process = "2";
             p.filter = "\\.pdf$";
             p.objShort = {"Dateiname"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
             t.Standin().SetFaults({});
             t.MoveStoreElement("Fehler", "Eingang", "01.eml");
         }},
        {"InDoubtAndFoundInTheArchive",
         {.processed = 2, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin({"--fault", "checkinDocEnd:1:after-502"});
             t.AddMail("Eingang", "01.eml", Mail("Zweifel"));
             t.AddMail("Eingang", "02.eml", Mail("Danach"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
             t.Standin().SetFaults({});
         }},
        {"InDoubtAndNotInTheArchive",
         {.processed = 1, .documents = 1},
         [](PassAgreement& t) {
             t.StartStandin({"--fault", "checkinDocEnd:1:drop"});
             t.AddMail("Eingang", "01.eml", Mail("Zweifel"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p}, "elo", "2");
             EXPECT_EQ(t.RunOnce(), 0);
             t.Standin().SetFaults({});
         }},
        {"InDoubtWithoutARecordToSearchFor",
         {.toError = 1},
         [](PassAgreement& t) {
             t.StartStandin({"--fault", "checkinDocEnd:1:after-502"});
             t.AddMail("Eingang", "01.eml", Mail("Alt"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
             t.Standin().SetFaults({});
             // As an earlier version left it.
             t.ChangeJournal("UPDATE documents SET folder_id = NULL");
         }},
        {"InDoubtAndFoundTwiceInTheArchive",
         {.toError = 1},
         [](PassAgreement& t) {
             t.StartStandin();
             t.AddMail("Eingang", "01.eml", Mail("Angebot"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             // Stored once, forgotten, then stored again without an answer.
             EXPECT_EQ(t.RunOnce(), 0);
             t.MoveStoreElement("Erledigt", "Eingang", "01.eml");
             // Forgets the first element listed in the journal, so the next pass stores it again.
             EXPECT_EQ(t.RunProgram({"--forget", t.FirstJournalNumber()}), 0) << t.Output();
             t.Standin().SetFaults({"checkinDocEnd:1:after-502"});
             EXPECT_EQ(t.RunOnce(), 0);
             t.Standin().SetFaults({});
         }},
        {"InDoubtAndTheSearchFails",
         {.staying = 3},
         [](PassAgreement& t) {
             t.StartStandin({"--fault", "checkinDocEnd:1:after-502"});
             t.AddMail("Eingang", "01.eml", Mail("Zweifel"));
             t.AddMail("Eingang", "02.eml", Mail("Wartet"));
             t.AddMail("Eingang", "03.eml", Mail("Wartet auch"));
             ProfileSetup p;
             p.objShort = {"Betreff"};
             t.WriteConfig({p});
             EXPECT_EQ(t.RunOnce(), 0);
         },
         {"findFirstSords:*:fault"}},
    };
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, PassAgreement, testing::ValuesIn(PassAgreement::Cases()),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                             return info.param.name;
                         });

TEST_P(PassAgreement, TheTestRunReportsWhatThePassDoes) {
    // Prepares the state through the case's setUp, then compares the test run with the pass.
    GetParam().setUp(*this);
    RunBothAndCompare();
}

} // namespace
} // namespace qv::test
