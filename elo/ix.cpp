#include "elo/ix.h"

#include "common/ParseInteger.h"

namespace qv::elo::ix {
namespace {

template <class T> std::vector<T> ItemsAs(const Record& array) {
    std::vector<T> items;
    for (Record& item : array.Items())
        items.emplace_back(std::move(item));
    return items;
}

template <class T> std::vector<Record> AsRecords(const std::vector<T>& items) {
    return {items.begin(), items.end()};
}

std::string ConstantName(std::string_view group, std::string_view name) {
    return std::string(group) + "." + std::string(name);
}

} // namespace

pugi::xml_node IXServicePortC::ConstantNode(std::string_view group, std::string_view name) const {
    const pugi::xml_node node = xml::ChildByLocalName(Member(group).Node(), name);
    if (!node)
        throw std::runtime_error("Die Konstante " + ConstantName(group, name) +
                                 " fehlt in den Konstanten des Indexservers.");
    return node;
}

Record IXServicePortC::Selector(std::string_view group, std::string_view name) const {
    const Record groupRecord = Member(group);
    ConstantNode(group, name);
    return groupRecord.Member(name);
}

std::int32_t IXServicePortC::IntConstant(std::string_view group, std::string_view name) const {
    const std::string_view text = ConstantNode(group, name).text().get();
    const auto value = ParseInteger<std::int32_t>(text);
    if (!value)
        throw std::runtime_error("Die Konstante " + ConstantName(group, name) +
                                 " des Indexservers ist keine Zahl: \"" + std::string(text) + "\"");
    return *value;
}

std::string IXServicePortC::StringConstant(std::string_view group, std::string_view name) const {
    return ConstantNode(group, name).text().get();
}

ObjKey ObjKey::New(const soap::SchemaPtr& schema) {
    ObjKey key(Record::New(schema, "ObjKey"));
    key.SetInt("changedMembers", 0);
    return key;
}

void ObjKey::SetData(const std::vector<std::string>& values) {
    Record array = MemberOrNew("data");
    array.ClearItems();
    for (const std::string& v : values)
        array.AppendItemText(v);
}

std::vector<ObjKey> Sord::objKeys() const {
    return ItemsAs<ObjKey>(Member("objKeys"));
}

void Sord::SetObjKeys(const std::vector<ObjKey>& keys) {
    MemberOrNew("objKeys").SetItems(AsRecords(keys));
}

DocVersion DocVersion::New(const soap::SchemaPtr& schema) {
    DocVersion version(Record::New(schema, "DocVersion"));
    version.SetInt("changedMembers", 0);
    return version;
}

std::vector<DocVersion> Document::docs() const {
    return ItemsAs<DocVersion>(Member("docs"));
}

void Document::SetDocs(const std::vector<DocVersion>& versions) {
    MemberOrNew("docs").SetItems(AsRecords(versions));
}

std::vector<MaskName> EditInfo::maskNames() const {
    return ItemsAs<MaskName>(Member("maskNames"));
}

Note Note::New(const soap::SchemaPtr& schema) {
    Note note(Record::New(schema, "Note"));
    note.SetInt("changedMembers", 0);
    return note;
}

std::vector<std::string> DocMask::lineNames() const {
    std::vector<std::string> names;
    for (const Record& line : Member("lines").Items())
        names.push_back(line.String("name"));
    return names;
}

FindInfo FindInfo::New(const soap::SchemaPtr& schema) {
    FindInfo info(Record::New(schema, "FindInfo"));
    info.SetInt("changedMembers", 0);
    return info;
}

void FindInfo::SetFindChildren(const std::string& parentId, std::int32_t endLevel) {
    Record children = MemberOrNew("findChildren");
    children.SetInt("changedMembers", 0);
    children.SetString("parentId", parentId);
    children.SetInt("endLevel", endLevel);
}

std::vector<Sord> FindResult::sords() const {
    return ItemsAs<Sord>(Member("sords"));
}

bool FindResult::moreResults() const {
    const std::string text = String("moreResults");
    return text == "true" || text == "1";
}

Record IXServicePortIF::CallWithResult(const std::string& operation,
                                       const std::vector<soap::Arg>& args) {
    Record result = client_.Call(operation, args);
    if (result.IsNone())
        throw std::runtime_error("Der Indexserver hat auf \"" + operation +
                                 "\" kein Ergebnis geliefert.");
    return result;
}

LoginResult IXServicePortIF::login(const ClientInfo& ClientInfo_1, const std::string& String_2,
                                   const std::string& String_3, const std::string& String_4,
                                   const std::string& String_5) {
    return LoginResult(
        CallWithResult("login", {ClientInfo_1, String_2, String_3, String_4, String_5}));
}

ServerInfo IXServicePortIF::getServerInfo(const ClientInfo& ClientInfo_1) {
    return ServerInfo(CallWithResult("getServerInfo", {ClientInfo_1}));
}

IXServicePortC IXServicePortIF::getConstants(const ClientInfo& ClientInfo_1) {
    return IXServicePortC(CallWithResult("getConstants", {ClientInfo_1}));
}

void IXServicePortIF::alive(const ClientInfo& ClientInfo_1) {
    client_.Call("alive", {ClientInfo_1});
}

void IXServicePortIF::logout(const ClientInfo& ClientInfo_1) {
    client_.Call("logout", {ClientInfo_1});
}

EditInfo IXServicePortIF::createDoc(const ClientInfo& ClientInfo_1, const std::string& String_2,
                                    const std::string& String_3, const std::string& String_4,
                                    const Record& EditInfoZ_5) {
    return EditInfo(
        CallWithResult("createDoc", {ClientInfo_1, String_2, String_3, String_4, EditInfoZ_5}));
}

Document IXServicePortIF::checkinDocBegin(const ClientInfo& ClientInfo_1,
                                          const Document& Document_2) {
    return Document(CallWithResult("checkinDocBegin", {ClientInfo_1, Document_2}));
}

Document IXServicePortIF::checkinDocEnd(const ClientInfo& ClientInfo_1, const Sord& Sord_2,
                                        const Record& SordZ_3, const Document& Document_4,
                                        const Record& LockZ_5) {
    return Document(
        CallWithResult("checkinDocEnd", {ClientInfo_1, Sord_2, SordZ_3, Document_4, LockZ_5}));
}

std::vector<std::int32_t> IXServicePortIF::checkinNotes(const ClientInfo& ClientInfo_1,
                                                        const std::string& String_2,
                                                        const std::vector<Note>& arrayOfNote_3,
                                                        const Record& NoteZ_4,
                                                        const Record& LockZ_5) {
    const Record result = client_.Call(
        "checkinNotes", {ClientInfo_1, String_2, AsRecords(arrayOfNote_3), NoteZ_4, LockZ_5});
    std::vector<std::int32_t> ids;
    for (const std::string& text : result.ItemTexts())
        ids.push_back(ParseInteger<std::int32_t>(text).value_or(0));
    return ids;
}

EditInfo IXServicePortIF::createSord(const ClientInfo& ClientInfo_1, const std::string& String_2,
                                     const std::string& String_3, const Record& EditInfoZ_4) {
    return EditInfo(CallWithResult("createSord", {ClientInfo_1, String_2, String_3, EditInfoZ_4}));
}

DocMask IXServicePortIF::checkoutDocMask(const ClientInfo& ClientInfo_1,
                                         const std::string& String_2, const Record& DocMaskZ_3,
                                         const Record& LockZ_4) {
    return DocMask(
        CallWithResult("checkoutDocMask", {ClientInfo_1, String_2, DocMaskZ_3, LockZ_4}));
}

std::vector<KeyInfo> IXServicePortIF::checkoutKeys(const ClientInfo& ClientInfo_1,
                                                   const std::vector<std::string>& arrayOfString_2,
                                                   const Record& LockZ_3) {
    return ItemsAs<KeyInfo>(client_.Call("checkoutKeys", {ClientInfo_1, arrayOfString_2, LockZ_3}));
}

std::vector<UserName> IXServicePortIF::getUserNames(const ClientInfo& ClientInfo_1,
                                                    const std::vector<std::string>& arrayOfString_2,
                                                    const Record& CheckoutUsersZ_3) {
    return ItemsAs<UserName>(
        client_.Call("getUserNames", {ClientInfo_1, arrayOfString_2, CheckoutUsersZ_3}));
}

EditInfo IXServicePortIF::checkoutSord(const ClientInfo& ClientInfo_1, const std::string& String_2,
                                       const Record& EditInfoZ_3, const Record& LockZ_4) {
    return EditInfo(CallWithResult("checkoutSord", {ClientInfo_1, String_2, EditInfoZ_3, LockZ_4}));
}

FindResult IXServicePortIF::findFirstSords(const ClientInfo& ClientInfo_1,
                                           const FindInfo& FindInfo_2, std::int32_t int_3,
                                           const Record& SordZ_4) {
    return FindResult(CallWithResult("findFirstSords",
                                     {ClientInfo_1, FindInfo_2, std::to_string(int_3), SordZ_4}));
}

FindResult IXServicePortIF::findNextSords(const ClientInfo& ClientInfo_1,
                                          const std::string& String_2, std::int32_t int_3,
                                          std::int32_t int_4, const Record& SordZ_5) {
    return FindResult(
        CallWithResult("findNextSords", {ClientInfo_1, String_2, std::to_string(int_3),
                                         std::to_string(int_4), SordZ_5}));
}

void IXServicePortIF::findClose(const ClientInfo& ClientInfo_1, const std::string& String_2) {
    client_.Call("findClose", {ClientInfo_1, String_2});
}

} // namespace qv::elo::ix
