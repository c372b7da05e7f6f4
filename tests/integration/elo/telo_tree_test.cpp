// TElo reading the archive tree from the Indexserver stand-in: entries,
// child folders found in pages with every search closed again, paths, and
// the folder picker's tree on top of them.

#include "elo/EloFolderTree.h"
#include "elo/U_ELO.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::StandinProcess;

// The stand-in's default tree (tools/ix-standin/default-setup.xml).
constexpr std::int32_t kCustomers = 110; // five sub-folders
// kOrders2026 lies below 1110 and kInvoices2026 below 200, as the cases expect. Both folders are
// named "2026", so only the id and parent tell them apart.
constexpr std::int32_t kOrders2026 = 1111;
constexpr std::int32_t kInvoices2026 = 220;
// The server's order of kCustomers' children, which is not alphabetical ("Zander KG" comes before
// "Albrecht"). Reading them in any other order fails the paging test.
const std::vector<std::string> kCustomerNames{"Müller GmbH", "Schmidt & Söhne", "Becker AG",
                                              "Zander KG", "Albrecht"};

class TEloTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        elo_.SetIXUrl(standin_.IxUrl());
        elo_.SetUsername("Administrator");
        elo_.SetPassword("elo");
    }

    // A failed ASSERT_TRUE in a helper returns only from Login, not from the test, which then
    // continues without a session.
    void Login() {
        std::string error;
        ASSERT_TRUE(elo_.Login(error)) << error;
    }

    // Stores a document named `name` below `folder`; its object id.
    std::int32_t Store(std::int32_t folder, const std::string& name) {
        const fs::path path = dir_ / (name + ".pdf");
        test::WriteFile(path, "%PDF");
        std::string error;
        std::int32_t objId = -1;
        // objId stays -1 when ImportDocs fails. EXPECT is used because the helper returns a value,
        // so callers check the id where it matters.
        EXPECT_TRUE(elo_.ImportDocs(folder, name, "", path.string(), error, objId)) << error;
        return objId;
    }

    static std::vector<std::string> Names(const std::vector<TEloEntry>& entries) {
        std::vector<std::string> names;
        for (const TEloEntry& e : entries)
            names.push_back(e.name);
        return names;
    }

    const test::TempFolder dir_{"telo-tree"};
    StandinProcess standin_;
    TElo elo_;
};

// A missing entry yields no value and an empty error; a failing call yields no value and a
// message.
TEST_F(TEloTreeTest, ReadsFoldersAndDocumentsAndTellsAMissingEntryFromAFailure) {
    Login();
    const std::int32_t document = Store(kInvoices2026, "Rechnung 4711");
    ASSERT_GT(document, 0);

    // Id 1 is the top with parent 0, the two folders named "2026" differ only by parent, and the
    // stored document has isFolder false.
    const struct {
        std::int32_t id;
        std::string name;
        std::int32_t parentId;
        bool isFolder;
    } cases[] = {
        {1, "Archiv", 0, true},
        {kInvoices2026, "2026", 200, true},
        {kOrders2026, "2026", 1110, true},
        {document, "Rechnung 4711", kInvoices2026, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto entry = elo_.ReadEntry(c.id, error);
        ASSERT_TRUE(entry) << c.id << ": " << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(entry->id, c.id);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->parentId, c.parentId) << c.id;
        EXPECT_EQ(entry->isFolder, c.isFolder) << c.id;
    }

    // error starts as "alt", so the next check shows that ReadEntry clears it for a missing entry
    // instead of leaving it.
    std::string error = "alt";
    EXPECT_FALSE(elo_.ReadEntry(99999, error));
    EXPECT_EQ(error, "") << "no such entry is no failure";

    // Makes the first checkoutSord call fail, as the expected message's "Aufruf 1 von
    // checkoutSord" shows.
    standin_.SetFaults({"checkoutSord:1:fault"});
    EXPECT_FALSE(elo_.ReadEntry(1, error));
    EXPECT_EQ(error, "Der Eintrag 1 kann nicht gelesen werden: Fehlerinjektion: Aufruf 1 von "
                     "checkoutSord");
}

TEST_F(TEloTreeTest, ChildFoldersComePageByPageInTheServersOrderWithoutDocuments) {
    Login();
    // Documents between the folders' pages: stored below the folder itself.
    Store(kCustomers, "Brief");
    Store(kCustomers, "Angebot");
    // With five folders, sizes 1 through 4 need several pages, 5 fits exactly, and 6 and 100 leave
    // room. Six sizes giving six searches means each ReadChildFolders call opens one search,
    // whatever the number of pages.
    for (const std::int32_t pageSize : {1, 2, 4, 5, 6, 100}) {
        SCOPED_TRACE(pageSize);
        elo_.findPageSize = pageSize;
        std::string error;
        const auto folders = elo_.ReadChildFolders(kCustomers, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(Names(folders), kCustomerNames);
        for (const TEloEntry& f : folders) {
            EXPECT_TRUE(f.isFolder);
            EXPECT_EQ(f.parentId, kCustomers);
        }
        // 111 is the id of "Müller GmbH", the first child in the server's order.
        EXPECT_EQ(folders.front().id, 111);
    }
    const test::StandinSearches searches = standin_.Searches();
    EXPECT_EQ(searches.opened, 6);
    EXPECT_EQ(searches.closed, 6);
    EXPECT_EQ(searches.open, 0);
}

TEST_F(TEloTreeTest, EverySearchIsClosedAlsoWhenItFindsNothingOrFails) {
    Login();
    const std::int32_t document = Store(kOrders2026, "Auftrag");
    elo_.findPageSize = 2;
    const struct {
        const char* what;
        std::int32_t parent;
        std::vector<std::string> faults;
        bool fails;
    } cases[] = {
        {"a folder without sub-folders", kOrders2026, {}, false},
        {"a document", document, {}, false},
        {"the second page fails", kCustomers, {"findNextSords:1:fault"}, true},
        {"the third page is lost", kCustomers, {"findNextSords:2:http500"}, true},
    };
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin_.SetFaults(c.faults);
        std::string error;
        EXPECT_TRUE(elo_.ReadChildFolders(c.parent, error).empty());
        // The error is empty exactly when the case is not meant to fail.
        EXPECT_EQ(error.empty(), !c.fails) << error;
        if (c.fails) {
            // rfind with position 0 is a prefix test; only the start of the message is fixed.
            EXPECT_EQ(error.rfind("Die Unterordner von 110 können nicht gelesen werden: ", 0), 0u)
                << error;
        }
        const test::StandinSearches searches = standin_.Searches();
        EXPECT_EQ(searches.opened, ++opened);
        EXPECT_EQ(searches.open, 0);
    }

    // Unlike ReadEntry, ReadChildFolders reports a missing parent as an error. The check is only
    // that no search stays open.
    standin_.SetFaults({});
    std::string error;
    EXPECT_TRUE(elo_.ReadChildFolders(99999, error).empty());
    EXPECT_NE(error.find("Eintrag nicht gefunden"), std::string::npos) << error;
    EXPECT_EQ(standin_.Searches().open, 0);
}

TEST_F(TEloTreeTest, PathsRunFromTheTopDownToTheEntry) {
    Login();
    const std::int32_t document = Store(kInvoices2026, "Rechnung 12");
    const struct {
        std::int32_t id;
        std::string path;
    } cases[] = {
        {1, "Archiv"},
        {kOrders2026, "Archiv/Posteingang/Kunden/Müller GmbH/Aufträge/2026"},
        {document, "Archiv/Rechnungen/2026/Rechnung 12"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(elo_.ReadEntryPath(c.id, error), c.path);
        EXPECT_EQ(error, "");
    }
    std::string error;
    // ReadEntryPath, unlike ReadEntry, reports a missing entry with a message.
    EXPECT_EQ(elo_.ReadEntryPath(99999, error), "");
    EXPECT_EQ(error, "Den Eintrag 99999 gibt es im Archiv nicht.");
}

TEST_F(TEloTreeTest, ThePickerOpensOnTheStandinsTree) {
    Login();
    TEloFolderSource source(elo_);
    TEloFolderTree tree(source);
    std::string error;
    ASSERT_TRUE(tree.Open(error)) << error;
    ASSERT_TRUE(tree.PreSelect(kOrders2026, error)) << error;
    EXPECT_EQ(tree.SelectedId(), kOrders2026);
    EXPECT_EQ(standin_.Searches().open, 0);
}

// No Login here, so every read must fail before a search is opened.
TEST_F(TEloTreeTest, WithoutASessionNothingIsAsked) {
    std::string error;
    EXPECT_FALSE(elo_.ReadEntry(1, error));
    EXPECT_EQ(error, "Keine Sitzung am Indexserver geöffnet.");
    EXPECT_TRUE(elo_.ReadChildFolders(1, error).empty());
    EXPECT_EQ(error, "Keine Sitzung am Indexserver geöffnet.");
    EXPECT_EQ(elo_.ReadEntryPath(1, error), "");
    EXPECT_EQ(error, "Keine Sitzung am Indexserver geöffnet.");
    EXPECT_EQ(standin_.Searches().opened, 0);

    // After a failed login, the no-session message carries the login's reason after "Anmeldung: ".
    elo_.SetPassword("falsch");
    EXPECT_FALSE(elo_.Login(error));
    EXPECT_FALSE(elo_.ReadEntry(1, error));
    EXPECT_EQ(error.rfind("Keine Sitzung am Indexserver geöffnet. Anmeldung: ", 0), 0u) << error;
}

} // namespace
} // namespace qv
