/*
 * Stands in for the ELO desktop client in tests. KeyUserSettings answers the "ActiveUser" value
 * from a fixed map of keys to user names. FakeFactory hands out FakeAutomation objects that share
 * the one Script owned by the test. Each automation member records its name in Script::calls,
 * throws if that name is in Script::throwing, and otherwise returns the scripted value.
 * Script::alive counts the automations not yet destroyed, and the Script must outlive the factory
 * and every automation it made.
 */
#pragma once
// The ELO desktop client for tests: the user settings that name a logged-in
// user, and an automation object that answers from a script and records the
// members called.

#include "common/platform/UserSettings.h"
#include "elo/com/EloAutomation.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

inline constexpr char kProfessional[] = "Software\\ELO Digital\\Elo32.1\\Options";
inline constexpr char kOffice[] = "Software\\ELO Digital\\Elo32.2\\Options";

class KeyUserSettings final : public platform::UserSettings {
public:
    explicit KeyUserSettings(std::map<std::string, std::string> activeUsers)
        : activeUsers_(std::move(activeUsers)) {}
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& valueName) override {
        const auto it = activeUsers_.find(key);
        // Only the "ActiveUser" value of a known key gives a user; any other value name or key
        // yields nullopt.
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
    // Raised by each FakeAutomation constructor and lowered by its destructor, so a test can check
    // that every automation was released.
    int alive = 0;
};

class FakeAutomation final : public elo::EloAutomation {
public:
    explicit FakeAutomation(Script& script) : s_(script) { ++s_.alive; }
    ~FakeAutomation() override { --s_.alive; }

    std::int32_t GetEntryId(std::int32_t) override { return Answer("GetEntryId", s_.entryId); }
    std::int32_t SelectView(std::int32_t) override { return Answer("SelectView", s_.view); }
    void BringToFront() override { Answer("BringToFront", 0); }
    std::int32_t DoSelArcTree(std::int32_t mode, const std::string& caption, std::int32_t options,
                              std::int32_t flags) override {
        // Mode, options and flags are joined without separators: caption "Ablage" with mode 1,
        // options 0 and flags 2 is stored as "Ablage|102".
        s_.caption =
            caption + "|" + std::to_string(mode) + std::to_string(options) + std::to_string(flags);
        return Answer("DoSelArcTree", s_.picked);
    }
    std::int32_t PrepareObjectEx(std::int32_t& objId, std::int32_t, std::int32_t) override {
        // The call is recorded with the objId value it received, and objId is left unchanged.
        return Answer("PrepareObjectEx(" + std::to_string(objId) + ")", s_.prepared);
    }
    std::int32_t ObjTypeEx() override { return Answer("ObjTypeEx", s_.objType); }
    std::int32_t ObjMainParent() override { return Answer("ObjMainParent", s_.mainParent); }

private:
    // The call is recorded before any throw, so a throwing member still shows up in calls.
    std::int32_t Answer(const std::string& member, std::int32_t value) {
        s_.calls.push_back(member);
        // Only the part before '(' is looked up, so "PrepareObjectEx" in throwing makes
        // "PrepareObjectEx(200)" throw.
        if (s_.throwing.count(member.substr(0, member.find('('))))
            throw std::runtime_error(member + " fehlgeschlagen");
        return value;
    }
    Script& s_;
};

class FakeFactory final : public elo::EloAutomationFactory {
public:
    explicit FakeFactory(Script& script) : script_(script) {}
    // Independent of fails: a factory can report itself available and still fail in Create.
    bool Available() const override { return available; }
    std::unique_ptr<elo::EloAutomation> Create(const std::string& progId) override {
        // Every requested progId is kept, including those of failed creations.
        progIds.push_back(progId);
        if (fails)
            return nullptr;
        return std::make_unique<FakeAutomation>(script_);
    }
    std::vector<std::string> progIds;
    bool fails = false;
    // Whether the system has an ELO client's automation at all.
    bool available = true;

private:
    Script& script_;
};

} // namespace qv::test
