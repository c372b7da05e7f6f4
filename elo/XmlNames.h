#pragma once
// Namespace-aware helpers over pugixml, which itself sees only prefixed
// names: the local part of a name, the namespace a prefix stands for at a
// node, and children matched by namespace and local name.

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qv::elo::xml {

inline constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kSoapEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoapEncNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";

// A name with its namespace resolved.
struct QName {
    std::string ns;
    std::string local;
    bool operator==(const QName&) const = default;
};

std::string_view LocalName(std::string_view qualified);
// True for a name that namespaces allow on elements and attributes: a name
// without a colon, or two such names joined by one. Non-ASCII bytes count as
// name characters.
bool IsQName(std::string_view name);
// The same without a colon: a local name or a prefix.
bool IsNCName(std::string_view name);
std::string_view PrefixOf(std::string_view qualified);
// True for "xmlns" and "xmlns:p": an attribute that declares a namespace.
bool IsNamespaceDeclaration(std::string_view attributeName);

// The namespace that `prefix` (empty: the default namespace) stands for at
// `node`; empty when none is declared.
std::string NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix);

// The namespace of the element itself.
std::string ElementNamespace(pugi::xml_node node);

// A QName-valued text such as "tns:Sord", resolved at `node`.
QName ResolveQName(pugi::xml_node node, std::string_view text);

bool Is(pugi::xml_node node, std::string_view ns, std::string_view local);

// Element children of `node` with that namespace and local name.
std::vector<pugi::xml_node> Children(pugi::xml_node node, std::string_view ns,
                                     std::string_view local);
pugi::xml_node Child(pugi::xml_node node, std::string_view ns, std::string_view local);

// First element child with that local name, whatever its namespace.
pugi::xml_node ChildByLocalName(pugi::xml_node node, std::string_view local);

// `text` without the characters XML 1.0 cannot carry (U+0000 to U+001F other
// than tab, line feed and carriage return): a string of the single character
// U+0000 travels as an empty value.
std::string XmlSafeText(std::string_view text);

// Append `text` as element content or as an attribute value between double
// quotes, with the characters markup needs written as references (in
// attributes also tab and line breaks, which a reader would otherwise turn
// into blanks).
void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text);

} // namespace qv::elo::xml
