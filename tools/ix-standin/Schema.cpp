#include "tools/ix-standin/Schema.h"

#include <algorithm>

namespace qv::standin {
namespace {

const Member kChanged{"changedMembers", "long"};

// Prepends changedMembers so that it comes first in every record, ahead of the members in the
// order given. For example, LockZ becomes changedMembers, bset. The item type, the third field,
// stays empty for records.
TypeDef Record(std::string name, std::vector<Member> members) {
    members.insert(members.begin(), kChanged);
    return {std::move(name), std::move(members), {}};
}

// Constants object and its groups carry no changedMembers.
TypeDef Group(std::string name, std::vector<Member> members) {
    return {std::move(name), std::move(members), {}};
}

// An array type has no members, only an item type. Its name is "ArrayOf" followed by the item name
// unchanged, so Array("int") is "ArrayOfint", the name ReplSet.dw and checkinNotes use.
TypeDef Array(const std::string& item) {
    return {"ArrayOf" + item, {}, item};
}

std::vector<TypeDef> BuildTypes() {
    // Lookup is by name, so a type's place in this list does not affect FindType. Member lists
    // keep the order written, which here is character order after changedMembers. The constant
    // groups nest: IXServicePortC, the result of getConstants, holds one group per area. Each
    // group holds ints, strings or Z records whose own member is a bset.
    return {
        Record("ClientInfo", {{"callId", "string"},
                              {"country", "string"},
                              {"language", "string"},
                              {"options", "string"},
                              {"ticket", "string"},
                              {"timeZone", "string"}}),
        Record("UserInfo",
               {{"flags", "int"}, {"guid", "string"}, {"id", "int"}, {"name", "string"}}),
        Record("LoginResult",
               {{"clientInfo", "ClientInfo"}, {"ticketLifetime", "int"}, {"user", "UserInfo"}}),
        Record("ServerInfo",
               {{"instanceName", "string"}, {"timeZone", "string"}, {"version", "string"}}),
        Record("LockZ", {{"bset", "long"}}),
        Record("SordZ", {{"bset", "long"}}),
        Record("NoteZ", {{"bset", "long"}}),
        Record("DocMaskZ", {{"bset", "long"}}),
        Record("CheckoutUsersZ", {{"bset", "long"}}),
        Record("EditInfoZ", {{"bset", "long"}, {"sordZ", "SordZ"}}),
        Group("ArchivingModeC",
              {{"NOACCESS", "int"}, {"READONLY", "int"}, {"READWRITE", "int"}, {"WRITE", "int"}}),
        Group("CheckoutUsersC", {{"ALL_GROUPS", "CheckoutUsersZ"},
                                 {"ALL_USERS", "CheckoutUsersZ"},
                                 {"BY_IDS", "CheckoutUsersZ"}}),
        Group("DocMaskC", {{"mbAll", "DocMaskZ"}, {"mbNoLines", "DocMaskZ"}}),
        Group("DocMaskLineC",
              {{"ID_FILENAME", "int"}, {"NAME_FILENAME", "string"}, {"TYPE_TEXT", "int"}}),
        Group("EditInfoC", {{"mbAll", "EditInfoZ"},
                            {"mbBasicData", "EditInfoZ"},
                            {"mbSord", "EditInfoZ"},
                            {"mbSordDoc", "EditInfoZ"}}),
        Group("LockC", {{"IF_FREE", "LockZ"}, {"NO", "LockZ"}, {"YES", "LockZ"}}),
        Group("NoteC", {{"TYPE_NORMAL", "int"},
                        {"TYPE_STAMP", "int"},
                        {"mbAll", "NoteZ"},
                        {"mbMin", "NoteZ"}}),
        Group("SordC", {{"mbAll", "SordZ"}, {"mbLean", "SordZ"}, {"mbMin", "SordZ"}}),
        Group("IXServicePortC", {{"ARCHIVING_MODE", "ArchivingModeC"},
                                 {"CHECKOUT_USERS", "CheckoutUsersC"},
                                 {"DOC_MASK", "DocMaskC"},
                                 {"DOC_MASK_LINE", "DocMaskLineC"},
                                 {"EDIT_INFO", "EditInfoC"},
                                 {"LOCK", "LockC"},
                                 {"NOTE", "NoteC"},
                                 {"SORD", "SordC"}}),
        Record("SordDetails",
               {{"archivingMode", "int"}, {"fulltext", "boolean"}, {"sortOrder", "int"}}),
        Record("ReplSet", {{"dw", "ArrayOfint"}}),
        Record("ObjKey",
               {{"data", "ArrayOfstring"}, {"id", "int"}, {"name", "string"}, {"objId", "int"}}),
        Record("Sord", {{"IDateIso", "string"},
                        {"XDateIso", "string"},
                        {"access", "int"},
                        {"desc", "string"},
                        {"details", "SordDetails"},
                        {"guid", "string"},
                        {"id", "int"},
                        {"lockId", "int"},
                        {"mask", "int"},
                        {"maskName", "string"},
                        {"name", "string"},
                        {"objKeys", "ArrayOfObjKey"},
                        {"ownerId", "int"},
                        {"ownerName", "string"},
                        {"parentId", "string"},
                        {"replSet", "ReplSet"},
                        {"type", "int"}}),
        Record("DocVersion", {{"contentType", "string"},
                              {"createDateIso", "string"},
                              {"ext", "string"},
                              {"guid", "string"},
                              {"id", "int"},
                              {"size", "long"},
                              {"uploadResult", "string"},
                              {"url", "string"},
                              {"version", "string"}}),
        Record("Document",
               {{"docs", "ArrayOfDocVersion"}, {"encryptionSet", "int"}, {"objId", "string"}}),
        Record("Note", {{"desc", "string"},
                        {"guid", "string"},
                        {"id", "int"},
                        {"objId", "int"},
                        {"type", "int"}}),
        Record("MaskName", {{"folderMask", "boolean"}, {"id", "int"}, {"name", "string"}}),
        Record("EditInfo",
               {{"document", "Document"}, {"maskNames", "ArrayOfMaskName"}, {"sord", "Sord"}}),
        Record("DocMaskLine", {{"id", "int"},
                               {"key", "string"},
                               {"max", "int"},
                               {"name", "string"},
                               {"readOnly", "boolean"},
                               {"type", "int"}}),
        Record("DocMask", {{"id", "int"}, {"lines", "ArrayOfDocMaskLine"}, {"name", "string"}}),
        Record("FindChildren", {{"endLevel", "int"}, {"parentId", "string"}}),
        Record("FindInfo", {{"findChildren", "FindChildren"}}),
        Record("FindResult",
               {{"moreResults", "boolean"}, {"searchId", "string"}, {"sords", "ArrayOfSord"}}),
        Record("KeyInfo", {{"id", "int"}, {"name", "string"}}),
        Record("UserName", {{"id", "int"}, {"name", "string"}, {"type", "int"}}),
        Array("string"),
        Array("int"),
        Array("ObjKey"),
        Array("DocVersion"),
        Array("Note"),
        Array("Sord"),
        Array("MaskName"),
        Array("DocMaskLine"),
        Array("KeyInfo"),
        Array("UserName"),
    };
}

// The ClientInfo parameter that opens the parameter list of every operation below.
const Member kCi{"ClientInfo_1", "ClientInfo"};

// Parameters are named by type and position, with ClientInfo_1 counting as the first, so login's
// four strings are String_2 to String_5. An empty result type marks alive, logout and findClose,
// which return nothing.
std::vector<OperationDef> BuildOperations() {
    return {
        {"login",
         {kCi,
          {"String_2", "string"},
          {"String_3", "string"},
          {"String_4", "string"},
          {"String_5", "string"}},
         "LoginResult"},
        {"getServerInfo", {kCi}, "ServerInfo"},
        {"getConstants", {kCi}, "IXServicePortC"},
        {"alive", {kCi}, ""},
        {"logout", {kCi}, ""},
        {"createDoc",
         {kCi,
          {"String_2", "string"},
          {"String_3", "string"},
          {"String_4", "string"},
          {"EditInfoZ_5", "EditInfoZ"}},
         "EditInfo"},
        {"checkinDocBegin", {kCi, {"Document_2", "Document"}}, "Document"},
        {"checkinDocEnd",
         {kCi,
          {"Sord_2", "Sord"},
          {"SordZ_3", "SordZ"},
          {"Document_4", "Document"},
          {"LockZ_5", "LockZ"}},
         "Document"},
        {"checkinNotes",
         {kCi,
          {"String_2", "string"},
          {"arrayOfNote_3", "ArrayOfNote"},
          {"NoteZ_4", "NoteZ"},
          {"LockZ_5", "LockZ"}},
         "ArrayOfint"},
        {"createSord",
         {kCi, {"String_2", "string"}, {"String_3", "string"}, {"EditInfoZ_4", "EditInfoZ"}},
         "EditInfo"},
        {"checkoutDocMask",
         {kCi, {"String_2", "string"}, {"DocMaskZ_3", "DocMaskZ"}, {"LockZ_4", "LockZ"}},
         "DocMask"},
        {"checkoutKeys",
         {kCi, {"arrayOfString_2", "ArrayOfstring"}, {"LockZ_3", "LockZ"}},
         "ArrayOfKeyInfo"},
        {"getUserNames",
         {kCi, {"arrayOfString_2", "ArrayOfstring"}, {"CheckoutUsersZ_3", "CheckoutUsersZ"}},
         "ArrayOfUserName"},
        {"checkoutSord",
         {kCi, {"String_2", "string"}, {"EditInfoZ_3", "EditInfoZ"}, {"LockZ_4", "LockZ"}},
         "EditInfo"},
        {"findFirstSords",
         {kCi, {"FindInfo_2", "FindInfo"}, {"int_3", "int"}, {"SordZ_4", "SordZ"}},
         "FindResult"},
        {"findNextSords",
         {kCi, {"String_2", "string"}, {"int_3", "int"}, {"int_4", "int"}, {"SordZ_5", "SordZ"}},
         "FindResult"},
        {"findClose", {kCi, {"String_2", "string"}}, ""},
    };
}

} // namespace

// Only these four names count as built-in types; every other member type has to be found through
// FindType.
bool IsScalar(const std::string& type) {
    return type == "string" || type == "int" || type == "long" || type == "boolean";
}

const std::vector<TypeDef>& Types() {
    // Built on the first call. A function-local static is initialized once even when callers
    // arrive concurrently, and the returned reference stays valid for the rest of the program.
    static const std::vector<TypeDef> kTypes = BuildTypes();
    return kTypes;
}

// A linear search by exact name. The result points into the static list and so stays valid; it is
// nullptr when no type has that name.
const TypeDef* FindType(const std::string& name) {
    const auto& types = Types();
    const auto it =
        std::find_if(types.begin(), types.end(), [&](const TypeDef& t) { return t.name == name; });
    return it == types.end() ? nullptr : &*it;
}

const std::vector<OperationDef>& Operations() {
    static const std::vector<OperationDef> kOperations = BuildOperations();
    return kOperations;
}

// The same lookup over the operations; a misspelled or unknown operation name gives nullptr.
const OperationDef* FindOperation(const std::string& name) {
    const auto& ops = Operations();
    const auto it =
        std::find_if(ops.begin(), ops.end(), [&](const OperationDef& o) { return o.name == name; });
    return it == ops.end() ? nullptr : &*it;
}

// Searches only the members of `type`, including changedMembers for records. Types built by Array
// have no members, so it returns nullptr for them.
const Member* FindMember(const TypeDef& type, const std::string& member) {
    const auto it = std::find_if(type.members.begin(), type.members.end(),
                                 [&](const Member& m) { return m.name == member; });
    return it == type.members.end() ? nullptr : &*it;
}

// The first form follows `qualified`, which Options passes from --element-form, and the second is
// always false. AnswerForms in Options.h replaces both when --answer-form overrides them.
ElementForms SchemaForms(bool qualified) {
    return {qualified, false};
}

// Appends the operation name to a fixed URN; for example, "login" gives
// "urn:ix-standin:ops#login".
std::string SoapAction(const std::string& operation) {
    return "urn:ix-standin:ops#" + operation;
}

} // namespace qv::standin
