#pragma once
// What the client takes from the Indexserver's WSDL: the endpoint of one port
// of one service, the operations with their SOAPAction, use and parts, and the
// record and array types of the schema with their members in order.

#include "elo/XmlNames.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::elo::soap {

using xml::QName;

// A WSDL that lacks what the client needs.
class WsdlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TypeDef;

struct MemberDef {
    std::string name;
    // Namespace of the member's element: the schema's target namespace when
    // the schema qualifies it (elementFormDefault, or the element's form),
    // else empty.
    std::string ns;
    QName type;
    // The schema's definition of `type`; null for a simple type.
    const TypeDef* def = nullptr;
};

// A complexType: a record with members in schema order, or an array type
// whose items travel as elements named `itemName`.
struct TypeDef {
    QName name;
    std::vector<MemberDef> members;
    bool isArray = false;
    std::string itemName;
    // Namespace of the item elements, as `MemberDef::ns`.
    std::string itemNs;
    QName itemType;
    // The schema's definition of `itemType`; null for a simple type.
    const TypeDef* itemDef = nullptr;

    const MemberDef* Member(std::string_view memberName) const;
};

struct PartDef {
    std::string name;
    QName type;
};

struct OperationDef {
    std::string name;
    std::string soapAction;
    // Namespace of the operation element (soap:body namespace, else the
    // WSDL's target namespace).
    std::string ns;
    // "rpc" is the only style the client speaks; checked at the call.
    std::string style;
    bool encoded = false;
    std::vector<PartDef> input;
    std::vector<PartDef> output;
};

// Members and items point at the type definitions of `types`, so a
// description moves but is not copied.
struct ServiceDescription {
    ServiceDescription() = default;
    ServiceDescription(ServiceDescription&&) = default;
    ServiceDescription& operator=(ServiceDescription&&) = default;
    ServiceDescription(const ServiceDescription&) = delete;
    ServiceDescription& operator=(const ServiceDescription&) = delete;

    std::string endpoint;
    std::string operationsNs;
    // Namespace of the schema that defines the record types (the first one
    // when there are several).
    std::string typesNs;
    std::string style;
    std::map<std::string, OperationDef, std::less<>> operations;
    // Keyed by local name.
    std::map<std::string, TypeDef, std::less<>> types;
    // Every namespace of a schema type or of a qualified member or item, in
    // first-seen order of `types`; filled by ReadWsdl.
    std::vector<std::string> typeNamespaces;

    const TypeDef* Type(const QName& name) const;
    const TypeDef* Type(std::string_view localName) const;
    // Throws WsdlError when the WSDL does not define it.
    const OperationDef& Operation(std::string_view name) const;
    // Every namespace of a schema type or element, for prefix declarations.
    const std::vector<std::string>& TypeNamespaces() const { return typeNamespaces; }
};

// Reads the WSDL text. Throws WsdlError when the service, port or binding is
// missing.
ServiceDescription ReadWsdl(std::string_view wsdlText, std::string_view serviceName,
                            std::string_view portName);

} // namespace qv::elo::soap
