#pragma once
// The types and operations the stand-in publishes in its WSDL and checks
// requests against: one table, used by the WSDL writer, the request checker
// and the response writer.

#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

inline constexpr std::string_view kOpsNs = "urn:ix-standin:ops";
inline constexpr std::string_view kTypesNs = "urn:ix-standin:types";
inline constexpr std::string_view kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kEncNs = "http://schemas.xmlsoap.org/soap/encoding/";

// A member or part: its XML name and its type, either a scalar ("string",
// "int", "long", "boolean") or the name of a type of the table.
struct Member {
    std::string name;
    std::string type;
};

// A record (members in wire order) or a named array type (itemType set).
struct TypeDef {
    std::string name;
    std::vector<Member> members;
    std::string itemType;
    bool IsArray() const { return !itemType.empty(); }
};

struct OperationDef {
    std::string name;
    std::vector<Member> parts;
    std::string resultType; // empty: no result (alive, logout)
};

inline constexpr std::string_view kArrayItem = "item";

// How member and item elements travel: in kTypesNs (qualified) or in no
// namespace (unqualified).
struct ElementForms {
    bool members = false;
    bool items = false;
};

// The forms the published schema declares. With elementFormDefault
// "qualified" the members are qualified while the array items, declared with
// form="unqualified", are not: a client has to follow the default and the
// override alike.
ElementForms SchemaForms(bool qualified);

bool IsScalar(const std::string& type);
const TypeDef* FindType(const std::string& name);
const std::vector<TypeDef>& Types();
const OperationDef* FindOperation(const std::string& name);
const std::vector<OperationDef>& Operations();
// The type of `member` in record `type`, or nullptr.
const Member* FindMember(const TypeDef& type, const std::string& member);
std::string SoapAction(const std::string& operation);

} // namespace qv::standin
