// The ELO desktop client double (Elo.professional, Elo.office). Its answers
// come from the JSON file QV_ELO_DOUBLE, read at each call:
//
//   {
//     "GetEntryId":      { "0": 4711, "default": -1 },  keyed by the integer
//     "SelectView":      { "default": 1 },
//     "DoSelArcTree":    { "¶Eingang": 1, "default": -1 }, keyed by the text
//     "PrepareObjectEx": { "0": 1, "default": 1 },       keyed by the id passed
//     "newObjectId": 5000,  written into PrepareObjectEx's id when it is 0
//     "objects": { "4711": { "type": 254, "mainParent": 1 } },
//     "fail": [ "SelectView" ]
//   }
//
// ObjTypeEx and ObjMainParent describe the current object: the id
// PrepareObjectEx leaves, else the last one GetEntryId gave. A call without
// an answer raises an error. Calls go to QV_ELO_DOUBLE_CALLS with the
// edition's ProgID as subject.

#include "common/platform/AtomicFile.h"
#include "tests/support/platform/windows/doubles/Dispatch.h"
#include "tests/support/platform/windows/doubles/Doubles.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qv::test::doubles {
namespace {

using Json = nlohmann::json;

Json EloSettings() {
    const std::string fileName = EnvironmentText(L"QV_ELO_DOUBLE");
    if (fileName.empty())
        return Json::object();
    std::string content;
    if (const int error = platform::ReadWholeFile(fileName, content))
        throw RaisedError("\"" + fileName +
                          "\" ist nicht zu lesen: " + platform::SystemErrorText(error));
    try {
        return Json::parse(content);
    } catch (const std::exception& error) {
        throw RaisedError("\"" + fileName + "\" ist fehlerhaft: " + error.what());
    }
}

// The answer of `member` for `key`, else its default.
std::int32_t AnswerOf(const std::string& member, const std::string& key) {
    const Json settings = EloSettings();
    const Json answers = settings.value(member, Json::object());
    if (answers.contains(key))
        return answers.at(key).get<std::int32_t>();
    if (answers.contains("default"))
        return answers.at("default").get<std::int32_t>();
    throw RaisedError("Für " + member + "(" + key + ") ist keine Antwort vorgesehen.");
}

class EloClient final : public DispatchObject {
public:
    explicit EloClient(std::string progId) : progId_(std::move(progId)) {}
    std::string Subject() const override { return progId_; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<EloClient>(L"GetEntryId", Access::Method, {ArgKind::I4},
                                &EloClient::GetEntryId),
            MemberOf<EloClient>(L"SelectView", Access::Method, {ArgKind::I4},
                                &EloClient::SelectView),
            MemberOf<EloClient>(L"BringToFront", Access::Method, {}, &EloClient::BringToFront),
            MemberOf<EloClient>(L"DoSelArcTree", Access::Method,
                                {ArgKind::I4, ArgKind::Text, ArgKind::I4, ArgKind::I4},
                                &EloClient::DoSelArcTree),
            MemberOf<EloClient>(L"PrepareObjectEx", Access::Method,
                                {ArgKind::I4ByRef, ArgKind::I4, ArgKind::I4},
                                &EloClient::PrepareObjectEx),
            MemberOf<EloClient>(L"ObjTypeEx", Access::Get, {}, &EloClient::ObjTypeEx),
            MemberOf<EloClient>(L"ObjMainParent", Access::Get, {}, &EloClient::ObjMainParent),
        };
        return kMembers;
    }
    std::string RecordFile() const override { return EnvironmentText(L"QV_ELO_DOUBLE_CALLS"); }
    bool FailRequested(const std::string& subjectMember) const override {
        const Json fail = EloSettings().value("fail", Json::array());
        const std::string member = subjectMember.substr(subjectMember.rfind('.') + 1);
        return std::find(fail.begin(), fail.end(), Json(member)) != fail.end();
    }

    void GetEntryId(const Call& call) {
        current_ = AnswerOf("GetEntryId", std::to_string(call.I4(0)));
        call.Result(VariantOfI4(current_));
    }
    void SelectView(const Call& call) {
        call.Result(VariantOfI4(AnswerOf("SelectView", std::to_string(call.I4(0)))));
    }
    void BringToFront(const Call&) {}
    void DoSelArcTree(const Call& call) {
        call.Result(VariantOfI4(AnswerOf("DoSelArcTree", call.Text(1))));
    }
    void PrepareObjectEx(const Call& call) {
        LONG& id = call.I4Ref(0);
        const std::int32_t answer = AnswerOf("PrepareObjectEx", std::to_string(id));
        const Json settings = EloSettings();
        if (id == 0 && settings.contains("newObjectId"))
            id = settings.at("newObjectId").get<std::int32_t>();
        current_ = id;
        call.Result(VariantOfI4(answer));
    }
    Json CurrentObject() const {
        const Json objects = EloSettings().value("objects", Json::object());
        const std::string key = std::to_string(current_);
        if (!objects.contains(key))
            throw RaisedError("Das Objekt " + key + " ist unbekannt.");
        return objects.at(key);
    }
    void ObjTypeEx(const Call& call) { call.Result(VariantOfI4(CurrentObject().value("type", 0))); }
    void ObjMainParent(const Call& call) {
        call.Result(VariantOfI4(CurrentObject().value("mainParent", 0)));
    }

    const std::string progId_;
    std::int32_t current_ = 0;
};

} // namespace

ComRef<IDispatch> NewEloClient(const std::string& progId) {
    return NewObject<EloClient>(progId);
}

} // namespace qv::test::doubles
