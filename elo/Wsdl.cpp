/*
 * Reads a WSDL document into a ServiceDescription. ReadWsdl parses the text with pugixml, follows
 * service, port, binding and portType by name, reads the schema's complex types and each binding
 * operation, and finally rejects names and namespaces that cannot be written as XML. Types are
 * read in passes because members and items point at TypeDefs held in the description's map, and
 * those exist only once all types are emplaced. Messages, bindings, port types and base types are
 * looked up by local name only; the namespace of their QName is resolved but not compared. A
 * missing service, port, address, binding, portType, message or abstract operation ends in a
 * WsdlError.
 */
#include "elo/Wsdl.h"

#include "common/MessageText.h"
#include "common/Utf.h"

#include <algorithm>

namespace qv::elo::soap {
namespace {

using namespace qv::elo::xml;

// Returns the first wsdl child with that local name whose name attribute equals `name`, or a null
// node when there is none; every caller here tests the result before use.
pugi::xml_node FindNamed(pugi::xml_node parent, std::string_view local, std::string_view name) {
    for (const pugi::xml_node child : Children(parent, kWsdlNs, local)) {
        if (name == child.attribute("name").value())
            return child;
    }
    return {};
}

// The namespace of the elements a local declaration describes: the target
// namespace of its schema when its `form`, else the schema's
// elementFormDefault, is "qualified"; empty (unqualified) otherwise, the
// schema default.
std::string DeclaredElementNs(pugi::xml_node element) {
    // Walks up to the enclosing xsd:schema. With none, `schema` ends as a null node whose
    // attributes read as empty, so the result is unqualified.
    pugi::xml_node schema = element.parent();
    while (schema && !Is(schema, kXsdNs, "schema"))
        schema = schema.parent();
    // The element's own form wins over the schema default. For example, no form,
    // elementFormDefault="qualified" and targetNamespace="urn:a" give "urn:a".
    std::string_view form = element.attribute("form").value();
    if (form.empty())
        form = schema.attribute("elementFormDefault").value();
    return form == "qualified" ? schema.attribute("targetNamespace").value() : std::string();
}

// The element declarations of a sequence, following extension bases first.
void CollectMembers(pugi::xml_node complexType, std::vector<MemberDef>& members,
                    const std::map<std::string, pugi::xml_node>& typeNodes, int depth);

void CollectSequence(pugi::xml_node sequence, std::vector<MemberDef>& members) {
    // Only direct xsd:element children are read, in document order, and each type is resolved
    // against the prefixes in scope at that element.
    for (const pugi::xml_node element : Children(sequence, kXsdNs, "element")) {
        members.push_back({element.attribute("name").value(), DeclaredElementNs(element),
                           ResolveQName(element, element.attribute("type").value())});
    }
}

void CollectMembers(pugi::xml_node complexType, std::vector<MemberDef>& members,
                    const std::map<std::string, pugi::xml_node>& typeNodes, int depth) {
    // Each step down an extension chain adds one. A chain deeper than 16 bases, or a type that
    // extends itself, stops here instead of recursing without end.
    if (depth > 16)
        throw WsdlError("Die Typen der WSDL sind zirkulär voneinander abgeleitet.");
    if (const pugi::xml_node content = Child(complexType, kXsdNs, "complexContent")) {
        if (const pugi::xml_node extension = Child(content, kXsdNs, "extension")) {
            const QName base = ResolveQName(extension, extension.attribute("base").value());
            // The base is found by local name only. A base that is not a complexType of the
            // schema, such as an xsd type, adds no members. Base members are appended before the
            // extension's own, which keeps schema order.
            if (const auto it = typeNodes.find(base.local); it != typeNodes.end())
                CollectMembers(it->second, members, typeNodes, depth + 1);
            if (const pugi::xml_node sequence = Child(extension, kXsdNs, "sequence"))
                CollectSequence(sequence, members);
        }
        // A complexContent without an extension, such as a restriction, yields no members, and a
        // plain sequence is not looked for then.
        return;
    }
    if (const pugi::xml_node sequence = Child(complexType, kXsdNs, "sequence"))
        CollectSequence(sequence, members);
}

// An array as a sequence of one unbounded element, or as a SOAP-encoded
// restriction of soapenc:Array.
bool ReadArrayShape(pugi::xml_node complexType, TypeDef& type) {
    if (const pugi::xml_node sequence = Child(complexType, kXsdNs, "sequence")) {
        const auto elements = Children(sequence, kXsdNs, "element");
        // For example, a sequence holding only <element name="item" maxOccurs="unbounded"/> is an
        // array of "item" elements. Two elements, or one with a bounded maxOccurs, make it a
        // record, and the soapenc form below is not tried.
        if (elements.size() == 1 &&
            std::string_view(elements[0].attribute("maxOccurs").value()) == "unbounded") {
            type.itemName = elements[0].attribute("name").value();
            type.itemNs = DeclaredElementNs(elements[0]);
            type.itemType = ResolveQName(elements[0], elements[0].attribute("type").value());
            return true;
        }
        return false;
    }
    const pugi::xml_node content = Child(complexType, kXsdNs, "complexContent");
    const pugi::xml_node restriction =
        content ? Child(content, kXsdNs, "restriction") : pugi::xml_node{};
    // Otherwise the restriction's base must resolve to soapenc:Array, by both namespace and local
    // name.
    if (!restriction || ResolveQName(restriction, restriction.attribute("base").value()) !=
                            QName{kSoapEncNs, "Array"})
        return false;
    // SOAP-encoded arrays name their items "item" and leave itemNs empty, so the items are
    // unqualified.
    type.itemName = "item";
    for (const pugi::xml_node attribute : Children(restriction, kXsdNs, "attribute")) {
        // arrayType is matched by local name, whatever prefix the attribute carries. A value like
        // "tns:Foo[]" is cut at the first '[', and the rest, "tns:Foo", is resolved at the
        // xsd:attribute. Without one, itemType stays empty.
        for (const pugi::xml_attribute a : attribute.attributes()) {
            if (LocalName(a.name()) == "arrayType") {
                std::string text = a.value();
                text = text.substr(0, text.find('['));
                type.itemType = ResolveQName(attribute, text);
            }
        }
    }
    return true;
}

void ReadTypes(pugi::xml_node definitions, ServiceDescription& description) {
    std::map<std::string, pugi::xml_node> typeNodes;
    std::map<std::string, std::string> typeNamespaces;
    // Gathers the named complexTypes of all schemas, keyed by local name; a later type with the
    // same name replaces the earlier one.
    for (const pugi::xml_node types : Children(definitions, kWsdlNs, "types")) {
        for (const pugi::xml_node schema : Children(types, kXsdNs, "schema")) {
            const std::string ns = schema.attribute("targetNamespace").value();
            for (const pugi::xml_node complexType : Children(schema, kXsdNs, "complexType")) {
                const std::string name = complexType.attribute("name").value();
                typeNodes[name] = complexType;
                typeNamespaces[name] = ns;
                // typesNs becomes the namespace of the first schema that defines a complexType.
                if (description.typesNs.empty())
                    description.typesNs = ns;
            }
        }
    }
    // The map is ordered by name, so types are built in alphabetical order, not schema order.
    for (const auto& [name, node] : typeNodes) {
        TypeDef type;
        type.name = {typeNamespaces[name], name};
        type.isArray = ReadArrayShape(node, type);
        if (!type.isArray)
            CollectMembers(node, type.members, typeNodes, 0);
        description.types.emplace(name, std::move(type));
    }
    // Pointers are filled only after every TypeDef sits in description.types. std::map nodes do
    // not move on insertion, so the addresses taken here stay valid.
    for (auto& [name, type] : description.types) {
        type.itemDef = description.Type(type.itemType);
        for (MemberDef& member : type.members)
            member.def = description.Type(member.type);
    }
    // Collects distinct non-empty namespaces in the map's name order; within each type the order
    // is type, item, then members.
    std::vector<std::string>& found = description.typeNamespaces;
    const auto add = [&found](const std::string& ns) {
        if (!ns.empty() && std::find(found.begin(), found.end(), ns) == found.end())
            found.push_back(ns);
    };
    for (const auto& [name, type] : description.types) {
        add(type.name.ns);
        add(type.itemNs);
        for (const MemberDef& member : type.members)
            add(member.ns);
    }
}

std::vector<PartDef> ReadParts(pugi::xml_node definitions, pugi::xml_node ioNode) {
    std::vector<PartDef> parts;
    // An abstract operation without this input or output gets no parts.
    if (!ioNode)
        return parts;
    const QName messageName = ResolveQName(ioNode, ioNode.attribute("message").value());
    // The message is found by its local name; the namespace of its prefix is not compared.
    const pugi::xml_node message = FindNamed(definitions, "message", messageName.local);
    if (!message)
        throw WsdlError("Die Nachricht " + Quoted(messageName.local) + " fehlt in der WSDL.");
    // A part declared with `element` instead of `type` gets an empty local type name, which
    // CheckTypeName lets pass.
    for (const pugi::xml_node part : Children(message, kWsdlNs, "part"))
        parts.push_back(
            {part.attribute("name").value(), ResolveQName(part, part.attribute("type").value())});
    return parts;
}

OperationDef ReadOperation(pugi::xml_node definitions, pugi::xml_node portType,
                           pugi::xml_node bindingOperation, const std::string& defaultStyle,
                           ServiceDescription& description) {
    OperationDef op;
    op.name = bindingOperation.attribute("name").value();
    // Without soap:operation, the null node gives an empty soapAction and style, so the binding's
    // style applies.
    const pugi::xml_node soapOperation = Child(bindingOperation, kWsdlSoapNs, "operation");
    op.soapAction = soapOperation.attribute("soapAction").value();
    std::string style = soapOperation.attribute("style").value();
    if (style.empty())
        style = defaultStyle;
    op.style = style;
    const pugi::xml_node input = Child(bindingOperation, kWsdlNs, "input");
    const pugi::xml_node body = Child(input, kWsdlSoapNs, "body");
    // Only the input's soap:body decides use and namespace; the output's body is not read.
    op.encoded = std::string_view(body.attribute("use").value()) == "encoded";
    op.ns = body.attribute("namespace").value();
    if (op.ns.empty())
        op.ns = description.operationsNs;

    // The binding operation is matched to the portType operation by name, and its parts come from
    // that abstract operation's messages.
    const pugi::xml_node abstract = FindNamed(portType, "operation", op.name);
    if (!abstract)
        throw WsdlError("Die Operation " + Quoted(op.name) + " fehlt im portType der WSDL.");
    op.input = ReadParts(definitions, Child(abstract, kWsdlNs, "input"));
    op.output = ReadParts(definitions, Child(abstract, kWsdlNs, "output"));
    return op;
}

// The names the envelope writer uses as element names must be XML names, and
// the namespaces it declares XML text; throws WsdlError naming the first that
// is not.
void CheckName(std::string_view name) {
    // Bytes from 0x80 up pass IsNCName one by one, so the UTF-8 check is what rejects broken
    // multibyte names. The error message quotes the name with its control characters removed.
    if (!IsNCName(name) || !IsValidUtf8(name))
        throw WsdlError("Der Name " + Quoted(XmlSafeText(name)) + " ist kein gültiger XML-Name.");
}

void CheckNamespace(std::string_view ns) {
    // XmlSafeText changes the text exactly when it holds a control character other than tab, LF or
    // CR, so this comparison detects those.
    if (XmlSafeText(ns) != ns || !IsValidUtf8(ns))
        throw WsdlError("Der Namensraum " + Quoted(XmlSafeText(ns)) +
                        " enthält ungültige Zeichen.");
}

// Type names are written as xsi:type values; a missing one stays empty.
void CheckTypeName(const QName& type) {
    if (!type.local.empty())
        CheckName(type.local);
}

void CheckNames(const ServiceDescription& description) {
    for (const auto& [name, op] : description.operations) {
        CheckName(op.name);
        // The operation element is qualified by its namespace; "" cannot be declared.
        if (op.ns.empty())
            throw WsdlError("Die Operation " + Quoted(op.name) +
                            " hat keinen Namensraum (soap:body namespace oder targetNamespace).");
        CheckNamespace(op.ns);
        for (const PartDef& part : op.input) {
            CheckName(part.name);
            CheckTypeName(part.type);
        }
    }
    for (const auto& [name, type] : description.types) {
        CheckTypeName(type.name);
        for (const MemberDef& member : type.members) {
            CheckName(member.name);
            CheckTypeName(member.type);
        }
        // Item names are checked only for arrays. An array whose single element has no name leaves
        // itemName empty and is not checked.
        if (type.isArray && !type.itemName.empty())
            CheckName(type.itemName);
        CheckTypeName(type.itemType);
    }
    // Covers the namespaces of types, of items and of qualified members.
    for (const std::string& ns : description.typeNamespaces)
        CheckNamespace(ns);
}

} // namespace

const MemberDef* TypeDef::Member(std::string_view memberName) const {
    // A linear search that returns the first member with that name, or null.
    const auto it = std::find_if(members.begin(), members.end(),
                                 [&](const MemberDef& m) { return m.name == memberName; });
    return it == members.end() ? nullptr : &*it;
}

const TypeDef* ServiceDescription::Type(std::string_view localName) const {
    // std::less<> lets a string_view be looked up without building a std::string.
    const auto it = types.find(localName);
    return it == types.end() ? nullptr : &it->second;
}

const TypeDef* ServiceDescription::Type(const QName& name) const {
    // XSD built-in types are simple, so a schema complexType that shares a local name, such as
    // "string", is never returned for xsd:string. Any other namespace is ignored.
    if (name.ns == xml::kXsdNs)
        return nullptr;
    return Type(name.local);
}

const OperationDef& ServiceDescription::Operation(std::string_view name) const {
    const auto it = operations.find(name);
    if (it == operations.end())
        throw WsdlError("Die Operation " + Quoted(name) + " fehlt in der WSDL des Indexservers.");
    return it->second;
}

ServiceDescription ReadWsdl(std::string_view wsdlText, std::string_view serviceName,
                            std::string_view portName) {
    pugi::xml_document document;
    // The parse offset counts from 0, so an error at the first byte is reported as byte 1.
    const pugi::xml_parse_result parsed = document.load_buffer(wsdlText.data(), wsdlText.size());
    // The parser's description is English: its place says enough.
    if (!parsed)
        throw WsdlError("Die WSDL ist kein gültiges XML (Fehler bei Byte " +
                        std::to_string(parsed.offset + 1) + ").");
    const pugi::xml_node definitions = document.document_element();
    if (!Is(definitions, kWsdlNs, "definitions"))
        throw WsdlError("Die Antwort ist keine WSDL (kein wsdl:definitions).");

    ServiceDescription description;
    // Used for operations whose soap:body names no namespace.
    description.operationsNs = definitions.attribute("targetNamespace").value();

    // Service, port, binding and portType are followed by name in this order, and each missing
    // link throws its own message.
    const pugi::xml_node service = FindNamed(definitions, "service", serviceName);
    if (!service)
        throw WsdlError("Der Dienst " + Quoted(serviceName) + " fehlt in der WSDL.");
    const pugi::xml_node port = FindNamed(service, "port", portName);
    if (!port)
        throw WsdlError("Der Port " + Quoted(portName) + " des Dienstes " + Quoted(serviceName) +
                        " fehlt in der WSDL.");
    description.endpoint = Child(port, kWsdlSoapNs, "address").attribute("location").value();
    if (description.endpoint.empty())
        throw WsdlError("Der Port " + Quoted(portName) + " nennt keine SOAP-Adresse.");

    const QName bindingName = ResolveQName(port, port.attribute("binding").value());
    const pugi::xml_node binding = FindNamed(definitions, "binding", bindingName.local);
    if (!binding)
        throw WsdlError("Das Binding " + Quoted(bindingName.local) + " fehlt in der WSDL.");
    const QName portTypeName = ResolveQName(binding, binding.attribute("type").value());
    const pugi::xml_node portType = FindNamed(definitions, "portType", portTypeName.local);
    if (!portType)
        throw WsdlError("Der portType " + Quoted(portTypeName.local) + " fehlt in der WSDL.");
    // The binding's style applies to operations that set none; it is "document" when the binding
    // is silent too.
    description.style = Child(binding, kWsdlSoapNs, "binding").attribute("style").value();
    if (description.style.empty())
        description.style = "document";

    ReadTypes(definitions, description);
    // Operations come from the binding, not from the portType. A second binding operation with the
    // same name is dropped by emplace.
    for (const pugi::xml_node operation : Children(binding, kWsdlNs, "operation")) {
        OperationDef op =
            ReadOperation(definitions, portType, operation, description.style, description);
        description.operations.emplace(op.name, std::move(op));
    }
    // Runs last, once operations and types are complete, so a bad name anywhere rejects the whole
    // WSDL.
    CheckNames(description);
    return description;
}

} // namespace qv::elo::soap
