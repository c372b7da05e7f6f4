// TEloClient against a scripted automation object: which edition it starts,
// what it answers when the client fails, and the storage target it asks for.

#include "common/platform/UserSettings.h"
#include "elo/U_ELOClient.h"
#include "tests/support/FakeEloClient.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace qv::test;

// Each row scripts the user map, whether creation fails, what the automation object reports and
// which of its methods throw. It then checks Start's code, the ProgIDs the factory was asked for,
// the edition flag, and whether the created object is still held. Only a row whose code equals
// kStarted expects a running client. The first row asks for no ProgID at all, so without a user
// Start returns before the factory is called. The second row shows the professional key chosen
// when both keys carry a user.
TEST(EloClient, StartsTheEditionWithALoggedInUser) {
    // entryId and view are the answers the scripted object gives, with -1 meaning none. throwing
    // names the automation methods that raise an error. result is compared with TEloClient's
    // codes, and progIds must match the factory's calls in order.
    const struct {
        const char* what;
        std::map<std::string, std::string> users;
        bool creationFails;
        std::int32_t entryId, view;
        std::set<std::string> throwing;
        std::uint8_t result;
        std::vector<std::string> progIds;
        bool isProf;
    } cases[] = {
        {"no user under either key", {{kProfessional, ""}}, false, 17, 0, {}, 1, {}, true},
        {"both: professional wins",
         {{kProfessional, "Anna"}, {kOffice, "Bert"}},
         false,
         17,
         0,
         {},
         0,
         {"Elo.professional"},
         true},
        {"office only", {{kOffice, "Bert"}}, false, 17, 0, {}, 0, {"Elo.office"}, false},
        {"creation fails", {{kOffice, "Bert"}}, true, 17, 0, {}, 2, {"Elo.office"}, false},
        {"no entry, first view shows one",
         {{kProfessional, "Anna"}},
         false,
         -1,
         4,
         {},
         0,
         {"Elo.professional"},
         true},
        {"no entry in any view",
         {{kProfessional, "Anna"}},
         false,
         -1,
         -1,
         {},
         3,
         {"Elo.professional"},
         true},
        {"automation throws",
         {{kProfessional, "Anna"}},
         false,
         -1,
         0,
         {"SelectView"},
         2,
         {"Elo.professional"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Override puts this row's own user map in place of the platform UserSettings while
        // settings lives, so no row sees another row's users.
        const platform::Override<platform::UserSettings> settings(
            std::make_unique<KeyUserSettings>(c.users));
        Script script;
        script.entryId = c.entryId;
        script.view = c.view;
        script.throwing = c.throwing;
        // The checks after Start read script, so the factory and the objects it creates report
        // their calls and their live count into this same Script.
        FakeFactory factory(script);
        factory.fails = c.creationFails;
        TEloClient client(factory);
        EXPECT_EQ(client.Start(), c.result);
        EXPECT_EQ(factory.progIds, c.progIds);
        EXPECT_EQ(client.isProf, c.isProf);
        // isRunning must agree with the returned code in both directions: set after kStarted and
        // clear after every other code.
        EXPECT_EQ(client.isRunning, c.result == TEloClient::kStarted);
        // alive counts the automation objects not yet released. A started client keeps exactly
        // one, while every failed or refused start, including the row where SelectView throws,
        // must leave zero.
        EXPECT_EQ(script.alive, c.result == TEloClient::kStarted ? 1 : 0)
            << "released unless started";
    }
}

// Each row scripts the id the archive tree returns, the PrepareObjectEx answer, the object type
// and which call throws. Cancel yields 0. A folder row yields the picked id. A document row yields
// its main parent, 200. An entry whose preparation answers 0 keeps the picked id. A throwing tree
// or main-parent call yields -1, but a throwing BringToFront leaves the result untouched.
TEST(EloClient, TheDestinationIsThePickedFolderOrTheMainParentOfAPickedDocument) {
    const platform::Override<platform::UserSettings> settings(std::make_unique<KeyUserSettings>(
        std::map<std::string, std::string>{{kProfessional, "Anna"}}));
    const struct {
        const char* what;
        std::int32_t picked, prepared, objType;
        std::set<std::string> throwing;
        std::int32_t destination;
    } cases[] = {
        {"cancelled", 0, 2, 254, {}, 0},
        {"a folder", 300, 2, 1, {}, 300},
        {"a document", 5000, 2, 254, {}, 200},
        {"an entry that cannot be loaded", 5000, 0, 254, {}, 5000},
        {"the tree fails", 300, 2, 1, {"DoSelArcTree"}, -1},
        {"the main parent fails", 5000, 2, 254, {"ObjMainParent"}, -1},
        {"bringing to front fails", 300, 2, 1, {"BringToFront"}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.picked = c.picked;
        script.prepared = c.prepared;
        script.objType = c.objType;
        script.throwing = c.throwing;
        FakeFactory factory(script);
        {
            TEloClient client(factory);
            ASSERT_EQ(client.Start(), TEloClient::kStarted);
            EXPECT_EQ(client.setDest(), c.destination);
            EXPECT_EQ(script.alive, 1);
        }
        EXPECT_EQ(script.alive, 0) << "the destructor releases the object";
        // The same caption is recorded on every row, including cancel and a throwing DoSelArcTree,
        // so it is set before the tree is shown.
        EXPECT_EQ(script.caption, "Bitte wählen Sie das Ablageziel|010");
        // PrepareObjectEx is called with the picked id exactly when something was picked and the
        // tree call did not throw. That includes the row whose main parent throws and the one
        // whose preparation answers 0.
        const bool prepared =
            std::find(script.calls.begin(), script.calls.end(),
                      "PrepareObjectEx(" + std::to_string(c.picked) + ")") != script.calls.end();
        EXPECT_EQ(prepared, c.picked > 0 && !c.throwing.count("DoSelArcTree"));
    }
}

// A default-constructed client has no automation factory. With no user in the settings, Start
// refuses with kNoClient and setDest answers -1 without a started client. With a user, Start goes
// on to creation, that fails, and isRunning stays false.
TEST(EloClient, WithoutTheDesktopClientNothingStarts) {
    TEloClient untouched;
    EXPECT_EQ(untouched.Start(), TEloClient::kNoClient) << "no edition off Windows";
    EXPECT_EQ(untouched.setDest(), -1);

    // Even with a logged-in user the platform has no automation to create.
    const platform::Override<platform::UserSettings> settings(std::make_unique<KeyUserSettings>(
        std::map<std::string, std::string>{{kProfessional, "Anna"}}));
    TEloClient client;
    EXPECT_EQ(client.Start(), TEloClient::kFailed);
    EXPECT_FALSE(client.isRunning);
}

} // namespace
} // namespace qv
