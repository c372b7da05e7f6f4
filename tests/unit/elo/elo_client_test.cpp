// TEloClient against a scripted automation object: which edition it starts,
// what it answers when the client fails, and the storage target it asks for.

#include "common/platform/Platform.h"
#include "elo/U_ELOClient.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

const std::string kProfessional = "Software\\ELO Digital\\Elo32.1\\Options";
const std::string kOffice = "Software\\ELO Digital\\Elo32.2\\Options";

class KeyUserSettings final : public platform::UserSettings {
public:
    explicit KeyUserSettings(std::map<std::string, std::string> activeUsers)
        : activeUsers_(std::move(activeUsers)) {}
    std::optional<std::string> readString(const std::string& key,
                                          const std::string& valueName) override {
        const auto it = activeUsers_.find(key);
        if (valueName != "ActiveUser" || it == activeUsers_.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> activeUsers_;
};

// What the automation answers, which members throw, and what was called.
struct Script {
    std::int32_t entryId = 17;
    std::int32_t view = 0;
    std::int32_t picked = 300;
    std::int32_t prepared = 2;
    std::int32_t objType = 1;
    std::int32_t mainParent = 200;
    std::set<std::string> throwing;
    std::vector<std::string> calls;
    std::string caption;
    int alive = 0;
};

class FakeAutomation final : public platform::EloAutomation {
public:
    explicit FakeAutomation(Script& script) : s_(script) { ++s_.alive; }
    ~FakeAutomation() override { --s_.alive; }

    std::int32_t GetEntryId(std::int32_t) override { return Answer("GetEntryId", s_.entryId); }
    std::int32_t SelectView(std::int32_t) override { return Answer("SelectView", s_.view); }
    void BringToFront() override { Answer("BringToFront", 0); }
    std::int32_t DoSelArcTree(std::int32_t mode, const std::string& caption, std::int32_t options,
                              std::int32_t flags) override {
        s_.caption =
            caption + "|" + std::to_string(mode) + std::to_string(options) + std::to_string(flags);
        return Answer("DoSelArcTree", s_.picked);
    }
    std::int32_t PrepareObjectEx(std::int32_t& objId, std::int32_t, std::int32_t) override {
        return Answer("PrepareObjectEx(" + std::to_string(objId) + ")", s_.prepared);
    }
    std::int32_t ObjTypeEx() override { return Answer("ObjTypeEx", s_.objType); }
    std::int32_t ObjMainParent() override { return Answer("ObjMainParent", s_.mainParent); }

private:
    std::int32_t Answer(const std::string& member, std::int32_t value) {
        s_.calls.push_back(member);
        if (s_.throwing.count(member.substr(0, member.find('('))))
            throw std::runtime_error(member + " fehlgeschlagen");
        return value;
    }
    Script& s_;
};

class FakeFactory final : public platform::EloAutomationFactory {
public:
    explicit FakeFactory(Script& script) : script_(script) {}
    std::unique_ptr<platform::EloAutomation> create(const std::string& progId) override {
        progIds.push_back(progId);
        if (fails)
            return nullptr;
        return std::make_unique<FakeAutomation>(script_);
    }
    std::vector<std::string> progIds;
    bool fails = false;

private:
    Script& script_;
};

TEST(EloClient, StartsTheEditionWithALoggedInUser) {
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
        const platform::Override<platform::UserSettings> settings(
            std::make_unique<KeyUserSettings>(c.users));
        Script script;
        script.entryId = c.entryId;
        script.view = c.view;
        script.throwing = c.throwing;
        FakeFactory factory(script);
        factory.fails = c.creationFails;
        TEloClient client(factory);
        EXPECT_EQ(client.Start(), c.result);
        EXPECT_EQ(factory.progIds, c.progIds);
        EXPECT_EQ(client.isProf, c.isProf);
        EXPECT_EQ(client.isRunning, c.result == TEloClient::kStarted);
        EXPECT_EQ(script.alive, c.result == TEloClient::kStarted ? 1 : 0)
            << "released unless started";
    }
}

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
        EXPECT_EQ(script.caption, "Bitte wählen Sie das Ablageziel|010");
        const bool prepared =
            std::find(script.calls.begin(), script.calls.end(),
                      "PrepareObjectEx(" + std::to_string(c.picked) + ")") != script.calls.end();
        EXPECT_EQ(prepared, c.picked > 0 && !c.throwing.count("DoSelArcTree"));
    }
}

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
