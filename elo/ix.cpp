/*
 * Implements the Indexserver views and operations declared in elo/ix.h. Typed lists are built from
 * the items of an array member and written back by replacing those items. Constants are found by
 * group and local name, and a missing constant raises. Records built with New start with
 * changedMembers at 0. Each operation is one call by name on the SOAP client, with its arguments
 * in the order given. Operations whose answer is used go through CallWithResult, so an absent
 * result raises instead of yielding an empty view.
 */
#include "elo/ix.h"

#include "common/ParseInteger.h"

namespace qv::elo::ix {
namespace {

// Wraps each item of the array record, in order, as a T. Each item is moved out of the range that
// Items() returns.
template <class T> std::vector<T> ItemsAs(const Record& array) {
    std::vector<T> items;
    for (Record& item : array.Items())
        items.emplace_back(std::move(item));
    return items;
}

// Slices each typed view back to its Record base, in order, so a typed list can be sent as an
// array argument or set as items.
template <class T> std::vector<Record> AsRecords(const std::vector<T>& items) {
    return {items.begin(), items.end()};
}

// Only for error messages: group "G" and name "N" give "G.N".
std::string ConstantName(std::string_view group, std::string_view name) {
    return std::string(group) + "." + std::string(name);
}

} // namespace

// The constant is matched by local name alone, whatever its namespace prefix. Selector,
// IntConstant and StringConstant all pass through here, so each of them raises the same error when
// the constant is absent.
pugi::xml_node IXServicePortC::ConstantNode(std::string_view group, std::string_view name) const {
    const pugi::xml_node node = xml::ChildByLocalName(Member(group).Node(), name);
    if (!node)
        throw std::runtime_error("Die Konstante " + ConstantName(group, name) +
                                 " fehlt in den Konstanten des Indexservers.");
    return node;
}

// ConstantNode is called only for its check, so an absent constant raises here before the group's
// member is returned unchanged.
Record IXServicePortC::Selector(std::string_view group, std::string_view name) const {
    const Record groupRecord = Member(group);
    ConstantNode(group, name);
    return groupRecord.Member(name);
}

// The element's text must parse whole as an int32: "7" gives 7, while "" or "x" raises with the
// text quoted.
std::int32_t IXServicePortC::IntConstant(std::string_view group, std::string_view name) const {
    const std::string_view text = ConstantNode(group, name).text().get();
    const auto value = ParseInteger<std::int32_t>(text);
    if (!value)
        throw std::runtime_error("Die Konstante " + ConstantName(group, name) +
                                 " des Indexservers ist keine Zahl: \"" + std::string(text) + "\"");
    return *value;
}

// No check of content: the node's text is returned as it stands, empty when the element has none.
std::string IXServicePortC::StringConstant(std::string_view group, std::string_view name) const {
    return ConstantNode(group, name).text().get();
}

// changedMembers is set to 0 right away, so the new record carries that member from the start.
ObjKey ObjKey::New(const soap::SchemaPtr& schema) {
    ObjKey key(Record::New(schema, "ObjKey"));
    key.SetInt("changedMembers", 0);
    return key;
}

// The data array is created when absent and emptied first, so a second call replaces the values
// instead of appending to them. Each string becomes one item, in order.
void ObjKey::SetData(const std::vector<std::string>& values) {
    Record array = MemberOrNew("data");
    array.ClearItems();
    for (const std::string& v : values)
        array.AppendItemText(v);
}

std::vector<ObjKey> Sord::objKeys() const {
    return ItemsAs<ObjKey>(Member("objKeys"));
}

// The keys replace every item of objKeys; the member is created when absent.
void Sord::SetObjKeys(const std::vector<ObjKey>& keys) {
    MemberOrNew("objKeys").SetItems(AsRecords(keys));
}

// Starts with changedMembers 0, like ObjKey::New.
DocVersion DocVersion::New(const soap::SchemaPtr& schema) {
    DocVersion version(Record::New(schema, "DocVersion"));
    version.SetInt("changedMembers", 0);
    return version;
}

std::vector<DocVersion> Document::docs() const {
    return ItemsAs<DocVersion>(Member("docs"));
}

// The versions replace the items of docs; the member is created when absent.
void Document::SetDocs(const std::vector<DocVersion>& versions) {
    MemberOrNew("docs").SetItems(AsRecords(versions));
}

std::vector<MaskName> EditInfo::maskNames() const {
    return ItemsAs<MaskName>(Member("maskNames"));
}

// Starts with changedMembers 0, like the other New factories.
Note Note::New(const soap::SchemaPtr& schema) {
    Note note(Record::New(schema, "Note"));
    note.SetInt("changedMembers", 0);
    return note;
}

// A line without a name member contributes whatever String yields for it, so the positions stay
// aligned with the lines.
std::vector<std::string> DocMask::LineNames() const {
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

// Fills the findChildren sub-record, creating it when absent and setting its own changedMembers to
// 0. Calling it again overwrites parentId and endLevel.
void FindInfo::SetFindChildren(const std::string& parentId, std::int32_t endLevel) {
    Record children = MemberOrNew("findChildren");
    children.SetInt("changedMembers", 0);
    children.SetString("parentId", parentId);
    children.SetInt("endLevel", endLevel);
}

std::vector<Sord> FindResult::Sords() const {
    return ItemsAs<Sord>(Member("sords"));
}

// Accepts the two xsd:boolean spellings of true. "false", "0", an empty text or anything else
// gives false.
bool FindResult::MoreResults() const {
    const std::string text = String("moreResults");
    return text == "true" || text == "1";
}

// The delivery mode is passed through to the client: MayRepeat unless the caller asks otherwise. A
// none result raises with the operation's name.
Record IXServicePortIF::CallWithResult(const std::string& operation,
                                       const std::vector<soap::Arg>& args, Delivery delivery) {
    Record result = client_.Call(operation, args, delivery);
    if (result.IsNone())
        throw std::runtime_error("Der Indexserver hat auf \"" + operation +
                                 "\" kein Ergebnis geliefert.");
    return result;
}

LoginResult IXServicePortIF::login(const ClientInfo& clientInfo1, const std::string& string2,
                                   const std::string& string3, const std::string& string4,
                                   const std::string& string5) {
    return LoginResult(
        CallWithResult("login", {clientInfo1, string2, string3, string4, string5}));
}

ServerInfo IXServicePortIF::getServerInfo(const ClientInfo& clientInfo1) {
    return ServerInfo(CallWithResult("getServerInfo", {clientInfo1}));
}

IXServicePortC IXServicePortIF::getConstants(const ClientInfo& clientInfo1) {
    return IXServicePortC(CallWithResult("getConstants", {clientInfo1}));
}

// Neither alive nor logout checks for a result, and any answer is dropped.
void IXServicePortIF::alive(const ClientInfo& clientInfo1) {
    client_.Call("alive", {clientInfo1});
}

void IXServicePortIF::logout(const ClientInfo& clientInfo1) {
    client_.Call("logout", {clientInfo1});
}

EditInfo IXServicePortIF::createDoc(const ClientInfo& clientInfo1, const std::string& string2,
                                    const std::string& string3, const std::string& string4,
                                    const Record& editInfoZ5) {
    return EditInfo(
        CallWithResult("createDoc", {clientInfo1, string2, string3, string4, editInfoZ5}));
}

Document IXServicePortIF::checkinDocBegin(const ClientInfo& clientInfo1,
                                          const Document& document2) {
    return Document(CallWithResult("checkinDocBegin", {clientInfo1, document2}));
}

Document IXServicePortIF::checkinDocEnd(const ClientInfo& clientInfo1, const Sord& sord2,
                                        const Record& sordZ3, const Document& document4,
                                        const Record& lockZ5) {
    // The call that creates the document leaves at most once.
    return Document(CallWithResult("checkinDocEnd", {clientInfo1, sord2, sordZ3, document4, lockZ5},
                                   Delivery::AtMostOnce));
}

// No check for a missing result. Each item text is parsed as an int32, and a text that does not
// parse becomes 0: items "5" and "x" give {5, 0}.
std::vector<std::int32_t> IXServicePortIF::checkinNotes(const ClientInfo& clientInfo1,
                                                        const std::string& string2,
                                                        const std::vector<Note>& arrayOfNote3,
                                                        const Record& noteZ4,
                                                        const Record& lockZ5) {
    const Record result = client_.Call(
        "checkinNotes", {clientInfo1, string2, AsRecords(arrayOfNote3), noteZ4, lockZ5});
    std::vector<std::int32_t> ids;
    for (const std::string& text : result.ItemTexts())
        ids.push_back(ParseInteger<std::int32_t>(text).value_or(0));
    return ids;
}

EditInfo IXServicePortIF::createSord(const ClientInfo& clientInfo1, const std::string& string2,
                                     const std::string& string3, const Record& editInfoZ4) {
    return EditInfo(CallWithResult("createSord", {clientInfo1, string2, string3, editInfoZ4}));
}

DocMask IXServicePortIF::checkoutDocMask(const ClientInfo& clientInfo1,
                                         const std::string& string2, const Record& docMaskZ3,
                                         const Record& lockZ4) {
    return DocMask(
        CallWithResult("checkoutDocMask", {clientInfo1, string2, docMaskZ3, lockZ4}));
}

// The result's items are read directly as KeyInfo views, without the check in CallWithResult.
// getUserNames below works the same way.
std::vector<KeyInfo> IXServicePortIF::checkoutKeys(const ClientInfo& clientInfo1,
                                                   const std::vector<std::string>& arrayOfString2,
                                                   const Record& lockZ3) {
    return ItemsAs<KeyInfo>(client_.Call("checkoutKeys", {clientInfo1, arrayOfString2, lockZ3}));
}

std::vector<UserName> IXServicePortIF::getUserNames(const ClientInfo& clientInfo1,
                                                    const std::vector<std::string>& arrayOfString2,
                                                    const Record& checkoutUsersZ3) {
    return ItemsAs<UserName>(
        client_.Call("getUserNames", {clientInfo1, arrayOfString2, checkoutUsersZ3}));
}

EditInfo IXServicePortIF::CheckoutSord(const ClientInfo& clientInfo1, const std::string& string2,
                                       const Record& editInfoZ3, const Record& lockZ4) {
    return EditInfo(CallWithResult("checkoutSord", {clientInfo1, string2, editInfoZ3, lockZ4}));
}

// The integer argument is sent as decimal text: 100 travels as "100".
FindResult IXServicePortIF::FindFirstSords(const ClientInfo& clientInfo1,
                                           const FindInfo& findInfo2, std::int32_t int3,
                                           const Record& sordZ4) {
    return FindResult(CallWithResult("findFirstSords",
                                     {clientInfo1, findInfo2, std::to_string(int3), sordZ4}));
}

// Both integers are sent as decimal text, after the search id that FindFirstSords returned.
FindResult IXServicePortIF::FindNextSords(const ClientInfo& clientInfo1,
                                          const std::string& string2, std::int32_t int3,
                                          std::int32_t int4, const Record& sordZ5) {
    return FindResult(
        CallWithResult("findNextSords", {clientInfo1, string2, std::to_string(int3),
                                         std::to_string(int4), sordZ5}));
}

// Ends the search named by its id; no result is read.
void IXServicePortIF::FindClose(const ClientInfo& clientInfo1, const std::string& string2) {
    client_.Call("findClose", {clientInfo1, string2});
}

} // namespace qv::elo::ix
