#include "Soap.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qv::standin {
namespace {

std::string Prefix(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? std::string(qname, colon) : std::string();
}

std::string LocalName(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? std::string(colon + 1) : std::string(qname);
}

// The namespace bound to `prefix` at `node` (empty prefix: default namespace).
std::string ResolveNs(pugi::xml_node node, const std::string& prefix) {
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (; node; node = node.parent()) {
        if (const auto a = node.attribute(attr.c_str()))
            return a.value();
    }
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    return {};
}

bool Is(pugi::xml_node node, const std::string& ns, const char* local) {
    return LocalName(node.name()) == local && ResolveNs(node, Prefix(node.name())) == ns;
}

// Attribute by namespace and local name, whatever its prefix.
pugi::xml_attribute NsAttribute(pugi::xml_node node, const std::string& ns, const char* local) {
    for (auto a : node.attributes()) {
        const std::string prefix = Prefix(a.name());
        if (!prefix.empty() && prefix != "xmlns" && LocalName(a.name()) == local &&
            ResolveNs(node, prefix) == ns)
            return a;
    }
    return {};
}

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

void CheckUnqualified(pugi::xml_node node, const std::string& path) {
    if (!Prefix(node.name()).empty() || !ResolveNs(node, "").empty())
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' muss ohne Namensraum stehen");
}

void CheckXsiType(pugi::xml_node node, const std::string& type, const std::string& path) {
    const auto attr = NsAttribute(node, kXsiNs, "type");
    if (!attr)
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' ohne xsi:type (erwartet " +
                        type + ")");
    const std::string prefix = Prefix(attr.value());
    const std::string ns = ResolveNs(node, prefix);
    const std::string expectedNs = IsScalar(type) ? kXsdNs : kTypesNs;
    if (ns != expectedNs || LocalName(attr.value()) != type)
        throw SoapFault("Ungültige Anfrage: Element '" + path + "' hat xsi:type '" + attr.value() +
                        "', erwartet " + type);
}

void CheckScalar(pugi::xml_node node, const std::string& type, const std::string& path) {
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            throw SoapFault("Ungültige Anfrage: Element '" + path + "' (" + type +
                            ") darf keine Unterelemente haben");
    const std::string text = node.text().as_string();
    if (type == "boolean") {
        if (text != "true" && text != "false" && text != "1" && text != "0")
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist kein boolean: '" + text + "'");
    } else if (type == "int" || type == "long") {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        const bool fits = type == "long" || (v >= INT32_MIN && v <= INT32_MAX);
        if (text.empty() || *end != '\0' || errno == ERANGE || !fits)
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist keine Zahl vom Typ " + type +
                            ": '" + text + "'");
    }
}

void CheckValue(pugi::xml_node node, const std::string& type, const std::string& path,
                bool encoded);

void CheckRecord(pugi::xml_node node, const TypeDef& def, const std::string& path, bool encoded) {
    std::size_t next = 0; // members must follow the schema's order, each once
    for (auto child : ElementChildren(node, path)) {
        const std::string childPath = path + "/" + child.name();
        CheckUnqualified(child, childPath);
        std::size_t index = next;
        while (index < def.members.size() && def.members[index].name != child.name())
            ++index;
        if (index == def.members.size()) {
            if (FindMember(def, child.name()))
                throw SoapFault("Ungültige Anfrage: Element '" + childPath +
                                "' doppelt oder nicht in der Reihenfolge des Typs " + def.name);
            throw SoapFault("Ungültige Anfrage: unbekanntes Element '" + childPath + "' im Typ " +
                            def.name);
        }
        CheckValue(child, def.members[index].type, childPath, encoded);
        next = index + 1;
    }
}

void CheckArray(pugi::xml_node node, const TypeDef& def, const std::string& path, bool encoded) {
    for (auto child : ElementChildren(node, path)) {
        const std::string childPath = path + "/" + child.name();
        CheckUnqualified(child, childPath);
        if (child.name() != kArrayItem)
            throw SoapFault("Ungültige Anfrage: Element '" + childPath + "' im Feld " + def.name +
                            ", erwartet '" + kArrayItem + "'");
        CheckValue(child, def.itemType, childPath, encoded);
    }
}

void CheckValue(pugi::xml_node node, const std::string& type, const std::string& path,
                bool encoded) {
    if (IsNil(node)) {
        if (node.first_child())
            throw SoapFault("Ungültige Anfrage: '" + path + "' ist xsi:nil und hat dennoch Inhalt");
        return;
    }
    if (encoded)
        CheckXsiType(node, type, path);
    if (IsScalar(type))
        return CheckScalar(node, type, path);
    const TypeDef* def = FindType(type);
    if (def->IsArray())
        CheckArray(node, *def, path, encoded);
    else
        CheckRecord(node, *def, path, encoded);
}

pugi::xml_node OperationElement(const pugi::xml_document& doc) {
    const auto env = doc.document_element();
    if (!env || !Is(env, kEnvNs, "Envelope"))
        throw SoapFault("Ungültige Anfrage: kein SOAP-1.1-Envelope");
    pugi::xml_node body;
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

void AnnotateTypes(pugi::xml_node node, const std::string& type) {
    const std::string xsiType = IsScalar(type) ? "xsd:" + type : "types:" + type;
    node.append_attribute("xsi:type") = xsiType.c_str();
    if (IsScalar(type))
        return;
    const TypeDef* def = FindType(type);
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (def->IsArray()) {
            AnnotateTypes(child, def->itemType);
        } else if (const Member* m = FindMember(*def, child.name())) {
            AnnotateTypes(child, m->type);
        }
    }
}

pugi::xml_node NewEnvelope(pugi::xml_document& doc) {
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto env = doc.append_child("soapenv:Envelope");
    env.append_attribute("xmlns:soapenv") = kEnvNs.c_str();
    env.append_attribute("xmlns:xsd") = kXsdNs.c_str();
    env.append_attribute("xmlns:xsi") = kXsiNs.c_str();
    env.append_attribute("xmlns:types") = kTypesNs.c_str();
    return env.append_child("soapenv:Body");
}

std::string Save(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

} // namespace

bool IsNil(const pugi::xml_node& node) {
    const auto attr = NsAttribute(node, kXsiNs, "nil");
    return attr && (std::strcmp(attr.value(), "true") == 0 || std::strcmp(attr.value(), "1") == 0);
}

std::string Text(const pugi::xml_node& node, const char* member) {
    return node.child(member).text().as_string();
}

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

SoapRequest ParseRequest(const std::string& body, const std::string& soapAction, bool encoded) {
    SoapRequest req;
    const auto parsed = req.doc->load_buffer(body.data(), body.size());
    if (!parsed)
        throw SoapFault(std::string("Ungültige Anfrage: kein wohlgeformtes XML (") +
                        parsed.description() + ")");
    const auto opNode = OperationElement(*req.doc);
    const std::string name = LocalName(opNode.name());
    req.op = FindOperation(name);
    if (!req.op || ResolveNs(opNode, Prefix(opNode.name())) != kOpsNs)
        throw SoapFault("Unbekannte Operation '" + name + "' im Namensraum '" +
                        ResolveNs(opNode, Prefix(opNode.name())) + "'");
    const std::string expectedAction = "\"" + SoapAction(name) + "\"";
    if (soapAction != expectedAction)
        throw SoapFault("SOAPAction '" + soapAction + "' passt nicht zur Operation " + name +
                        " (erwartet " + expectedAction + ")");
    if (encoded) {
        const auto style = NsAttribute(opNode, kEnvNs, "encodingStyle");
        if (!style || style.value() != kEncNs)
            throw SoapFault("Ungültige Anfrage: encodingStyle fehlt am Operationselement " + name);
    }
    const auto children = ElementChildren(opNode, name);
    if (children.size() != req.op->parts.size())
        throw SoapFault("Ungültige Anfrage: " + name + " erwartet " +
                        std::to_string(req.op->parts.size()) + " Parameter, erhalten " +
                        std::to_string(children.size()));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Member& part = req.op->parts[i];
        const auto child = children[i];
        if (part.name != child.name())
            throw SoapFault("Ungültige Anfrage: Parameter " + std::to_string(i + 1) + " von " +
                            name + " heißt '" + child.name() + "', erwartet '" + part.name + "'");
        CheckUnqualified(child, part.name);
        CheckValue(child, part.type, part.name, encoded);
        req.parts.push_back(IsNil(child) ? pugi::xml_node() : child);
    }
    return req;
}

std::string WriteResponse(const OperationDef& op, const pugi::xml_node& result, bool encoded) {
    pugi::xml_document doc;
    auto body = NewEnvelope(doc);
    auto response = body.append_child(("ops:" + op.name + "Response").c_str());
    response.append_attribute("xmlns:ops") = kOpsNs.c_str();
    if (encoded)
        response.append_attribute("soapenv:encodingStyle") = kEncNs.c_str();
    if (!op.resultType.empty()) {
        auto out = response.append_child("result");
        for (auto child : result.children())
            out.append_copy(child);
        if (encoded)
            AnnotateTypes(out, op.resultType);
    }
    return Save(doc);
}

std::string WriteFault(const std::string& text) {
    pugi::xml_document doc;
    auto fault = NewEnvelope(doc).append_child("soapenv:Fault");
    fault.append_child("faultcode").text() = "soapenv:Server";
    fault.append_child("faultstring").text() = text.c_str();
    return Save(doc);
}

} // namespace qv::standin
