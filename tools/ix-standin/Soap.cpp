/*
 * Reads SOAP 1.1 requests with pugixml and checks them strictly against the operation and type
 * table, then writes answers and faults. ParseRequest first checks that every namespace prefix in
 * the document is declared, then checks the envelope, operation, SOAPAction and each part.
 * CheckValue recurses through records and arrays and turns each checked element, bottom-up, into
 * canonical form (local name, no attributes but xsi:nil="true"). WriteValue walks such canonical
 * trees back out. It adds the prefixes and xsi:type attributes that the WireStyle asks for, and
 * these are declared on the envelope by NewEnvelope.
 */
#include "tools/ix-standin/Soap.h"

#include "tools/ix-standin/XmlOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string_view>

namespace qv::standin {
namespace {

// "soapenv:Body" gives "soapenv"; a name without a colon gives an empty prefix.
std::string Prefix(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? std::string(qname, colon) : std::string();
}

// "soapenv:Body" gives "Body"; a name without a colon is returned whole.
std::string LocalName(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? std::string(colon + 1) : std::string(qname);
}

// The namespace bound to `prefix` at `node` (empty prefix: default namespace).
std::string ResolveNs(pugi::xml_node node, const std::string& prefix) {
    // Looks for the declaration on the node first, then on each ancestor, so the nearest one wins.
    // An undeclared prefix, or xmlns="" for the default, yields an empty string, which callers
    // read as "no namespace".
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (; node; node = node.parent()) {
        if (const auto a = node.attribute(attr.c_str()))
            return a.value();
    }
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    return {};
}

// Compares the expanded name, so any prefix bound to `ns` matches, and an undeclared prefix never
// does.
bool Is(pugi::xml_node node, std::string_view ns, const char* local) {
    return LocalName(node.name()) == local && ResolveNs(node, Prefix(node.name())) == ns;
}

// Attribute by namespace and local name, whatever its prefix.
pugi::xml_attribute NsAttribute(pugi::xml_node node, std::string_view ns, const char* local) {
    // Unprefixed attributes are skipped because they are in no namespace, and xmlns:* declarations
    // are skipped because they are not data; the first match is returned.
    for (auto a : node.attributes()) {
        const std::string prefix = Prefix(a.name());
        if (!prefix.empty() && prefix != "xmlns" && LocalName(a.name()) == local &&
            ResolveNs(node, prefix) == ns)
            return a;
    }
    return {};
}

// Comments and processing instructions are skipped. With pugixml's default parse options,
// whitespace-only text is not kept as a node, so indentation passes while real text throws.
std::vector<pugi::xml_node> ElementChildren(pugi::xml_node node, const std::string& path) {
    std::vector<pugi::xml_node> out;
    for (auto child : node.children()) {
        if (child.type() == pugi::node_element)
            out.push_back(child);
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            throw SoapFault("Ungültige Anfrage: Text in '" + path +
                            "', wo Elemente erwartet werden");
    }
    return out;
}

// The nil marker of canonical trees; in requests xsi:nil may have any prefix.
constexpr const char* kNil = "xsi:nil";
// The prefix of qualified member and item names in answers, declared on the
// envelope next to "types", as stacks name their prefixes.
constexpr std::string_view kAnswerPrefix = "ns1";

// Accepts both lexical forms of xsd boolean true; "false", "0" or any other value means not nil.
bool IsNilInRequest(pugi::xml_node node) {
    const auto attr = NsAttribute(node, kXsiNs, "nil");
    return attr && (std::strcmp(attr.value(), "true") == 0 || std::strcmp(attr.value(), "1") == 0);
}

SoapFault Undeclared(const std::string& prefix, const std::string& where) {
    return SoapFault("Ungültige Anfrage: nicht deklariertes Namensraumpräfix '" + prefix + "' " +
                     where);
}

// The attributes of one element: every prefix declared (also that of an
// xsi:type value), no prefix declared empty, no expanded name twice.
void CheckAttributeNamespaces(pugi::xml_node node, const std::string& path) {
    // The expanded names seen so far in this element; the list is short, so it is searched
    // linearly.
    std::vector<std::pair<std::string, std::string>> seen; // namespace, local name
    for (auto a : node.attributes()) {
        const std::string name = a.name();
        const std::string prefix = Prefix(a.name());
        // Rejects undeclaring a prefix with xmlns:p=""; a default xmlns="" has an empty prefix and
        // passes to the skip below.
        if (prefix == "xmlns" && *a.value() == '\0')
            throw SoapFault("Ungültige Anfrage: leere Deklaration des Namensraumpräfixes '" +
                            LocalName(a.name()) + "' im Element '" + path + "'");
        if (prefix == "xmlns" || name == "xmlns")
            continue;
        // Unprefixed attributes are in no namespace, so they need no lookup.
        const std::string ns = prefix.empty() ? std::string() : ResolveNs(node, prefix);
        if (!prefix.empty() && ns.empty())
            throw Undeclared(prefix, "im Attribut '" + name + "' des Elements '" + path + "'");
        std::pair<std::string, std::string> expanded{ns, LocalName(a.name())};
        // Catches duplicates that differ only in prefix, e.g. a:x and b:x with a and b bound to
        // the same URI.
        if (std::find(seen.begin(), seen.end(), expanded) != seen.end())
            throw SoapFault("Ungültige Anfrage: Attribut '" + name + "' doppelt im Element '" +
                            path + "'");
        // The QName value of xsi:type must also resolve, e.g. xsi:type="q:int" fails without an
        // xmlns:q in scope.
        const std::string valuePrefix = Prefix(a.value());
        if (ns == kXsiNs && expanded.second == "type" && !valuePrefix.empty() &&
            ResolveNs(node, valuePrefix).empty())
            throw Undeclared(valuePrefix, "im xsi:type '" + std::string(a.value()) +
                                              "' des Elements '" + path + "'");
        seen.push_back(std::move(expanded));
    }
}

// Namespace well-formedness of `node` and below: a name whose prefix is not
// declared in scope has no namespace to stand in (xml is always declared).
void CheckNamespaces(pugi::xml_node node, const std::string& path) {
    // The path uses the names as written, prefixes included, e.g. "soapenv:Envelope/soapenv:Body".
    const std::string prefix = Prefix(node.name());
    if (!prefix.empty() && ResolveNs(node, prefix).empty())
        throw Undeclared(prefix, "im Element '" + path + "'");
    CheckAttributeNamespaces(node, path);
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            CheckNamespaces(child, path + "/" + child.name());
}

// A member or item in the namespace its form gives; parts are unqualified.
void CheckForm(pugi::xml_node node, bool qualified, const std::string& path) {
    // The empty namespace also results from an unprefixed name with no default declaration, which
    // is what the unqualified form needs.
    const std::string ns = ResolveNs(node, Prefix(node.name()));
    if (qualified && ns != kTypesNs)
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' muss im Namensraum '" +
                        std::string(kTypesNs) + "' stehen");
    if (!qualified && !ns.empty())
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' muss ohne Namensraum stehen");
}

// A checked element becomes canonical: its local name and no attribute but
// the nil marker. Only once its subtree is checked, which may rely on the
// declarations it carries.
void MakeCanonical(pugi::xml_node node, bool nil) {
    // Removing all attributes also drops namespace declarations. The nil marker is always written
    // as "xsi:nil", whatever prefix the request used, because IsNil reads it by that exact name.
    node.set_name(LocalName(node.name()).c_str());
    while (const auto a = node.first_attribute())
        node.remove_attribute(a);
    if (nil)
        node.append_attribute(kNil) = "true";
}

void CheckXsiType(pugi::xml_node node, const std::string& type, const std::string& path) {
    const auto attr = NsAttribute(node, kXsiNs, "type");
    if (!attr)
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' ohne xsi:type (erwartet " +
                        type + ")");
    const std::string prefix = Prefix(attr.value());
    const std::string ns = ResolveNs(node, prefix);
    // Scalars must be typed in the XML Schema namespace and table types in kTypesNs. For an int
    // member, xsi:type="xsd:int" passes only when xsd is bound to the XML Schema namespace;
    // "types:int" fails.
    const std::string expectedNs = IsScalar(type) ? std::string(kXsdNs) : std::string(kTypesNs);
    if (ns != expectedNs || LocalName(attr.value()) != type)
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' hat xsi:type '" + attr.value() +
                        "', erwartet " + type);
}

void CheckScalar(pugi::xml_node node, const std::string& type, const std::string& path) {
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            throw SoapFault("Ungültige Anfrage: Element '" + path + "' (" + type +
                            ") darf keine Unterelemente haben");
    // Strings accept any text, including empty; only boolean, int and long are checked further.
    const std::string text = node.text().as_string();
    if (type == "boolean") {
        if (text != "true" && text != "false" && text != "1" && text != "0")
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist kein boolean: '" + text + "'");
    } else if (type == "int" || type == "long") {
        char* end = nullptr;
        // strtoll sets errno only on overflow, so errno is cleared first to avoid seeing an older
        // value.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // "2147483648" fits a long long but is above INT32_MAX, so it is rejected as int and
        // accepted as long.
        const bool fits = type == "long" || (v >= INT32_MIN && v <= INT32_MAX);
        // The empty check is needed because strtoll on "" leaves end at the terminator, which
        // alone would pass. "12a" fails on *end. strtoll skips leading whitespace and takes a
        // sign, so " +5" passes.
        if (text.empty() || *end != '\0' || errno == ERANGE || !fits)
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist keine Zahl vom Typ " + type +
                            ": '" + text + "'");
    }
}

// Declared ahead because CheckRecord and CheckArray recurse back into it.
void CheckValue(pugi::xml_node node, const std::string& type, const std::string& path,
                const WireStyle& style);

void CheckRecord(pugi::xml_node node, const TypeDef& def, const std::string& path,
                 const WireStyle& style) {
    std::size_t next = 0; // members must follow the schema's order, each once
    for (auto child : ElementChildren(node, path)) {
        const std::string childPath = path + "/" + child.name();
        CheckForm(child, style.forms.members, childPath);
        const std::string name = LocalName(child.name());
        // Searches forward from the member after the previous match. Members may be left out, but
        // none may come back or repeat. With members a, b and c, the children a then c pass, while
        // c then a fails on a.
        std::size_t index = next;
        while (index < def.members.size() && def.members[index].name != name)
            ++index;
        if (index == def.members.size()) {
            // Tells a known member that is out of order or repeated apart from a name the type
            // does not have.
            if (FindMember(def, name))
                throw SoapFault("Ungültige Anfrage: Element '" + childPath +
                                "' doppelt oder nicht in der Reihenfolge des Typs " + def.name);
            throw SoapFault("Ungültige Anfrage: unbekanntes Element '" + childPath + "' im Typ " +
                            def.name);
        }
        CheckValue(child, def.members[index].type, childPath, style);
        next = index + 1;
    }
}

void CheckArray(pugi::xml_node node, const TypeDef& def, const std::string& path,
                const WireStyle& style) {
    // Any number of items, zero included, is accepted; each must be named item in the items' form.
    for (auto child : ElementChildren(node, path)) {
        const std::string childPath = path + "/" + child.name();
        CheckForm(child, style.forms.items, childPath);
        if (LocalName(child.name()) != kArrayItem)
            throw SoapFault("Ungültige Anfrage: Element '" + childPath + "' im Feld " + def.name +
                            ", erwartet '" + std::string(kArrayItem) + "'");
        CheckValue(child, def.itemType, childPath, style);
    }
}

void CheckValue(pugi::xml_node node, const std::string& type, const std::string& path,
                const WireStyle& style) {
    const bool nil = IsNilInRequest(node);
    if (nil) {
        // A nil element may carry no child at all, neither text nor element.
        if (node.first_child())
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist xsi:nil und hat dennoch Inhalt");
    } else {
        // In encoded style, only non-nil elements must carry xsi:type.
        if (style.encoded)
            CheckXsiType(node, type, path);
        if (IsScalar(type)) {
            CheckScalar(node, type, path);
        } else if (const TypeDef* def = FindType(type); def->IsArray()) {
            CheckArray(node, *def, path, style);
        } else {
            CheckRecord(node, *def, path, style);
        }
    }
    // Canonical only after its children are checked, since their namespace lookups may rely on
    // declarations on this element.
    MakeCanonical(node, nil);
}

pugi::xml_node OperationElement(const pugi::xml_document& doc) {
    const auto env = doc.document_element();
    if (!env || !Is(env, kEnvNs, "Envelope"))
        throw SoapFault("Ungültige Anfrage: kein SOAP-1.1-Envelope");
    pugi::xml_node body;
    // Other envelope children, such as a Header, are not looked at.
    for (auto child : env.children())
        if (child.type() == pugi::node_element && Is(child, kEnvNs, "Body"))
            body = child;
    if (!body)
        throw SoapFault("Ungültige Anfrage: SOAP-Body fehlt");
    const auto elements = ElementChildren(body, "Body");
    if (elements.size() != 1)
        throw SoapFault(
            "Ungültige Anfrage: der SOAP-Body muss genau ein Operationselement enthalten");
    return elements.front();
}

std::string XsiTypeName(const std::string& type) {
    // The prefixes xsd and types match the declarations NewEnvelope puts on every envelope.
    return IsScalar(type) ? "xsd:" + type : "types:" + type;
}

// The element children of a canonical value in the order an answer writes
// them: items always in order, record members reversed when `style` says so.
std::vector<pugi::xml_node> AnswerOrder(pugi::xml_node src, const TypeDef& def,
                                        const WireStyle& style) {
    std::vector<pugi::xml_node> children;
    for (auto child : src.children())
        if (child.type() == pugi::node_element)
            children.push_back(child);
    // Only records are reversed; array items keep their order.
    if (!def.IsArray() && style.reversedMembers)
        std::reverse(children.begin(), children.end());
    return children;
}

// Writes the canonical value `src` of `type` into `dst`: nil, a text, or
// members and items named in the forms of `style`, each with its xsi:type
// for use="encoded". Attributes of `src` are not taken over.
void WriteValue(pugi::xml_node dst, pugi::xml_node src, const std::string& type,
                const WireStyle& style) {
    if (style.encoded)
        dst.append_attribute("xsi:type") = XsiTypeName(type).c_str();
    if (IsNil(src)) {
        dst.append_attribute(kNil) = "true";
        return;
    }
    if (IsScalar(type)) {
        // An empty text writes no text node, so the element is written empty, e.g. <name/>.
        if (*src.text().get())
            dst.text() = src.text().get();
        return;
    }
    const TypeDef& def = *FindType(type);
    for (auto child : AnswerOrder(src, def, style)) {
        const std::string name = child.name();
        const Member* member = def.IsArray() ? nullptr : FindMember(def, name);
        // A canonical child that is no member of the record ends the answer with std::logic_error
        // rather than SoapFault.
        if (!def.IsArray() && !member)
            throw std::logic_error("Antwort mit unbekanntem Element '" + name + "' im Typ " +
                                   def.name);
        const bool qualified = def.IsArray() ? style.forms.items : style.forms.members;
        // Qualified names use the ns1 prefix, bound to kTypesNs on the envelope when any form is
        // qualified.
        const std::string written = qualified ? std::string(kAnswerPrefix) + ":" + name : name;
        WriteValue(dst.append_child(written.c_str()), child,
                   def.IsArray() ? def.itemType : member->type, style);
    }
}

// The default forms of WriteFault declare no ns1 prefix. The string_view constants are string
// literals, so data() ends in a terminator.
pugi::xml_node NewEnvelope(pugi::xml_document& doc, const ElementForms& forms = {}) {
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto env = doc.append_child("soapenv:Envelope");
    env.append_attribute("xmlns:soapenv") = kEnvNs.data();
    env.append_attribute("xmlns:xsd") = kXsdNs.data();
    env.append_attribute("xmlns:xsi") = kXsiNs.data();
    env.append_attribute("xmlns:types") = kTypesNs.data();
    if (forms.members || forms.items)
        env.append_attribute(("xmlns:" + std::string(kAnswerPrefix)).c_str()) = kTypesNs.data();
    return env.append_child("soapenv:Body");
}

std::string Save(const pugi::xml_document& doc) {
    return SaveXml(doc, "", pugi::format_raw);
}

} // namespace

// Only the canonical attribute name counts, so on a request element not yet canonical, e.g. with a
// different prefix, this is false; a missing attribute reads as "".
bool IsNil(const pugi::xml_node& node) {
    return std::strcmp(node.attribute(kNil).value(), "true") == 0;
}

std::string Text(const pugi::xml_node& node, const char* member) {
    // A missing or nil member reads as "".
    return node.child(member).text().as_string();
}

// A record with a = "1" and b nil gives "<a>1</><b nil></>". Closing tags are nameless, and
// attributes other than nil are ignored.
std::string Canonical(const pugi::xml_node& node) {
    std::string out;
    for (auto child : node.children()) {
        if (child.type() == pugi::node_element)
            out += "<" + std::string(child.name()) + (IsNil(child) ? " nil" : "") + ">" +
                   Canonical(child) + "</>";
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
    }
    return out;
}

// Returns the local name without checking its namespace or whether the operation exists; XML that
// will not parse, or a failed envelope check, gives "".
std::string PeekOperation(const std::string& body) {
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size()))
        return {};
    try {
        return LocalName(OperationElement(doc).name());
    } catch (const SoapFault&) {
        return {};
    }
}

SoapRequest ParseRequest(const std::string& body, const std::string& soapAction,
                         const WireStyle& style) {
    SoapRequest req;
    // The parts point into *doc, so they stay usable only while the request keeps this document.
    const auto parsed = req.doc->load_buffer(body.data(), body.size());
    if (!parsed)
        throw SoapFault(std::string("Ungültige Anfrage: kein wohlgeformtes XML (") +
                        parsed.description() + ")");
    // Runs over the whole tree before anything is matched by namespace, since ResolveNs would
    // silently give "" for an undeclared prefix.
    if (const auto root = req.doc->document_element())
        CheckNamespaces(root, root.name());
    const auto opNode = OperationElement(*req.doc);
    const std::string name = LocalName(opNode.name());
    req.op = FindOperation(name);
    // A known name in a namespace other than kOpsNs is refused like an unknown name.
    if (!req.op || ResolveNs(opNode, Prefix(opNode.name())) != kOpsNs)
        throw SoapFault("Unbekannte Operation '" + name + "' im Namensraum '" +
                        ResolveNs(opNode, Prefix(opNode.name())) + "'");
    // The SOAPAction header must be the quoted action, byte for byte, so an unquoted value fails.
    const std::string expectedAction = "\"" + SoapAction(name) + "\"";
    if (soapAction != expectedAction)
        throw SoapFault("SOAPAction '" + soapAction + "' passt nicht zur Operation " + name +
                        " (erwartet " + expectedAction + ")");
    if (style.encoded) {
        const auto encodingStyle = NsAttribute(opNode, kEnvNs, "encodingStyle");
        // The attribute must equal the encoding namespace exactly; a list of several URIs does not
        // match.
        if (!encodingStyle || encodingStyle.value() != kEncNs)
            throw SoapFault("Ungültige Anfrage: encodingStyle fehlt am Operationselement " + name);
    }
    const auto children = ElementChildren(opNode, name);
    // Parts are matched by position, and their count must be exact, so no part may be left out.
    if (children.size() != req.op->parts.size())
        throw SoapFault("Ungültige Anfrage: " + name + " erwartet " +
                        std::to_string(req.op->parts.size()) + " Parameter, erhalten " +
                        std::to_string(children.size()));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Member& part = req.op->parts[i];
        const auto child = children[i];
        // Compares the name as written, so a prefixed part name never matches; CheckForm then also
        // requires that parts are in no namespace.
        if (part.name != child.name())
            throw SoapFault("Ungültige Anfrage: Parameter " + std::to_string(i + 1) + " von " +
                            name + " heißt '" + child.name() + "', erwartet '" + part.name + "'");
        CheckForm(child, false, part.name);
        CheckValue(child, part.type, part.name, style);
        // A nil part is stored as a null pugixml node.
        req.parts.push_back(IsNil(child) ? pugi::xml_node() : child);
    }
    return req;
}

std::string WriteResponse(const OperationDef& op, const pugi::xml_node& result,
                          const WireStyle& style) {
    pugi::xml_document doc;
    auto body = NewEnvelope(doc, style.forms);
    // The response element is named after the operation plus "Response" and declares its own ops
    // prefix; the result element inside it is unqualified.
    auto response = body.append_child(("ops:" + op.name + "Response").c_str());
    response.append_attribute("xmlns:ops") = kOpsNs.data();
    if (style.encoded)
        response.append_attribute("soapenv:encodingStyle") = kEncNs.data();
    // For an operation without a result type, `result` is not read and the response element stays
    // empty.
    if (!op.resultType.empty())
        WriteValue(response.append_child("result"), result, op.resultType, style);
    return Save(doc);
}

std::string WriteFault(const std::string& text) {
    pugi::xml_document doc;
    // The faultcode is soapenv:Server for every fault text.
    auto fault = NewEnvelope(doc).append_child("soapenv:Fault");
    fault.append_child("faultcode").text() = "soapenv:Server";
    fault.append_child("faultstring").text() = text.c_str();
    return Save(doc);
}

} // namespace qv::standin
