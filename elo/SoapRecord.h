#pragma once
// A record of the Indexserver: an XML element tree with typed accessors.
// Members the program does not know stay in the tree, so a record received
// from the server travels back with everything it arrived with. New members
// are inserted in the order the schema gives.

#include "elo/Wsdl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qv::elo::soap {

using SchemaPtr = std::shared_ptr<const ServiceDescription>;

// A handle to one element of a shared tree; copies of a handle see the same
// element. A default-constructed record is "none" (absent or nil).
class Record {
public:
    Record() = default;

    // An empty record of the schema type `typeName` (a record or array type).
    static Record New(SchemaPtr schema, std::string_view typeName);
    // A copy of `source` and everything below it. Element names, prefixed
    // attributes and xsi:type values are rewritten to the prefixes the
    // envelope writer declares (or to ones declared on their element), so
    // the copy stands on its own; every name keeps its namespace.
    static Record Copy(SchemaPtr schema, std::string_view typeName, pugi::xml_node source);
    // `node` of `doc` itself, normalized in place like a copy; the record
    // keeps the document alive.
    static Record Take(SchemaPtr schema, std::string_view typeName,
                       std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node);

    bool IsNone() const { return !node_; }
    explicit operator bool() const { return !IsNone(); }
    // Empty for a type the schema does not define.
    const std::string& TypeName() const;
    pugi::xml_node Node() const { return node_; }
    const SchemaPtr& Schema() const { return schema_; }

    bool Has(std::string_view member) const;
    // Text of a scalar member; empty when absent.
    std::string String(std::string_view member) const;
    std::optional<std::int64_t> Integer(std::string_view member) const;
    std::int32_t Int(std::string_view member, std::int32_t fallback = 0) const;

    void SetString(std::string_view member, std::string_view value);
    void SetInt(std::string_view member, std::int64_t value);
    void SetBool(std::string_view member, bool value);

    // A record member; none when absent or nil.
    Record Member(std::string_view member) const;
    // The member, created empty when absent.
    Record MemberOrNew(std::string_view member);
    // Replaces the member by a copy of `value` (removes it for none).
    void SetMember(std::string_view member, const Record& value);
    void Remove(std::string_view member);

    // Array records: the items in order (none for a nil item) and their texts.
    std::vector<Record> Items() const;
    std::vector<std::string> ItemTexts() const;
    void ClearItems();
    // The items become `items` in order (a none item as a nil one): items
    // of this array move into place, others are copied, the rest is removed.
    void SetItems(const std::vector<Record>& items);
    void AppendItemText(std::string_view text);

private:
    Record(SchemaPtr schema, std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node,
           const TypeDef* def);
    const TypeDef* MemberDefOf(std::string_view member) const;
    const TypeDef* ItemDef() const;
    pugi::xml_node FindMember(std::string_view member) const;
    // The member's element, inserted at its schema position when absent.
    pugi::xml_node EnsureMember(std::string_view member);
    Record Wrap(pugi::xml_node node, const TypeDef* def) const;

    SchemaPtr schema_;
    std::shared_ptr<pugi::xml_document> doc_;
    pugi::xml_node node_;
    // The schema's definition of the record's type; null when it has none.
    const TypeDef* def_ = nullptr;
};

// True when the element carries xsi:nil="true" (under any prefix).
bool IsNil(pugi::xml_node node);

// Prefixes the envelope declares: soapenv, xsd, xsi, soapenc, and "types",
// "types2", … for the schema namespaces in the order TypeNamespaces gives;
// empty for any other namespace.
std::string PrefixForNamespace(const ServiceDescription& schema, std::string_view ns);

} // namespace qv::elo::soap
