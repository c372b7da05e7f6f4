// The import journal: what it records survives reopening, states and pending
// steps change as the pass tells it, old entries expire, an administrator can
// forget an element, and a file it cannot use is reported in German.

#include "common/platform/RegularFile.h"
#include "journal/ImportJournal.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/System.h"
#include "tests/support/platform/SpecialFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>

using testing::HasSubstr;
using testing::SizeIs;

namespace qv {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;

const JournalElementKey kMail{"eMails", "id-1"};
const JournalElementSummary kSummary{"Rechnung", "hans@example.de", "11.03.2026 14:02:07"};

// A document recorded as the pass records it: begun, then stored.
void Store(TImportJournal& journal, const JournalElementKey& key, const std::string& hash,
           const std::string& fileName, std::int32_t objId, bool note, bool script) {
    // BeginStore commits the document and returns its id, which CompleteStore needs. Until
    // CompleteStore runs, the document counts as in doubt, as the test at 141 shows.
    const std::int64_t id = journal.BeginStore(key, kSummary, hash, fileName);
    journal.CompleteStore(id, objId, note, script);
}

// Each test gets a fresh temporary folder. The journal's clock is the fixture's now_, so a test
// can move time forward without waiting.
class ImportJournalTest : public testing::Test {
protected:
    std::string File() const { return folder_.File("journal.sqlite"); }
    TImportJournal Open() {
        // The lambda captures this, so later changes to now_ are seen by a journal that is already
        // open. A journal made here must not outlive the fixture.
        return TImportJournal(File(), [this] { return now_; });
    }

    test::TempFolder folder_;
    // The starting time in seconds is arbitrary. Stored documents take it as storedAt, as checked
    // at 70.
    std::int64_t now_ = 1'800'000'000;
};

TEST_F(ImportJournalTest, StoredDocumentsSurviveReopeningWithTheirPendingSteps) {
    {
        TImportJournal journal = Open();
        EXPECT_FALSE(journal.Find(kMail));
        Store(journal, kMail, "hash-a", "a.pdf", 12, true, true);
        // A second hash under the same key adds a second document. The documents come back in the
        // order they were stored, so [0] is a.pdf.
        Store(journal, kMail, "hash-b", "b.pdf", 13, false, false);
        // The identity is the same as kMail but the profile differs, so this is a separate
        // element.
        Store(journal, {"Faxe", "id-1"}, "hash-a", "fax.tif", 14, false, false);
    }
    TImportJournal journal = Open();
    const auto element = journal.Find(kMail);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->state, JournalElementState::Open);
    EXPECT_EQ(element->summary.subject, "Rechnung");
    ASSERT_THAT(element->documents, SizeIs(2));
    const JournalDocument& a = element->documents[0];
    EXPECT_EQ(a.hash, "hash-a");
    EXPECT_EQ(a.fileName, "a.pdf");
    EXPECT_EQ(a.objId, 12);
    EXPECT_TRUE(a.notePending);
    EXPECT_TRUE(a.scriptPending);
    EXPECT_EQ(a.storedAt, now_);

    // Pending steps are cleared per document by its id. The element state is set per key.
    journal.SetNoteDone(a.id);
    journal.SetScriptDone(a.id);
    journal.SetState(kMail, JournalElementState::Finished);
    const auto after = journal.Find(kMail);
    EXPECT_FALSE(after->documents[0].notePending);
    EXPECT_FALSE(after->documents[0].scriptPending);
    EXPECT_EQ(after->state, JournalElementState::Finished);
    EXPECT_THAT(journal.Find({"Faxe", "id-1"})->documents, SizeIs(1)) << "profiles are apart";
}

TEST_F(ImportJournalTest, AJournalOpenedForReadingFindsButNeverWrites) {
    // Opening a missing file for reading throws instead of creating the file.
    EXPECT_THROW(TImportJournal::OpenForReading(File()), JournalError);
    EXPECT_EQ(platform::KindOfEntry(File()), platform::EntryKind::Missing)
        << "reading creates no journal";
    {
        TImportJournal journal = Open();
        Store(journal, kMail, "hash-a", "a.pdf", 12, false, false);
    }
    const auto reader = TImportJournal::OpenForReading(File());
    ASSERT_TRUE(reader->Find(kMail));
    EXPECT_EQ(reader->Find(kMail)->documents.at(0).objId, 12);
    // A reader rejects any write with JournalError, even for an element it can find.
    EXPECT_THROW(reader->SetState(kMail, JournalElementState::Finished), JournalError);
}

// Nor does it make SQLite's side files ("-wal", "-shm"): a reader leaves
// the folder as it found it, with a writer at work and without, and still
// sees the writer's latest commit; also in a folder whose name holds what a
// URI would read as parameters.
TEST(ImportJournalReading, LeavesNoFileBehindAndSeesTheLatestCommit) {
    // Windows allows no "?" in a name; "#" and "%" end or change a URI as well.
    const test::TempFolder folder(test::kPosixFiles ? "qv_journal_?a=1#%20 x"
                                                    : "qv_journal_&a=1#%20 x");
    const std::string file = folder.File("journal.sqlite");
    // Collects the folder's file names, so the set seen with a reader open can be compared with
    // the set seen without one.
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            found.insert(entry.path().filename().string());
        return found;
    };
    {
        // No clock is passed here, unlike Open() in the fixture.
        TImportJournal writer(file);
        Store(writer, kMail, "hash-a", "a.pdf", 12, false, false);
        // Taken after the writer has stored something, so any side files the writer keeps are
        // included. The reader must add none.
        const auto withWriter = names();
        const auto reader = TImportJournal::OpenForReading(file);
        EXPECT_TRUE(reader->Find(kMail));
        Store(writer, {"Faxe", "id-2"}, "hash-b", "b.tif", 13, false, false);
        // The reader was opened before this commit and must still see it.
        EXPECT_TRUE(reader->Find({"Faxe", "id-2"})) << "a commit after the reader opened";
        EXPECT_EQ(names(), withWriter);
    }
    // Once the writer is closed, only the database file itself may remain.
    const std::set<std::string> alone = {"journal.sqlite"};
    ASSERT_EQ(names(), alone);
    // Both elements, eMails/id-1 and Faxe/id-2, are listed through a fresh reader.
    EXPECT_THAT(TImportJournal::OpenForReading(file)->List(), SizeIs(2));
    EXPECT_EQ(names(), alone);
}

TEST_F(ImportJournalTest, StoringAgainUpdatesTheDocumentAndReopensTheElement) {
    TImportJournal journal = Open();
    Store(journal, kMail, "hash-a", "a.pdf", 12, false, false);
    journal.SetState(kMail, JournalElementState::Error);

    // The element and hash are the same as before, so the existing document is updated: objId 12
    // becomes 20 and notePending turns on. The element moves from Error back to Open.
    Store(journal, kMail, "hash-a", "a.pdf", 20, true, false);

    const auto element = journal.Find(kMail);
    EXPECT_EQ(element->state, JournalElementState::Open);
    ASSERT_THAT(element->documents, SizeIs(1));
    EXPECT_EQ(element->documents[0].objId, 20);
    EXPECT_TRUE(element->documents[0].notePending);
}

TEST_F(ImportJournalTest, DocumentBegunButNotStoredStaysInDoubtUntilAbandoned) {
    TImportJournal journal = Open();
    const std::int64_t id = journal.BeginStore(kMail, kSummary, "hash-a", "a.pdf");
    // A second journal on the same file already sees the begun document, which proves BeginStore
    // committed before CompleteStore.
    EXPECT_TRUE(Open().Find(kMail)->documents.at(0).InDoubt()) << "committed at once";

    // Abandoning removes the document but not the element: Find still returns it, with zero
    // documents.
    journal.AbandonStore(id);
    EXPECT_THAT(journal.Find(kMail)->documents, SizeIs(0));
}

TEST_F(ImportJournalTest, WhatIdentifiesADocumentInDoubtIsKeptAndAnOlderJournalGainsIt) {
    // A journal of the first version, with a document in doubt.
    {
        // Builds a version-1 journal by hand with raw SQLite: user_version 1 and no column for a
        // fingerprint.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &raw), SQLITE_OK);
        // The handle is closed when this block ends, before the journal opens the same file.
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(db.get(), R"sql(
            CREATE TABLE elements (id INTEGER PRIMARY KEY, profile TEXT NOT NULL,
                identity TEXT NOT NULL, subject TEXT NOT NULL, sender TEXT NOT NULL,
                date TEXT NOT NULL, state INTEGER NOT NULL, last_change INTEGER NOT NULL,
                UNIQUE (profile, identity));
            CREATE TABLE documents (id INTEGER PRIMARY KEY,
                element INTEGER NOT NULL REFERENCES elements (id) ON DELETE CASCADE,
                hash TEXT NOT NULL, file_name TEXT NOT NULL, obj_id INTEGER NOT NULL,
                note_pending INTEGER NOT NULL, script_pending INTEGER NOT NULL,
                stored_at INTEGER NOT NULL, UNIQUE (element, hash));
            INSERT INTO elements VALUES (1, 'eMails', 'id-1', 'Rechnung', 'hans', 'heute', 0, 5);
            INSERT INTO documents VALUES (1, 1, 'hash-a', 'a.pdf', 0, 0, 0, 5);
            PRAGMA user_version = 1;)sql",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // A fingerprint handed to BeginStore must read back equal after reopening. Equality is checked
    // with ==.
    const ArchiveFingerprint sent{110, "Rechnung 17", 2,
                                  {{1, "Absender", {"Müller", "Söhne"}}, {51, "ELO_FNAME", {"b.pdf"}}},
                                  4711};
    {
        TImportJournal journal = Open();
        const auto old = journal.Find(kMail);
        ASSERT_TRUE(old);
        EXPECT_TRUE(old->documents.at(0).InDoubt());
        // A document from the old schema reads back with an empty fingerprint.
        EXPECT_FALSE(old->documents.at(0).fingerprint) << "not recorded then";
        journal.BeginStore(kMail, kSummary, "hash-b", "b.pdf", sent);
    }
    // The old element had id 1. The new document joined it rather than creating element 2, which
    // is why FindById(2) finds nothing.
    const auto element = Open().FindById(1);
    ASSERT_TRUE(element);
    ASSERT_THAT(element->documents, SizeIs(2));
    EXPECT_EQ(element->documents[1].fingerprint, sent);
    EXPECT_FALSE(Open().FindById(2));
}

TEST_F(ImportJournalTest, FinishedElementsExpireAfterTheirLastChangeUnlessTouched) {
    TImportJournal journal = Open();
    Store(journal, kMail, "h", "a.pdf", 1, false, false);
    journal.SetState(kMail, JournalElementState::Finished);
    const JournalElementKey touched{"eMails", "touched"};
    Store(journal, touched, "h", "b.pdf", 2, false, false);
    journal.SetState(touched, JournalElementState::Finished);
    // Elements that still wait are never forgotten, however old: stored but
    // not moved, in the error folder, in doubt.
    const JournalElementKey stored{"eMails", "stored"}, inError{"eMails", "error"},
        inDoubt{"eMails", "doubt"};
    Store(journal, stored, "h", "c.pdf", 3, false, false);
    Store(journal, inError, "h", "d.pdf", 4, false, false);
    journal.SetState(inError, JournalElementState::Error);
    journal.BeginStore(inDoubt, kSummary, "h", "e.pdf");
    // Trace: after 89 days, every element is 89 days old, and Touch then resets touched.
    // Expire(90) removes nothing.
    now_ += 89 * kDay;
    // Touch resets the element's last change to the current now_.
    journal.Touch(touched);
    EXPECT_EQ(journal.Expire(90), 0);

    // Now kMail is 91 days old and touched is 2 days old, so only kMail is over 90.
    now_ += 2 * kDay;
    EXPECT_EQ(journal.Expire(0), 0) << "no expiry below one day";
    // Exactly one element, kMail, goes. The others are either too recent (touched) or still
    // waiting.
    EXPECT_EQ(journal.Expire(90), 1);
    EXPECT_FALSE(journal.Find(kMail));
    for (const auto& key : {touched, stored, inError, inDoubt})
        EXPECT_TRUE(journal.Find(key)) << key.identity;
    // After 1002 days since the Touch, touched expires as well. The three waiting elements stay.
    now_ += 1000 * kDay;
    EXPECT_EQ(journal.Expire(90), 1);
    for (const auto& key : {stored, inError, inDoubt})
        EXPECT_TRUE(journal.Find(key)) << key.identity;
}

TEST_F(ImportJournalTest, RekeyKeepsTheDocumentsAndNeverMergesTwoElements) {
    TImportJournal journal = Open();
    Store(journal, kMail, "h", "a.pdf", 1, false, false);
    Store(journal, {"eMails", "taken"}, "h", "b.pdf", 2, false, false);

    // The target identity is taken, so Rekey leaves both elements as they were instead of merging
    // them or throwing.
    journal.Rekey(kMail, "taken");
    EXPECT_EQ(journal.Find(kMail)->documents.at(0).objId, 1) << "a taken identity stays apart";
    // A free identity moves the element with its documents: the old key no longer finds anything.
    journal.Rekey(kMail, "id-2");
    EXPECT_FALSE(journal.Find(kMail));
    EXPECT_EQ(journal.Find({"eMails", "id-2"})->documents.at(0).objId, 1);
    EXPECT_EQ(journal.Find({"eMails", "taken"})->documents.at(0).objId, 2);
}

TEST_F(ImportJournalTest, ForgetRemovesTheElementWithItsDocuments) {
    TImportJournal journal = Open();
    Store(journal, kMail, "h", "a.pdf", 1, false, false);
    const auto listed = journal.List();
    ASSERT_THAT(listed, SizeIs(1));
    EXPECT_THAT(listed[0].documents, SizeIs(1));

    // No element has this id, so Forget reports false and removes nothing.
    EXPECT_FALSE(journal.Forget(listed[0].id + 1));
    EXPECT_TRUE(journal.Forget(listed[0].id));
    EXPECT_FALSE(journal.Find(kMail));
    EXPECT_THAT(journal.List(), SizeIs(0));
}

TEST_F(ImportJournalTest, FileIsReadableByItsOwnerOnly) {
    if (!test::kPosixFiles)
        GTEST_SKIP() << "Windows hält die Rechte in einer Zugriffsliste, nicht in Rechte-Bits.";
    // Constructing the journal creates the file. The unnamed object closes it at once.
    Open();
    const auto perms = std::filesystem::status(File()).permissions();
    // Masking with perms::all keeps only the permission bits, which must be exactly 0600.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ImportJournalTest, UnusableFilesAreReportedInGerman) {
    // Each case gives a file name, the content to write first, and a fragment the error message
    // must contain.
    const struct {
        std::string name;
        std::string content;
        std::string message;
    } cases[] = {
        {"fehlt/journal.sqlite", "",
         "kann nicht angelegt werden: Datei oder Ordner nicht gefunden"},
        {"kaputt.sqlite", std::string(4096, 'x'), "die Datei ist keine Journaldatenbank."},
    };
    // An empty content means nothing is written. For the first case, the folder "fehlt" does not
    // exist, so the file cannot be created.
    for (const auto& c : cases) {
        // 4096 bytes of 'x' give an existing file that SQLite cannot use as a journal.
        if (!c.content.empty())
            test::WriteFile(folder_.Path() / c.name, c.content);
        try {
            TImportJournal journal(folder_.File(c.name));
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << c.name << " opened";
        } catch (const JournalError& e) {
            // Matching a substring lets the message carry the path or other context around the
            // German text.
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
        }
    }
}

} // namespace
} // namespace qv
