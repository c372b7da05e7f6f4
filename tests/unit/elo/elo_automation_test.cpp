// The ELO desktop client's members over a recording fake of the platform's
// automation: what each member sends, how its answer becomes an integer, and
// what a client that cannot be created or fails gives.

#include "common/platform/Automation.h"
#include "elo/com/EloAutomation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace qv::platform;
using testing::ElementsAre;

// Checks elo::EloAutomation against a fake platform automation. The fixture hands ClientAutomation
// to Override<Automation>, and Create reaches it through elo::CurrentEloAutomation().
// ClientAutomation logs each ProgID and returns the one shared RecordingClient for
// "Elo.professional" or "Elo.office". RecordingClient logs every member as text built with
// Describe, such as "SelectView(I4=0)", with "&" marking a by-reference argument, and answers from
// a map the test fills. The tests compare the logged text with what each member must send, and the
// returned integer with the conversion expected from the answer's type.
std::string Describe(const AutomationArgument& argument) {
    const AutomationValue& value = argument.value;
    const std::string reference = argument.byReference ? "&" : "";
    if (value.Holds<std::int32_t>())
        return "I4" + reference + "=" + std::to_string(std::get<std::int32_t>(value.Get()));
    if (value.Holds<std::string>())
        return "BSTR" + reference + "=\"" + value.AsText() + "\"";
    return "other";
}

// The client object: records "Member(arguments)" for a call and "Member" for
// a read, answers with what the test set, and raises for the members named.
class RecordingClient final : public AutomationObject {
public:
    std::vector<std::string> calls;
    // A member missing from the map answers an empty AutomationValue, which the ObjMainParent case
    // shows turning into 0.
    std::map<std::string, AutomationValue> answers;
    // Name of the one member whose Call or Get throws AutomationError; the member is logged before
    // the throw.
    std::string raising;
    // Written into the first argument of every PrepareObjectEx call, as the value the client
    // leaves in the by-reference id.
    AutomationValue leftInObjId = std::int32_t{0};

    AutomationValue Call(const std::string& member, AutomationArguments& arguments) override {
        std::string line = member + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            line += (i ? "," : "") + Describe(arguments[i]);
        calls.push_back(line + ")");
        // Changing arguments.front() in place is what lets the test see whether EloAutomation
        // reads the by-reference id back.
        if (member == "PrepareObjectEx")
            arguments.front().value = leftInObjId;
        return Answer(member);
    }
    // A property read is logged without parentheses, which tells "ObjTypeEx" apart from a call
    // such as "BringToFront()".
    AutomationValue Get(const std::string& member) override {
        calls.push_back(member);
        return Answer(member);
    }
    void Put(const std::string& member, const AutomationValue&) override {
        calls.push_back(member + " =");
    }
    using AutomationObject::Call;

private:
    AutomationValue Answer(const std::string& member) const {
        if (member == raising)
            throw AutomationError("Simulierter Fehler in " + member);
        const auto answer = answers.find(member);
        return answer != answers.end() ? answer->second : AutomationValue();
    }
};

// Creates the recording client for "Elo.professional" and "Elo.office" only.
class ClientAutomation final : public Automation {
public:
    ClientAutomation(std::shared_ptr<RecordingClient> client, std::vector<std::string>& created)
        : client_(std::move(client)), created_(created) {}

    bool Available() const override { return true; }
    // Every ProgID is logged before the check, so created_ shows what was tried; any other ProgID
    // throws AutomationCreationError.
    std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) override {
        created_.push_back(progId);
        if (progId != "Elo.professional" && progId != "Elo.office")
            throw AutomationCreationError("Die Klasse ist nicht registriert.");
        return client_;
    }
    std::string CallFirstCustomMethod(const std::string&, const std::string&,
                                      AutomationObject&) override {
        throw AutomationCreationError("nicht verwendet");
    }
    std::unique_ptr<LoadedLibrary> LoadLibraryByName(const std::string&, std::string&) override {
        return nullptr;
    }

private:
    std::shared_ptr<RecordingClient> client_;
    std::vector<std::string>& created_;
};

class EloAutomationTest : public testing::Test {
protected:
    std::unique_ptr<elo::EloAutomation> Create(const std::string& progId) {
        return elo::CurrentEloAutomation().Create(progId);
    }

    std::shared_ptr<RecordingClient> client_ = std::make_shared<RecordingClient>();
    // Declared before platform_, so the vector ClientAutomation refers to is built before it and
    // destroyed after it.
    std::vector<std::string> created_;
    Override<Automation> platform_{std::make_unique<ClientAutomation>(client_, created_)};
};

TEST_F(EloAutomationTest, EachMemberIsOneCallByNameAndItsAnswerAnInteger) {
    using Member = std::function<std::int32_t(elo::EloAutomation&)>;
    // The table fixes the conversions: an int64 4711 stays 4711, true becomes -1 and false 0, the
    // text "300" becomes 300, 254.4 gives 254, and both an empty value and AutomationNull give 0.
    const struct {
        const char* member;
        Member call;
        AutomationValue answer;
        const char* sent;
        std::int32_t result;
    } cases[] = {
        {"GetEntryId", [](auto& e) { return e.GetEntryId(-1); }, std::int64_t{4711},
         "GetEntryId(I4=-1)", 4711},
        {"SelectView", [](auto& e) { return e.SelectView(0); }, true, "SelectView(I4=0)", -1},
        {"SelectView", [](auto& e) { return e.SelectView(2); }, false, "SelectView(I4=2)", 0},
        {"DoSelArcTree",
         [](auto& e) { return e.DoSelArcTree(0, "Bitte wählen Sie das Ablageziel", 1, 0); },
         "300", "DoSelArcTree(I4=0,BSTR=\"Bitte wählen Sie das Ablageziel\",I4=1,I4=0)", 300},
        {"ObjTypeEx", [](auto& e) { return e.ObjTypeEx(); }, 254.4, "ObjTypeEx", 254},
        {"ObjMainParent", [](auto& e) { return e.ObjMainParent(); }, AutomationValue(),
         "ObjMainParent", 0},
        {"ObjMainParent", [](auto& e) { return e.ObjMainParent(); }, AutomationNull{},
         "ObjMainParent", 0},
    };
    const auto elo = Create("Elo.professional");
    ASSERT_NE(elo, nullptr);
    for (const auto& c : cases) {
        // Any failure names the case by its expected call text.
        SCOPED_TRACE(c.sent);
        client_->calls.clear();
        // Resetting both per case leaves only this case's answer and exactly one logged entry,
        // which ElementsAre checks.
        client_->answers = {{c.member, c.answer}};
        EXPECT_EQ(c.call(*elo), c.result);
        EXPECT_THAT(client_->calls, ElementsAre(c.sent));
    }
    client_->calls.clear();
    elo->BringToFront();
    EXPECT_THAT(client_->calls, ElementsAre("BringToFront()"));
}

TEST_F(EloAutomationTest, PrepareObjectExPassesTheIdByReferenceAndTakesItBack) {
    const auto elo = Create("Elo.office");
    ASSERT_NE(elo, nullptr);
    client_->answers = {{"PrepareObjectEx", std::int32_t{2}}};
    // The fake replaces the id 4711 with 4712 while the call returns 2, so the test can tell the
    // return value from the id taken back.
    client_->leftInObjId = std::int32_t{4712};
    std::int32_t objId = 4711;
    EXPECT_EQ(elo->PrepareObjectEx(objId, 0, 0), 2);
    EXPECT_EQ(objId, 4712);
    EXPECT_THAT(client_->calls, ElementsAre("PrepareObjectEx(I4&=4711,I4=0,I4=0)"));
    EXPECT_THAT(created_, ElementsAre("Elo.office"));
}

TEST_F(EloAutomationTest, AClientThatCannotBeCreatedGivesNothingAndAFailingMemberThrows) {
    // A ProgID the platform cannot create gives nullptr rather than an exception.
    EXPECT_EQ(Create("Elo.unbekannt"), nullptr);

    const auto elo = Create("Elo.professional");
    ASSERT_NE(elo, nullptr);
    client_->raising = "SelectView";
    EXPECT_THROW(elo->SelectView(0), AutomationError);
    client_->raising.clear();
    // Unlike "300" in the table, this text holds no number to convert.
    client_->answers = {{"GetEntryId", "keine Zahl"}};
    EXPECT_THROW(elo->GetEntryId(-1), AutomationError) << "a text must hold a number";
}

} // namespace
} // namespace qv
