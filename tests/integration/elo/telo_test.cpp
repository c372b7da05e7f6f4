// TElo against the Indexserver stand-in on loopback: login, ticket expiry,
// timeouts, document import with its index rules, masks, keys and users.

#include "common/DateTime.h"
#include "elo/U_ELO.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::StandinEntry;
using test::StandinProcess;

// Splits one index value into several items on import. For example "a¶b¶c" travels as a, b, c,
// "x¶" as x alone, and "p¶¶q" as p, "", q.
constexpr std::string_view kSep = "\xC2\xB6"; // U+00B6
constexpr std::int32_t kInbox = 100;
constexpr std::int32_t kInvoiceMask = 2; // "Rechnung": 6 lines, the last prefilled

// Today's local date at midnight, in the yyyyMMddhhmmss form the entries carry. Month and day are
// zero-padded, so month 2 becomes "02". The import falls back to this date when the given date is
// empty or unusable.
std::string Today() {
    const LocalDateTime now = ToLocal(std::chrono::system_clock::now());
    return std::to_string(now.year) + IntToStrZeroPad(now.month, 2) + IntToStrZeroPad(now.day, 2) +
           "000000";
}

class TEloTest : public ::testing::Test {
protected:
    // A standin per test; `args` for the special ones.
    StandinProcess& Standin(std::vector<std::string> args = {}) {
        if (!standin_)
            standin_ = std::make_unique<StandinProcess>(std::move(args));
        return *standin_;
    }

    // Logs in with a fixed user and asserts success with an empty error. A failed ASSERT here ends
    // only this helper, and the calling test goes on.
    void Connect(TElo& elo, const std::string& password = "elo") {
        elo.SetIXUrl(Standin().IxUrl());
        elo.SetUsername("Administrator");
        elo.SetPassword(password);
        std::string error;
        ASSERT_TRUE(elo.Login(error)) << error;
        ASSERT_TRUE(error.empty());
    }

    // Writes into the test's temp folder and returns the full path. The same name overwrites the
    // earlier file.
    std::string WriteFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        test::WriteFile(path, content);
        return path.string();
    }

    // Imports a fresh file; true when it succeeded (true and no error).
    bool Import(TElo& elo, const std::string& objShort, const std::string& docDate,
                std::int32_t& objId, std::string& error, const std::string& fileName = "brief.eml",
                const std::string& content = "Inhalt") {
        // The file is written anew on each call because a successful import deletes it.
        const std::string path = WriteFile(fileName, content);
        const bool ok = elo.ImportDocs(kInbox, objShort, docDate, path, error, objId);
        return ok && error.empty();
    }

    // Copies the current entries into entries_, so the returned pointer stays valid until the next
    // EntryOf. Returns nullptr when no entry has that objId.
    const StandinEntry* EntryOf(std::int32_t objId) {
        entries_ = Standin().Entries();
        for (const StandinEntry& e : entries_)
            if (e.objId == objId)
                return &e;
        return nullptr;
    }

    const test::TempFolder dir_{"telo"};
    std::unique_ptr<StandinProcess> standin_;
    std::vector<StandinEntry> entries_;
};

TEST_F(TEloTest, LoginOpensASessionAndAWrongPasswordDoesNot) {
    TElo elo;
    Connect(elo);
    EXPECT_TRUE(elo.Connected());
    EXPECT_EQ(elo.IXInterval(), 600);
    const auto left = elo.TimeOut() - std::chrono::system_clock::now();
    EXPECT_GT(left, std::chrono::seconds(595));
    EXPECT_LE(left, std::chrono::seconds(600));
    EXPECT_FALSE(elo.FIXci().ticket().empty());
    EXPECT_FALSE(elo.FIXconst().IsNone());
    elo.Logout();
    EXPECT_FALSE(elo.Connected());

    // The address without its last "/" works the same.
    TElo noSlash;
    // Drops the last character of the address, its "/".
    noSlash.SetIXUrl(Standin().IxUrl().substr(0, Standin().IxUrl().size() - 1));
    noSlash.SetUsername("Leser");
    noSlash.SetPassword("lesen");
    std::string error;
    EXPECT_TRUE(noSlash.Login(error)) << error;

    TElo wrong;
    wrong.SetIXUrl(Standin().IxUrl());
    wrong.SetUsername("Administrator");
    wrong.SetPassword("falsch");
    EXPECT_FALSE(wrong.Login(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(wrong.Connected());
    // A failed login leaves both the client info and the constants empty.
    EXPECT_TRUE(wrong.FIXci().IsNone());
    EXPECT_TRUE(wrong.FIXconst().IsNone());
}

// Each rule breaks a different login step, and the error must contain the expected text. For
// "login:1:fault" the expected text is "", and find("") always returns 0, so that case only checks
// that the error is not empty.
TEST_F(TEloTest, TransportFailuresDuringLoginCarryTheirText) {
    struct Case {
        const char* rule;
        const char* expected;
    } const cases[] = {
        {"getConstants:1:http500", "HTTP-Fehler 500"},
        // Every call: libcurl retries a request once on a reused connection
        // that closed before answering.
        {"getServerInfo:*:drop", "Übertragungsfehler"},
        {"login:1:fault", ""},
    };
    for (const Case& c : cases) {
        Standin().SetFaults({c.rule});
        TElo elo;
        elo.SetIXUrl(Standin().IxUrl());
        elo.SetUsername("Administrator");
        elo.SetPassword("elo");
        std::string error;
        EXPECT_FALSE(elo.Login(error)) << c.rule;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.rule << ": " << error;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(elo.Connected());
        EXPECT_TRUE(elo.FIXconst().IsNone());
    }
}

// With a 1 s timeout and createDoc delayed by 4 s, the import must give up in under 3 s with the
// timeout text and objId -1.
TEST_F(TEloTest, SlowServerFailsTheCallAtTheTimeout) {
    TElo elo;
    elo::HttpSettings settings;
    settings.timeoutSec = 1;
    elo.SetHttpSettings(settings);
    Connect(elo);
    Standin().SetFaults({"createDoc:1:delay:4000"});
    std::int32_t objId = 0;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Import(elo, "langsam", "", objId, error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    // rfind(prefix, 0) == 0 checks that the error starts with the prefix.
    EXPECT_EQ(error.rfind("Fehler in ImportDocs. Meldung: Zeitüberschreitung bei ", 0), 0u)
        << error;
    EXPECT_EQ(objId, -1);
}

TEST_F(TEloTest, ExpiredTicketIsRenewedByRefreshLogin) {
    // A ticket lifetime of 1 s shows up as IXInterval 1. The 2.5 s sleep lets the ticket expire
    // before the import.
    Standin({"--ticket-lifetime", "1"});
    TElo elo;
    Connect(elo);
    EXPECT_EQ(elo.IXInterval(), 1);
    const std::string firstTicket = elo.FIXci().ticket();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    std::int32_t objId = 0;
    std::string error;
    EXPECT_FALSE(Import(elo, "abgelaufen", "", objId, error));
    EXPECT_FALSE(error.empty());

    // The new ticket must differ from the first one, and imports must work again with it.
    elo.RefreshLogin(); // alive fails on the expired ticket: a new login
    EXPECT_TRUE(elo.Connected());
    EXPECT_NE(elo.FIXci().ticket(), firstTicket);
    EXPECT_TRUE(Import(elo, "erneuert", "", objId, error)) << error;
}

// A settable clock drives the time. Three imports 30 s apart need no alive. A 61 s pause then
// costs one. Six rounds of 55 s each stay under a minute of idle, yet add 330 s, more than half of
// the 600 s ticket, and exactly one more alive is expected.
TEST_F(TEloTest, AliveOnlyWhenTheTicketAgesOrTheSessionIdles) {
    TElo elo;
    DateTime now = std::chrono::system_clock::now();
    elo.SetClock([&now] { return now; });
    Connect(elo); // a ticket of 600 s
    const auto alives = [&] { return Standin().Calls()["alive"]; };
    std::int32_t objId = 0;
    std::string error;

    for (int i = 0; i < 3; ++i) {
        elo.RefreshLogin();
        ASSERT_TRUE(Import(elo, "Brief", "", objId, error)) << error;
        now += std::chrono::seconds(30);
    }
    EXPECT_EQ(alives(), 0) << "a busy session with a young ticket needs no alive";

    now += std::chrono::seconds(61);
    elo.RefreshLogin();
    EXPECT_EQ(alives(), 1) << "after a minute without a call";

    for (int i = 0; i < 6; ++i) { // busy, but the ticket passes half its life
        ASSERT_TRUE(Import(elo, "Brief", "", objId, error)) << error;
        now += std::chrono::seconds(55);
        elo.RefreshLogin();
    }
    EXPECT_EQ(alives(), 2);
    EXPECT_TRUE(elo.Connected());
}

TEST_F(TEloTest, ASessionTheServerForgotIsToldApartAndRenewedByALogin) {
    TElo elo;
    Connect(elo);
    // After the restart the old ticket is unknown. The failure counts as a server failure that
    // lost the session, not as a check-in in doubt, and a plain Login is enough to import again.
    Standin().Restart(); // the server forgets its tickets
    std::int32_t objId = 0;
    std::string error;
    EXPECT_FALSE(Import(elo, "nach dem Neustart", "", objId, error));
    EXPECT_EQ(elo.LastFailure(), TEloFailure::Server);
    EXPECT_TRUE(elo.LastFailureLostSession());
    EXPECT_FALSE(elo.LastCheckinInDoubt());

    ASSERT_TRUE(elo.Login(error)) << error;
    EXPECT_TRUE(Import(elo, "nach dem Neustart", "", objId, error)) << error;
    EXPECT_FALSE(elo.LastFailureLostSession());
}

// OpenConnection needs a logged-in TElo. Three connections import five files each from their own
// threads, giving 15 entries from one login. Logout on a connection sends nothing, and only the
// owner's Logout ends the session.
TEST_F(TEloTest, ConnectionsShareTheSessionAndOnlyItsOwnerLogsOut) {
    TElo elo;
    Connect(elo);
    EXPECT_EQ(TElo().OpenConnection(), nullptr) << "no session, no connection";
    std::vector<std::unique_ptr<TElo>> connections;
    for (int i = 0; i < 3; ++i)
        connections.push_back(elo.OpenConnection());
    std::vector<std::thread> threads;
    std::vector<std::string> errors(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i)
        threads.emplace_back([&, i] {
            TElo& connection = *connections[i];
            connection.MaskId = 0;
            for (int k = 0; k < 5 && errors[i].empty(); ++k) {
                const std::string file =
                    WriteFile("c" + std::to_string(i) + "_" + std::to_string(k) + ".eml", "Inhalt");
                std::int32_t objId = 0;
                if (!connection.ImportDocs(kInbox, "Brief", "", file, errors[i], objId))
                    errors[i] += " (nicht gespeichert)";
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    EXPECT_EQ(Standin().Entries().size(), 15u);
    EXPECT_EQ(Standin().Calls()["login"], 1) << "one session for all";

    for (auto& connection : connections)
        connection->Logout();
    EXPECT_EQ(Standin().Calls()["logout"], 0) << "the session is the owner's";
    std::int32_t objId = 0;
    std::string error;
    EXPECT_TRUE(Import(elo, "danach", "", objId, error)) << error;
    elo.Logout();
    EXPECT_EQ(Standin().Calls()["logout"], 1);
}

// With the clock set 900 ms after TimeOut, a new Login leaves the old ticket alive. With the clock
// 5 s before TimeOut, a new Login ends the old session.
TEST_F(TEloTest, ReloginWithinOneSecondOfTheExpiryKeepsTheOldTicket) {
    TElo elo;
    DateTime now = std::chrono::system_clock::now();
    elo.SetClock([&now] { return now; });
    Connect(elo);
    // A ticket counts as valid when alive with it throws nothing.
    const auto stillValid = [&](const elo::ix::ClientInfo& ci) {
        try {
            elo.ELOIX().alive(ci);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };

    const elo::ix::ClientInfo first = elo.FIXci();
    now = elo.TimeOut() + std::chrono::milliseconds(900);
    std::string error;
    ASSERT_TRUE(elo.Login(error)) << error;
    EXPECT_TRUE(stillValid(first)) << "no logout inside the window";

    const elo::ix::ClientInfo second = elo.FIXci();
    now = elo.TimeOut() - std::chrono::seconds(5);
    ASSERT_TRUE(elo.Login(error)) << error;
    EXPECT_FALSE(stillValid(second)) << "outside the window the old session is ended";
    EXPECT_TRUE(stillValid(elo.FIXci()));
}

TEST_F(TEloTest, ImportStoresEntryIndexLinesFileAndNote) {
    TElo elo;
    Connect(elo);
    elo.MaskId = kInvoiceMask;
    elo.IndexVals = {{0, "a" + std::string(kSep) + "b" + std::string(kSep) + "c"},
                     {1, "x" + std::string(kSep)},
                     {2, "p" + std::string(kSep) + std::string(kSep) + "q"},
                     {3, std::string(300, 'z')}};
    elo.StickyNote = "Bitte prüfen";
    elo.Zusatztext = "Zusatz <&> äöü";
    const std::string content(20000, 'k');
    const std::string path = WriteFile("01_Rechnung.eml", content);
    std::string error;
    std::int32_t objId = 0;
    ASSERT_TRUE(elo.ImportDocs(kInbox, "Rechnung März", "31.12.2013", path, error, objId)) << error;
    EXPECT_EQ(error, "");
    EXPECT_GT(objId, 0);
    // Only a successful import deletes the source file. The refused and failed cases below keep
    // it.
    EXPECT_FALSE(fs::exists(path)) << "the imported file is deleted";

    const StandinEntry* entry = EntryOf(objId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->parentId, "100");
    EXPECT_EQ(entry->maskId, "2");
    EXPECT_EQ(entry->name, "Rechnung März");
    EXPECT_EQ(entry->xDateIso, "20131231000000");
    EXPECT_EQ(entry->desc, "Zusatz <&> äöü");
    EXPECT_EQ(entry->ext, ".eml");
    EXPECT_EQ(entry->size, content.size());
    EXPECT_EQ(entry->notes, std::vector<std::string>{"Bitte prüfen"});

    // The stand-in lists the lines that were sent (positions the server did
    // not fill travel as nil items): the mask's 6, then the file name.
    ASSERT_EQ(entry->objKeys.size(), 7u);
    const auto values = [&](std::size_t i) { return entry->objKeys[i].values; };
    EXPECT_EQ(values(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values(1), (std::vector<std::string>{"x"}));
    EXPECT_EQ(values(2), (std::vector<std::string>{"p", "", "q"}));
    // The 300-character value is cut to 255.
    EXPECT_EQ(values(3), (std::vector<std::string>{std::string(255, 'z')}));
    EXPECT_EQ(values(5), (std::vector<std::string>{"ungeprüft"})) << "server's prefill kept";
    EXPECT_EQ(entry->objKeys[5].name, "Bemerkung");
    EXPECT_EQ(values(6), (std::vector<std::string>{"01_Rechnung.eml"}));
    EXPECT_FALSE(entry->objKeys[6].name.empty());
}

// After Restart the entry is read back from disk. CRLF, a lone CR and a trailing LF must come back
// unchanged.
TEST_F(TEloTest, LineBreaksOfNoteAndTextSurviveAStandinRestart) {
    TElo elo;
    Connect(elo);
    elo.StickyNote = "a\r\nb";
    elo.Zusatztext = "x\r\ny\rz\n";
    std::string error;
    std::int32_t objId = 0;
    ASSERT_TRUE(Import(elo, "Zeilen", "", objId, error)) << error;
    Standin().Restart(); // the entry comes back from the stand-in's data folder
    const StandinEntry* entry = EntryOf(objId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->notes, std::vector<std::string>{"a\r\nb"});
    EXPECT_EQ(entry->desc, "x\r\ny\rz\n");
}

TEST_F(TEloTest, ImportWithoutNoteOrTextNamesTheEntryAfterTheFile) {
    TElo elo;
    Connect(elo);
    elo.MaskId = kInvoiceMask;
    elo.IndexVals = {{5, ""}, {0, "nur" + std::string(kSep)}};
    std::string error;
    std::int32_t objId = 0;
    // An empty short name makes the entry take the file name without its last extension:
    // "02_Anfrage.v1.eml" gives "02_Anfrage.v1". "kein Datum" is no date, so today is used.
    ASSERT_TRUE(Import(elo, "", "kein Datum", objId, error, "02_Anfrage.v1.eml")) << error;
    const StandinEntry* entry = EntryOf(objId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "02_Anfrage.v1");
    EXPECT_EQ(entry->xDateIso, Today());
    EXPECT_EQ(entry->desc, "");
    EXPECT_TRUE(entry->notes.empty());
    ASSERT_EQ(entry->objKeys.size(), 7u);
    EXPECT_TRUE(entry->objKeys[5].values.empty()) << "an empty text clears the prefill";
    EXPECT_EQ(entry->objKeys[6].values, std::vector<std::string>{"02_Anfrage.v1.eml"});
}

// A time part is dropped, single-digit day and month are accepted, and a day of 32 or an empty
// date falls back to today.
TEST_F(TEloTest, DocumentDateCases) {
    TElo elo;
    Connect(elo);
    elo.MaskId = kInvoiceMask;
    const struct {
        const char* docDate;
        std::string expected;
    } cases[] = {
        {"31.12.2013", "20131231000000"},
        {"31.12.2013 14:35:10", "20131231000000"},
        {"1.2.2013", "20130201000000"},
        {"32.01.2013", Today()},
        {"", Today()},
    };
    for (const auto& c : cases) {
        std::string error;
        std::int32_t objId = 0;
        ASSERT_TRUE(Import(elo, "Datum", c.docDate, objId, error)) << error;
        const StandinEntry* entry = EntryOf(objId);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->xDateIso, c.expected) << c.docDate;
    }
}

TEST_F(TEloTest, IndexPositionOutsideTheMaskFailsAndStoresNothing) {
    TElo elo;
    Connect(elo);
    elo.MaskId = kInvoiceMask; // lines 0..5
    for (const std::int32_t position : {6, -1, 50}) {
        elo.IndexVals = {{position, "x"}};
        std::string error;
        std::int32_t objId = 0;
        const std::string path = WriteFile("datei.txt", "x");
        EXPECT_FALSE(elo.ImportDocs(kInbox, "x", "", path, error, objId));
        EXPECT_EQ(
            error.rfind("Fehler in ImportDocs. Meldung: Die Indexzeile " + std::to_string(position),
                        0),
            0u)
            << error;
        EXPECT_EQ(objId, -1);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_TRUE(Standin().Entries().empty());
}

TEST_F(TEloTest, ReplSetTravelsOnlyWithEntries) {
    // Mask 10 comes with a filled replSet, mask 2 with an empty one, which the
    // stand-in refuses: both imports succeed only when the client removes the
    // empty one and keeps the filled one.
    TElo elo;
    Connect(elo);
    // Mask 10 runs first with its filled replSet, then mask 2 with its empty one. IndexVals is
    // cleared so only the mask differs.
    for (const std::int32_t mask : {10, kInvoiceMask}) {
        elo.MaskId = mask;
        elo.IndexVals.clear();
        std::string error;
        std::int32_t objId = 0;
        EXPECT_TRUE(Import(elo, "replSet", "", objId, error)) << mask << ": " << error;
    }
}

// A stand-in that writes the members of its answers' records in reverse
// and checks the member order of every request, as some stacks do: the
// session's ClientInfo, the selectors from getConstants and the Sord and
// Document of createDoc must all go back in schema order.
TEST_F(TEloTest, RecordsAnsweredOutOfSchemaOrderGoBackInSchemaOrder) {
    Standin({"--answer-order", "reversed"});
    TElo elo;
    Connect(elo);
    elo.MaskId = 10; // its prepared Sord has a filled replSet: a record with an array
    elo.IndexVals = {{0, "AZ-7"}};
    elo.StickyNote = "Notiz";
    std::string error;
    std::int32_t objId = 0;
    ASSERT_TRUE(Import(elo, "Rückwärts", "31.12.2013", objId, error)) << error;
    const StandinEntry* entry = EntryOf(objId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Rückwärts");
    EXPECT_EQ(entry->maskId, "10");
    ASSERT_FALSE(entry->objKeys.empty());
    EXPECT_EQ(entry->objKeys.front().values, std::vector<std::string>{"AZ-7"});
    EXPECT_EQ(entry->notes, std::vector<std::string>{"Notiz"});
}

TEST_F(TEloTest, RefusedUploadLeavesObjIdAndArchiveEmpty) {
    TElo elo;
    Connect(elo);
    // When the upload is refused, nothing may be stored: the error starts with "Fehler beim
    // Upload: ", objId is -1 and the file is kept.
    Standin().RefuseUploads(true);
    const std::string path = WriteFile("abgelehnt.pdf", "%PDF");
    std::string error;
    std::int32_t objId = 0;
    EXPECT_FALSE(elo.ImportDocs(kInbox, "x", "", path, error, objId));
    EXPECT_EQ(error.rfind("Fehler beim Upload: ", 0), 0u) << error;
    EXPECT_EQ(objId, -1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(Standin().Entries().empty());
}

TEST_F(TEloTest, FailureAfterCheckinReportsFailureWithTheDocumentStored) {
    TElo elo;
    Connect(elo);
    elo.StickyNote = "Notiz";
    // The note is written after the document is checked in. Failing it leaves a stored document
    // with a valid objId, an error that names that id, and a failure of kind Document.
    Standin().SetFaults({"checkinNotes:1:fault"});
    std::string error;
    std::int32_t objId = 0;
    EXPECT_FALSE(Import(elo, "mit Notiz", "", objId, error));
    EXPECT_GT(objId, 0);
    EXPECT_EQ(error, "Dokument " + std::to_string(objId) +
                         " wurde gespeichert, die Haftnotiz nicht: Fehlerinjektion: Aufruf 1 von "
                         "checkinNotes");
    EXPECT_EQ(elo.LastFailure(), TEloFailure::Document);
    EXPECT_TRUE(EntryOf(objId));
}

TEST_F(TEloTest, MasksKeysUsersAndGroups) {
    TElo elo;
    elo.SetIXUrl(Standin().IxUrl());
    elo.SetUsername("Administrator");
    elo.SetPassword("elo");
    std::string error;
    // readMasks logs in by itself when no session exists, which Connected() then shows.
    elo.readMasks(error); // logs in itself
    ASSERT_EQ(error, "");
    EXPECT_TRUE(elo.Connected());
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    for (const TMaskEntry& m : elo.MaskList) {
        names.push_back(m.MaskName);
        ids.push_back(m.MaskID);
    }
    // Names and ids come in the order shown, and the two ids line up by position with the names.
    EXPECT_EQ(names, (std::vector<std::string>{"akte", "AKTE", "E-Mail", "Fax", "Freie Eingabe",
                                               "Rechnung"}));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{9, 10, 5, 7, 0, 2}));
    // Lookup by name ignores case here: "Akte" gives 10, "e-mail" gives 5, and an unknown name
    // gives -1. getZeroMaskIndex is 4, the list position of "Freie Eingabe", whose id is 0.
    EXPECT_EQ(elo.getMaskId("Akte"), 10);
    EXPECT_EQ(elo.getMaskId("e-mail"), 5);
    EXPECT_EQ(elo.getMaskId("Brief"), -1);
    EXPECT_EQ(elo.getZeroMaskIndex(error), 4);

    elo.readMaskLines("Rechnung", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(elo.MaskLines, (std::vector<std::string>{"Absender", "Empfänger", "Betreff",
                                                       "Rechnungsdatum", "", "Bemerkung"}));
    elo.readMaskLines("Gibt es nicht", error);
    EXPECT_FALSE(error.empty());

    // Unknown key ids and user ids give "". isGroup is true only for the group 1000, and it is
    // false for the unknown 77.
    EXPECT_EQ(elo.getKeyName(2), "Buchhaltung");
    EXPECT_EQ(elo.getKeyName(99), "");
    bool isGroup = false;
    EXPECT_EQ(elo.getUserName(1000, isGroup), "Jeder");
    EXPECT_TRUE(isGroup);
    EXPECT_EQ(elo.getUserName(5, isGroup), "Leser");
    EXPECT_FALSE(isGroup);
    EXPECT_EQ(elo.getUserName(77, isGroup), "");
    EXPECT_FALSE(isGroup);
}

TEST_F(TEloTest, EncodedUseWorksEndToEnd) {
    Standin({"--use", "encoded"});
    TElo elo;
    Connect(elo);
    std::string error;
    elo.readMasks(error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(elo.MaskList.size(), 6u);
    elo.MaskId = kInvoiceMask;
    elo.IndexVals = {{0, "a" + std::string(kSep) + "b"}};
    elo.StickyNote = "kodiert";
    std::int32_t objId = 0;
    ASSERT_TRUE(Import(elo, "kodiert", "31.12.2013", objId, error)) << error;
    const StandinEntry* entry = EntryOf(objId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->objKeys[0].values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(entry->notes, std::vector<std::string>{"kodiert"});
}

} // namespace
} // namespace qv
