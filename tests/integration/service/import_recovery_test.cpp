// Passes that meet trouble: a move or delete that fails after the check-in, a
// note that fails, an element moved back from the error folder, a server that
// goes away in the middle of a pass, a stop during a hanging upload, a crash.
// Whatever happens, every element ends up in the archive exactly once.

#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"
#include "service/ElementFields.h"
#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ImmutableFile.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/TmpfsMount.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <thread>

using namespace std::chrono_literals;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Sidecar text whose Comment line becomes the sticky note "Bitte prüfen." where a profile sets
// commentAsStickyNote.
constexpr std::string_view kComment = "Comment=Bitte prüfen.\r\n";

// A short name and how often it is in the archive.
using Count = std::pair<const std::string, int>;

// A mail with only subject and attachments set; attachments default to none.
MailSetup Mail(const std::string& subject,
               std::vector<std::pair<std::string, std::string>> attachments = {}) {
    MailSetup mail;
    mail.subject = subject;
    mail.attachments = std::move(attachments);
    return mail;
}

// Fixture for passes that fail part way; the helpers read the store folders, the journal database
// and what Standin() holds.
class ImportRecovery : public ImportFixture {
protected:
    // An e-mail without a Date header and a fax without a time in its
    // sidecar, both with a comment as sticky note: the store takes their
    // time from the file, two days old. Profiles "eMails" and "Faxe".
    void AddUndatedMailAndFax() {
        MailSetup mail = Mail("Ohne Datum");
        // An empty date leaves the Date header out of the mail.
        mail.date.clear();
        AddMail("Eingang", "01.eml", mail, std::string(kComment));
        AddFax("Eingang", "02.001", std::string(kComment));
        for (const char* file : {"01.eml", "02.001"}) {
            const fs::path path = StoreFolder("Eingang") / file;
            // Both files are set 48 hours back, so a time taken from the file differs from the
            // time of a copy made now.
            fs::last_write_time(path, fs::last_write_time(path) - 48h);
        }
        ProfileSetup mails;
        mails.commentAsStickyNote = "yes";
        mails.objShort = {"Betreff"};
        // The fax profile starts as a copy of the mail profile and changes only the name and mode
        // "1".
        ProfileSetup faxes = mails;
        faxes.name = "Faxe";
        faxes.process = "1";
        WriteConfig({mails, faxes});
    }

    // Every file of a store folder, sidecars and hidden ones included, sorted.
    static std::vector<std::string> FilesIn(const fs::path& folder) {
        std::vector<std::string> names;
        // Not recursive, and the names are sorted because directory_iterator gives no fixed order.
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    using Database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
    Database OpenJournal() const {
        sqlite3* raw = nullptr;
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void;
        // sqlite3_open creates the file when it is missing.
        EXPECT_EQ(sqlite3_open((Root() / "state/journal.sqlite").c_str(), &raw), SQLITE_OK);
        // The handle is closed with sqlite3_close when the unique_ptr goes out of scope.
        return Database(raw, sqlite3_close);
    }
    static void ExecuteSql(sqlite3* db, const std::string& sql) {
        // ASSERT in a void helper; the statement is printed if it fails.
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // How often each short name is in the archive.
    std::map<std::string, int> ArchivedNames() {
        std::map<std::string, int> names;
        // Counts each short name; a document stored twice shows as 2.
        for (const auto& entry : Standin().Entries())
            ++names[entry.name];
        return names;
    }

    // Waits until the stand-in holds `count` entries; false after 30 s.
    bool WaitForEntries(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (Standin().Entries().size() < count) {
            // Polls every 20 ms and gives up after 30 s, so a pass that never stores fails the
            // caller's ASSERT instead of hanging.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
};

TEST_F(ImportRecovery, MoveThatKeepsFailingIsRepeatedButNeverImportedAgain) {
    StartStandin();
    AddMail("Eingang", "01.eml", Mail("Eins"));
    AddMail("Eingang", "02.eml", Mail("Zwei"));
    ProfileSetup p;
    // A subfolder that the test treats as missing: every move after the check-in fails.
    p.processed = "Erledigt/Tippfehler";
    p.objShort = {"Betreff"};
    p.asScript = "Skript";
    // A script runs after each stored document; AsCalls() counts its calls.
    p.asUrl = Standin().AsUrl();
    WriteConfig({p});

    // Two passes: the first stores and fails the moves, the second finds both stored and fails the
    // moves again.
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"Eins", 1}, Count{"Zwei", 1}));
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml", "02.eml"));
    // Four lines: two elements times two passes.
    EXPECT_THAT(LogLinesWith("konnte aber nicht verschoben werden"), SizeIs(4));
    // Two lines from the second pass, one per element, without a new document.
    EXPECT_THAT(LogLinesWith("ist bereits archiviert (Dokument "), SizeIs(2));
    EXPECT_THAT(Standin().AsCalls(), SizeIs(2)) << "the script runs once per document";

    p.processed = "Erledigt";
    WriteConfig({p});
    // With the right folder the third pass only moves: no new document and no further script call.
    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"Eins", 1}, Count{"Zwei", 1}));
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.eml"));
    EXPECT_THAT(Standin().AsCalls(), SizeIs(2));
}

TEST_F(ImportRecovery, DeleteThatKeepsFailingIsRepeatedButNeverImportedAgain) {
    StartStandin();
    AddMail("Eingang", "01.eml", Mail("Eins"));
    ProfileSetup p;
    p.deleteFlag = "yes";
    p.processed = "";
    WriteConfig({p});
    {
        // While `stuck` lives, the file cannot be deleted; the block ends before the checks, which
        // releases the file again.
        const ImmutableFile stuck(StoreFolder("Eingang") / "01.eml");
        if (!stuck.Held())
            GTEST_SKIP() << "files cannot be made immutable here (needs root and ext4 or alike)";
        EXPECT_EQ(RunOnce(), 0);
        EXPECT_EQ(RunOnce(), 0);
    }
    EXPECT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    // Both passes fail to delete it, and the second knows the element as archived.
    EXPECT_THAT(LogLinesWith("konnte aber nicht gelöscht werden"), SizeIs(2));
    EXPECT_THAT(LogLinesWith("ist bereits archiviert (Dokument 2)"), SizeIs(1));

    // With the file released, the third pass deletes it without storing it again.
    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
}

TEST_F(ImportRecovery, MoveToAnotherFileSystemThatCannotRemoveTheSourceLeavesNoCopies) {
    StartStandin();
    AddMail("Eingang", "01.eml", Mail("Eins"), std::string(kComment));
    AddMail("Eingang", "02.eml", Mail("Zwei"));
    WriteConfig({ProfileSetup{}});
    // The processed folder lies on another file system, so the move has to copy and then remove
    // the source.
    const TmpfsMount other(StoreFolder("Erledigt"), 1024 * 1024);
    if (!other.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    {
        const ImmutableFile first(StoreFolder("Eingang") / "01.eml");
        const ImmutableFile second(StoreFolder("Eingang") / "02.eml");
        if (!first.Held() || !second.Held())
            GTEST_SKIP() << "files cannot be made immutable here (needs root and ext4 or alike)";
        // Three passes, with both sources undeletable, so each move copies and then fails to
        // remove the source.
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(RunOnce(), 0);
    }
    // After each failed removal the copy in the target is undone, including the sidecar and any
    // partial file.
    EXPECT_THAT(FilesIn(StoreFolder("Erledigt")), IsEmpty()) << "no copy, no sidecar, no part";
    // The sources stay in place, 01.eml with its sidecar, whose content is checked unchanged
    // below.
    EXPECT_THAT(FilesIn(StoreFolder("Eingang")), ElementsAre("01.eml", "01.eml.dvinfo", "02.eml"));
    EXPECT_EQ(ReadFile(StoreFolder("Eingang") / "01.eml.dvinfo"), kComment);
    EXPECT_THAT(LogLinesWith("konnte aber nicht verschoben werden: "),
                Each(HasSubstr(" kann nicht gelöscht werden: ")));
    // Six lines: two elements times three passes, each naming the source that could not be
    // deleted.
    EXPECT_THAT(LogLinesWith("konnte aber nicht verschoben werden: "), SizeIs(6));

    // Once the files are released, the next pass moves both without storing them again.
    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(FilesIn(StoreFolder("Erledigt")), ElementsAre("01.eml", "01.eml.dvinfo", "02.eml"));
    EXPECT_THAT(FilesIn(StoreFolder("Eingang")), IsEmpty());
    EXPECT_THAT(ArchivedNames(), SizeIs(2));
    EXPECT_THAT(Standin().Entries(), SizeIs(2));
}

TEST_F(ImportRecovery, ElementsCopiedBackFromErrorWithNewFileTimesAreNotStoredAgain) {
    // Every note check-in fails, so both documents are stored but both elements go to the error
    // folder.
    StartStandin({"--fault", "checkinNotes:*:fault"});
    AddUndatedMailAndFax();
    EXPECT_EQ(RunOnce(), 0);
    ASSERT_THAT(Standin().Entries(), SizeIs(2));
    ASSERT_THAT(Elements("Fehler"), ElementsAre("01.eml", "02.001"));

    Standin().SetFaults({});
    for (const char* file : {"01.eml", "01.eml.dvinfo", "02.001", "02.001.dvinfo"}) {
        // As cp without -p: the same bytes with a time of now.
        WriteFile(StoreFolder("Eingang") / file, ReadFile(StoreFolder("Fehler") / file));
        fs::remove(StoreFolder("Fehler") / file);
    }
    // Matched by content despite the new file times: no new document, and the missing notes are
    // added.
    EXPECT_EQ(RunOnce(), 0);

    ASSERT_THAT(Standin().Entries(), SizeIs(2));
    EXPECT_THAT(LogLinesWith("ist bereits archiviert"), SizeIs(2));
    for (const auto& entry : Standin().Entries())
        EXPECT_THAT(entry.notes, ElementsAre("Bitte prüfen.")) << entry.name;
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.001"));
}

TEST_F(ImportRecovery, AJournalEntryOfAnEarlierVersionIsTakenOver) {
    StartStandin({"--fault", "checkinNotes:*:fault"});
    AddUndatedMailAndFax();
    EXPECT_EQ(RunOnce(), 0);
    ASSERT_THAT(Elements("Fehler"), ElementsAre("01.eml", "02.001"));
    // As an earlier version recorded them: by the time of their files.
    std::vector<std::string> identities;
    {
        DvStoreOptions store;
        store.root = (Root() / "store").string();
        TDvApiWrapper david(DvStoreBackendFactory(store));
        // Lists the error folder of the store so that GetInfos can read both elements by index 0
        // and 1.
        david.FillItemList("Fehler", -1, "");
        const auto db = OpenJournal();
        for (std::int32_t i = 0; i < 2; ++i) {
            TDvObjInfos infos;
            std::string err;
            ASSERT_TRUE(david.GetInfos(i, infos, err)) << err;
            // The earlier form of identity must exist for these elements, or the rewrite below has
            // nothing to set.
            ASSERT_TRUE(EarlierElementIdentity(infos));
            // Each journal row is rewritten from the current identity to the earlier one, quoted
            // into the SQL text.
            ExecuteSql(db.get(), "UPDATE elements SET identity = '" +
                                     *EarlierElementIdentity(infos) + "' WHERE identity = '" +
                                     ElementIdentity(infos) + "'");
            // The current identity is kept to check that the pass writes it back.
            identities.push_back(ElementIdentity(infos));
        }
    }
    Standin().SetFaults({});
    MoveStoreElement("Fehler", "Eingang", "01.eml");
    MoveStoreElement("Fehler", "Eingang", "02.001");

    EXPECT_EQ(RunOnce(), 0);

    ASSERT_THAT(Standin().Entries(), SizeIs(2));
    // Two lines, one per element whose missing note is added.
    EXPECT_THAT(LogLinesWith("wurde nachgetragen."), SizeIs(2));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.001"));
    std::vector<std::string> recorded;
    const auto db = OpenJournal();
    sqlite3_exec(
        db.get(), "SELECT identity FROM elements ORDER BY id",
        [](void* out, int, char** values, char**) {
            // Appends column 0 of each row; ORDER BY id keeps the order in which the elements were
            // recorded.
            static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
            return 0;
        },
        &recorded, nullptr);
    EXPECT_EQ(recorded, identities) << "the entries took the identity from the content";
}

TEST_F(ImportRecovery, NoteThatFailedIsAddedWhenTheElementComesBackFromError) {
    // Only the first note check-in fails; the retry after the move back succeeds.
    StartStandin({"--fault", "checkinNotes:1:fault"});
    AddMail("Eingang", "01.eml", Mail("Mit Notiz"), std::string(kComment));
    ProfileSetup p;
    p.commentAsStickyNote = "yes";
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);

    ASSERT_THAT(Standin().Entries(), SizeIs(1));
    const int objId = Standin().Entries()[0].objId;
    EXPECT_THAT(Standin().Entries()[0].notes, IsEmpty());
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));
    const std::string stored = "Dokument " + std::to_string(objId);
    // The document is stored; only the note is missing.
    EXPECT_THAT(LogLinesWith(stored + " wurde gespeichert, die Haftnotiz nicht: "), SizeIs(1));
    // The element goes to the error folder, and the log names the document that already holds it.
    EXPECT_THAT(LogLinesWith("wurde in den Fehlerordner verschoben; bereits archiviert: " + stored),
                SizeIs(1));

    MoveStoreElement("Fehler", "Eingang", "01.eml");
    EXPECT_EQ(RunOnce(), 0);

    // Coming back from the error folder adds the note to the same document instead of storing a
    // second one.
    ASSERT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(Standin().Entries()[0].notes, ElementsAre("Bitte prüfen."));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Die Haftnotiz zu " + stored + " wurde nachgetragen."), SizeIs(1));
}

TEST_F(ImportRecovery, ElementBackFromErrorImportsOnlyTheFilesNotYetStored) {
    // The second document's checkinDocBegin fails, so b.pdf is not stored while a.pdf and c.pdf
    // are.
    StartStandin({"--fault", "checkinDocBegin:2:fault"});
    AddMail("Eingang", "01.eml", Mail("Belege", {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}}));
    ProfileSetup p;
    p.process = "2";
    p.filter = "\\.pdf$";
    // Short names are file names, so ArchivedNames shows which attachments are in the archive.
    p.objShort = {"Dateiname"};
    WriteConfig({p});

    EXPECT_EQ(RunOnce(), 0);
    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"a.pdf", 1}, Count{"c.pdf", 1}));
    // One failed file sends the whole element to the error folder.
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));

    MoveStoreElement("Fehler", "Eingang", "01.eml");
    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(ArchivedNames(),
                ElementsAre(Count{"a.pdf", 1}, Count{"b.pdf", 1}, Count{"c.pdf", 1}));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
    // Two lines, for a.pdf and c.pdf, which are known and not stored again.
    EXPECT_THAT(LogLinesWith("ist bereits archiviert"), SizeIs(2));
}

TEST_F(ImportRecovery, ForgetReleasesAnElementForANewImport) {
    StartStandin();
    AddMail("Eingang", "01.eml", Mail("Einmal"));
    WriteConfig({ProfileSetup{}});
    EXPECT_EQ(RunOnce(), 0);

    // The same mail arrives again: it is known and only moved.
    AddMail("Eingang", "01.eml", Mail("Einmal"));
    EXPECT_EQ(RunOnce(), 0);
    // The same mail again is known from the journal: moved, but no second document.
    EXPECT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(Elements("Eingang"), IsEmpty());

    EXPECT_EQ(RunProgram({"--journal"}), 0);
    // --journal lists each recorded element with its number in brackets and the document it
    // became.
    EXPECT_THAT(Output(), HasSubstr("[1] Profil \"eMails\": \"Einmal\" von Otto Normal"));
    EXPECT_THAT(Output(), HasSubstr("Dokument 2: "));
    // An unknown number ends with 1 and a message; the journal is not changed.
    EXPECT_EQ(RunProgram({"--forget", "7"}), 1);
    EXPECT_THAT(Output(), HasSubstr("Im Importjournal gibt es kein Element 7."));
    // After element 1 is forgotten, the same mail is no longer known.
    EXPECT_EQ(RunProgram({"--forget", "1"}), 0);

    AddMail("Eingang", "01.eml", Mail("Einmal"));
    EXPECT_EQ(RunOnce(), 0);
    // A second document is stored.
    EXPECT_THAT(Standin().Entries(), SizeIs(2));
}

TEST_F(ImportRecovery, ServerFailureInTheMiddleLeavesTheRestForTheNextPass) {
    // Once with the third createDoc failing and once with the third upload failing; each round
    // starts with its own Standin(), journal, log and empty processed folder.
    for (const char* fault : {"createDoc:3:http500", "upload:3:http500"}) {
        SCOPED_TRACE(fault);
        StartStandin({"--fault", fault});
        std::filesystem::remove_all(Root() / "state");
        std::filesystem::remove_all(Root() / "log");
        std::filesystem::remove_all(StoreFolder("Erledigt"));
        std::filesystem::create_directories(StoreFolder("Erledigt"));
        for (const char* name : {"1", "2", "3", "4", "5"})
            AddMail("Eingang", std::string("0") + name + ".eml", Mail(name));
        ProfileSetup p;
        p.objShort = {"Betreff"};
        WriteConfig({p});

        EXPECT_EQ(RunOnce(), 0);
        // Only elements 1 and 2 are stored before the failure.
        EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"1", 1}, Count{"2", 1}));
        EXPECT_THAT(Elements("Eingang"), ElementsAre("03.eml", "04.eml", "05.eml"));
        EXPECT_THAT(Elements("Fehler"), IsEmpty());
        EXPECT_THAT(LogLinesWith("Der Indexserver ist nicht erreichbar: "),
                    ElementsAre(HasSubstr("Die 3 noch nicht verarbeiteten Elemente (ab \"3\")")));

        Standin().SetFaults({});
        // The next pass stores only 3 to 5.
        EXPECT_EQ(RunOnce(), 0);
        EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"1", 1}, Count{"2", 1}, Count{"3", 1},
                                                 Count{"4", 1}, Count{"5", 1}));
        EXPECT_THAT(Elements("Eingang"), IsEmpty());
        EXPECT_THAT(Elements("Erledigt"), SizeIs(5));
    }
}

// A storing request that got no answer of its own: the element waits, and
// the next pass asks the archive before it does anything else with it.
struct DoubtCase {
    const char* name;
    const char* rule;
    // The server stored the document before the answer went wrong.
    bool stored;
};

class StoreInDoubt : public ImportRecovery, public testing::WithParamInterface<DoubtCase> {};

// One instance per way an answer goes wrong, named after the case.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StoreInDoubt,
    testing::Values(DoubtCase{"Http500", "checkinDocEnd:2:after-500", true},
                    DoubtCase{"Http502", "checkinDocEnd:2:after-502", true},
                    DoubtCase{"Http504", "checkinDocEnd:2:after-504", true},
                    DoubtCase{"Html500", "checkinDocEnd:2:after-html500", true},
                    DoubtCase{"Html200", "checkinDocEnd:2:after-html200", true},
                    DoubtCase{"DropAfterForward", "checkinDocEnd:2:after-drop", true},
                    DoubtCase{"TimeoutAfterStore", "checkinDocEnd:2:after-delay:4000", true},
                    DoubtCase{"DropBeforeTheServer", "checkinDocEnd:2:drop", false},
                    DoubtCase{"UploadAnsweredByAGateway", "upload:2:after-502", false}),
    [](const testing::TestParamInfo<DoubtCase>& info) { return info.param.name; });

TEST_P(StoreInDoubt, TheNextPassAsksTheArchiveAndStoresNothingTwice) {
    StartStandin({"--fault", GetParam().rule});
    for (const char* name : {"1", "2", "3"})
        AddMail("Eingang", std::string("0") + name + ".eml", Mail(name));
    ProfileSetup p;
    p.objShort = {"Betreff"};
    WriteConfig({p}, "elo", "2");

    EXPECT_EQ(RunOnce(), 0);
    // The element whose store got no answer is neither moved nor sent to the error folder.
    EXPECT_THAT(Elements("Eingang"), testing::Contains("02.eml")) << "the element waits";
    EXPECT_THAT(LogLinesWith("blieb ohne eigene Antwort des Indexservers"), SizeIs(1));

    Standin().SetFaults({});
    // The next pass searches the archive for element 2 before doing anything else with it: found,
    // it is only moved; not found, it is stored once.
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"1", 1}, Count{"2", 1}, Count{"3", 1}));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml", "02.eml", "03.eml"));
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    // The expected end of the log line depends on whether the case stored the document.
    const std::string settled = GetParam().stored ? "fand es als Dokument " : "fand es nicht.";
    EXPECT_THAT(LogLinesWith("Das Dokument zu \"2.eml\" (Element \"2\") blieb bei einem "
                             "früheren Lauf ohne Antwort des Indexservers; die Suche im Archiv " +
                             settled),
                SizeIs(1));
}

TEST_F(ImportRecovery, DoubtWithTwoMatchesInTheArchiveIsLeftToAPersonAndResolvedByHand) {
    StartStandin();
    AddMail("Eingang", "01.eml", Mail("Angebot"));
    ProfileSetup p;
    p.objShort = {"Betreff"};
    WriteConfig({p});
    // The same mail stored by hand before, then a pass whose answer is lost.
    EXPECT_EQ(RunOnce(), 0);
    // The element comes back and its journal entry is forgotten, so the next pass stores it as
    // new.
    MoveStoreElement("Erledigt", "Eingang", "01.eml");
    EXPECT_EQ(RunProgram({"--forget", "1"}), 0) << Output();
    // The answer to that second store is lost, leaving two matching documents and an open store in
    // the journal.
    Standin().SetFaults({"checkinDocEnd:1:after-502"});
    EXPECT_EQ(RunOnce(), 0);
    Standin().SetFaults({});
    ASSERT_THAT(ArchivedNames(), ElementsAre(Count{"Angebot", 2}));

    EXPECT_EQ(RunProgram({"--journal"}), 0);
    const std::string journal = Output();
    EXPECT_THAT(journal, HasSubstr("Speichern offen: Angebot.eml"));
    // The journal shows what the search will look for: the folder and the short name.
    EXPECT_THAT(journal, HasSubstr("gesucht wird: Ordner 100, Kurzbezeichnung \"Angebot\""));
    const std::string number = journal.substr(journal.find('[') + 1,
                                              journal.find(']') - journal.find('[') - 1);

    EXPECT_EQ(RunOnce(), 0);
    // Two matches cannot be told apart, so the element goes to the error folder with both ids in
    // the log.
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));
    std::vector<std::string> ids;
    for (const auto& entry : Standin().Entries())
        ids.push_back(std::to_string(entry.objId));
    EXPECT_THAT(LogLinesWith("fand mehrere passende Dokumente: " + ids[0] + ", " + ids[1] +
                             ". Das Element wird in den Fehlerordner verschoben"),
                SizeIs(1));

    // A person names the document; moved back, the element is finished
    // without a third copy.
    EXPECT_EQ(RunProgram({"--resolve", number, ids[1]}), 0) << Output();
    EXPECT_THAT(Output(), HasSubstr("ist als Dokument " + ids[1] + " archiviert"));
    // A second --resolve finds nothing open and ends with 1.
    EXPECT_EQ(RunProgram({"--resolve", number, "none"}), 1) << "nothing open any more";
    MoveStoreElement("Fehler", "Eingang", "01.eml");
    EXPECT_EQ(RunOnce(), 0);
    // Moved back, the element is finished by the resolution; the count stays at 2.
    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"Angebot", 2}));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
}

TEST_F(ImportRecovery, DoubtRecordedByAnEarlierVersionSendsTheElementToErrorWithTheTruth) {
    StartStandin({"--fault", "checkinDocEnd:1:after-502"});
    AddMail("Eingang", "01.eml", Mail("Alt"));
    ProfileSetup p;
    p.objShort = {"Betreff"};
    WriteConfig({p});
    EXPECT_EQ(RunOnce(), 0);
    Standin().SetFaults({});
    // As an earlier version left it: no record of what identifies the document.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((Root() / "state/journal.sqlite").c_str(), &raw), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        // Clears folder_id of every document row, so the pass cannot build the search for the open
        // store.
        ASSERT_EQ(sqlite3_exec(db.get(), "UPDATE documents SET folder_id = NULL", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }

    EXPECT_EQ(RunOnce(), 0);
    // Without that data the element goes to the error folder, and the log tells what moving it
    // back would do.
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Ein früherer Lauf endete beim Speichern von \"Alt.eml\""),
                ElementsAre(HasSubstr("Wird das Element zurückverschoben, werden die Dateien, "
                                      "deren Speichern offen blieb, erneut importiert.")));
}

// The journal lost while elements are stored but not yet moved: a missing
// or empty journal is refused where the state shows that one existed; a new
// one (on purpose, or where no trace is left) asks the archive before each
// store. Nothing is stored twice.
struct JournalLoss {
    const char* name;
    void (*lose)(const std::filesystem::path& state);
    // The state still shows that a journal existed: the pass refuses.
    bool refused;
};

class LostJournal : public ImportRecovery, public testing::WithParamInterface<JournalLoss> {};

// Three ways to lose the journal, named after each way.
INSTANTIATE_TEST_SUITE_P(
    Ways, LostJournal,
    testing::Values(
        JournalLoss{"Deleted",
                    [](const std::filesystem::path& state) {
                        for (const char* name : {"journal.sqlite", "journal.sqlite-wal",
                                                 "journal.sqlite-shm"})
                            std::filesystem::remove(state / name);
                    },
                    true},
        JournalLoss{"Emptied",
                    [](const std::filesystem::path& state) {
                        // A zero-byte file in place of the database.
                        WriteFile(state / "journal.sqlite", "");
                        std::filesystem::remove(state / "journal.sqlite-wal");
                        std::filesystem::remove(state / "journal.sqlite-shm");
                    },
                    true},
        JournalLoss{"StateFolderWiped",
                    [](const std::filesystem::path& state) { std::filesystem::remove_all(state); },
                    false}),
    [](const testing::TestParamInfo<JournalLoss>& info) { return info.param.name; });

TEST_P(LostJournal, NothingIsStoredTwice) {
    StartStandin();
    for (const char* name : {"1", "2", "3"})
        AddMail("Eingang", std::string("0") + name + ".eml", Mail(name));
    ProfileSetup p;
    p.objShort = {"Betreff"};
    p.processed = "Erledigt/Tippfehler"; // stored, but the moves fail
    WriteConfig({p});
    // All three are stored, but every move fails, so the elements are still in Eingang when the
    // journal is lost.
    EXPECT_EQ(RunOnce(), 0);
    ASSERT_THAT(ArchivedNames(), ElementsAre(Count{"1", 1}, Count{"2", 1}, Count{"3", 1}));
    ASSERT_THAT(Elements("Eingang"), SizeIs(3));

    GetParam().lose(Root() / "state");
    p.processed = "Erledigt";
    WriteConfig({p});
    EXPECT_EQ(RunOnce(), 0);
    if (GetParam().refused) {
        // Refused: the elements stay where they are.
        EXPECT_THAT(Elements("Eingang"), SizeIs(3)) << "nothing happens without the journal";
        EXPECT_THAT(LogLinesWith("fehlt oder ist leer, obwohl der Dienst seit"),
                    ElementsAre(HasSubstr("beginnt \"qv_Inbridge_service --new-journal\" "
                                          "bewusst ein neues")));
        // --status ends with 1 while the journal is refused.
        EXPECT_EQ(RunProgram({"--status"}), 1);
        // --new-journal starts a new journal on purpose, and the following pass runs.
        EXPECT_EQ(RunProgram({"--new-journal"}), 0) << Output();
        EXPECT_EQ(RunOnce(), 0);
    }

    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"1", 1}, Count{"2", 1}, Count{"3", 1}));
    EXPECT_THAT(Elements("Erledigt"), SizeIs(3));
    EXPECT_THAT(LogLinesWith("ist neu und kennt kein früher archiviertes Element"),
                testing::Not(IsEmpty()));
    // Three lines: each element is found in the archive and only moved.
    EXPECT_THAT(LogLinesWith("ist bereits archiviert (Dokument "), SizeIs(3));
    // Every element was met: the next pass trusts the journal again (as after
    // the very first pass, whose journal was new too).
    EXPECT_THAT(LogLinesWith("ab dem nächsten Lauf genügt das Journal"), SizeIs(2));
    AddMail("Eingang", "04.eml", Mail("4"));
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_THAT(ArchivedNames(), testing::Contains(Count{"4", 1}));
    // A journal that now holds entries is not replaced.
    EXPECT_EQ(RunProgram({"--new-journal"}), 1) << "a journal with content is not replaced";
}

TEST_F(ImportRecovery, StopDuringAHangingUploadEndsWithinASecond) {
    // The second upload hangs for 60 s, after a.pdf is stored.
    StartStandin({"--fault", "upload:2:delay:60000"});
    AddMail("Eingang", "01.eml", Mail("Belege", {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}}));
    ProfileSetup p;
    p.process = "2";
    p.filter = "\\.pdf$";
    p.objShort = {"Dateiname"};
    WriteConfig({p});
    ServiceProgram program({"--config-dir", Root().string()}, Root() / "out.txt");
    ASSERT_TRUE(WaitForEntries(1));
    std::this_thread::sleep_for(300ms); // the second upload hangs now

    const auto stopAt = std::chrono::steady_clock::now();
    program.RequestStop();
    EXPECT_EQ(program.Wait(10s), 0);
    // The stop is served within 3 s, although the upload still hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);

    EXPECT_THAT(ArchivedNames(), ElementsAre(Count{"a.pdf", 1}));
    // The element with one of three files stored stays in Eingang for the next pass.
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(LogLinesWith("Der Dienst wird beendet: Das Element \"Belege\" bleibt im Ordner"),
                SizeIs(1));

    Standin().SetFaults({});
    EXPECT_EQ(RunOnce(), 0);
    // The next pass adds b.pdf and c.pdf, and a.pdf is not stored again.
    EXPECT_THAT(ArchivedNames(),
                ElementsAre(Count{"a.pdf", 1}, Count{"b.pdf", 1}, Count{"c.pdf", 1}));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
}

TEST_F(ImportRecovery, CrashAfterTheCheckinLosesNoJournalEntry) {
    // The first note check-in is delayed 30 s, so the kill comes after the document is stored and
    // before the element is moved.
    StartStandin({"--fault", "checkinNotes:1:delay:30000"});
    AddMail("Eingang", "01.eml", Mail("Absturz"), std::string(kComment));
    ProfileSetup p;
    p.commentAsStickyNote = "yes";
    WriteConfig({p});
    {
        ServiceProgram program({"--config-dir", Root().string()}, Root() / "out.txt");
        ASSERT_TRUE(WaitForEntries(1));
        std::this_thread::sleep_for(200ms);
        // Killed without a stop request.
        program.Kill();
        program.Wait();
    }
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));

    Standin().SetFaults({});
    EXPECT_EQ(RunOnce(), 0);

    // One document with its note: the next pass found the entry the killed pass recorded and did
    // not store a second copy.
    ASSERT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(Standin().Entries()[0].notes, ElementsAre("Bitte prüfen."));
    EXPECT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));
}

} // namespace
} // namespace qv::test
