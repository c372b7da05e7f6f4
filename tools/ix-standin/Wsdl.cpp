/*
 * Builds the WSDL text for the service from the type and operation tables. BuildWsdl creates the
 * root definitions element with its namespace prefixes, then appends types, messages, portType,
 * binding and service in that order, and each helper walks the tables again. Message names
 * IXServicePortIF_<op> and IXServicePortIF_<op>Response are built in AddMessages and again in
 * AddPortType, so both must change together. `encoded` only affects the soap:body elements, and
 * `qualified` only the schema's element forms.
 */
#include "tools/ix-standin/Wsdl.h"

#include "tools/ix-standin/Schema.h"

#include <pugixml.hpp>
#include <sstream>

namespace qv::standin {
namespace {

// A name for which IsScalar holds gets the xsd prefix, and any other name gets the types prefix
// bound to kTypesNs on the root, so a name X becomes either xsd:X or types:X.
std::string XsdTypeRef(const std::string& type) {
    return IsScalar(type) ? "xsd:" + type : "types:" + type;
}

void AddSchema(pugi::xml_node types, bool qualified) {
    const ElementForms forms = SchemaForms(qualified);
    auto schema = types.append_child("xsd:schema");
    schema.append_attribute("targetNamespace") = kTypesNs.data();
    // The schema default follows the member form; array items state their own form below only when
    // it differs.
    schema.append_attribute("elementFormDefault") = forms.members ? "qualified" : "unqualified";
    for (const auto& type : Types()) {
        auto complex = schema.append_child("xsd:complexType");
        complex.append_attribute("name") = type.name.c_str();
        auto seq = complex.append_child("xsd:sequence");
        // An array type's sequence holds one repeatable element named kArrayItem, and `continue`
        // skips the member loop, so members listed on an array type never appear.
        if (type.IsArray()) {
            auto el = seq.append_child("xsd:element");
            el.append_attribute("name") = kArrayItem.data();
            // When both forms agree, the item element inherits elementFormDefault and no form
            // attribute is written.
            if (forms.items != forms.members)
                el.append_attribute("form") = forms.items ? "qualified" : "unqualified";
            el.append_attribute("type") = XsdTypeRef(type.itemType).c_str();
            el.append_attribute("minOccurs") = "0";
            el.append_attribute("maxOccurs") = "unbounded";
            el.append_attribute("nillable") = "true";
            continue;
        }
        for (const auto& member : type.members) {
            auto el = seq.append_child("xsd:element");
            el.append_attribute("name") = member.name.c_str();
            el.append_attribute("type") = XsdTypeRef(member.type).c_str();
            // Each member is optional and nillable; with no maxOccurs it may appear at most once.
            el.append_attribute("minOccurs") = "0";
            el.append_attribute("nillable") = "true";
        }
    }
}

void AddMessages(pugi::xml_node defs) {
    for (const auto& op : Operations()) {
        auto in = defs.append_child("message");
        in.append_attribute("name") = ("IXServicePortIF_" + op.name).c_str();
        for (const auto& part : op.parts) {
            auto p = in.append_child("part");
            p.append_attribute("name") = part.name.c_str();
            p.append_attribute("type") = XsdTypeRef(part.type).c_str();
        }
        auto out = defs.append_child("message");
        out.append_attribute("name") = ("IXServicePortIF_" + op.name + "Response").c_str();
        // An operation with an empty resultType still gets a response message, but one with no
        // parts.
        if (!op.resultType.empty()) {
            auto p = out.append_child("part");
            p.append_attribute("name") = "result";
            p.append_attribute("type") = XsdTypeRef(op.resultType).c_str();
        }
    }
}

void AddPortType(pugi::xml_node defs) {
    auto portType = defs.append_child("portType");
    portType.append_attribute("name") = "IXServicePortIF";
    for (const auto& op : Operations()) {
        auto o = portType.append_child("operation");
        o.append_attribute("name") = op.name.c_str();
        std::string order;
        for (const auto& part : op.parts)
            order += (order.empty() ? "" : " ") + part.name;
        o.append_attribute("parameterOrder") = order.c_str();
        o.append_child("input").append_attribute("message") =
            ("tns:IXServicePortIF_" + op.name).c_str();
        o.append_child("output").append_attribute("message") =
            ("tns:IXServicePortIF_" + op.name + "Response").c_str();
    }
}

void AddBody(pugi::xml_node parent, bool encoded) {
    auto body = parent.append_child("soap:body");
    body.append_attribute("use") = encoded ? "encoded" : "literal";
    // Only the encoded use carries an encodingStyle; both literal and encoded bodies name kOpsNs
    // as their namespace.
    if (encoded)
        body.append_attribute("encodingStyle") = kEncNs.data();
    body.append_attribute("namespace") = kOpsNs.data();
}

void AddBinding(pugi::xml_node defs, bool encoded) {
    auto binding = defs.append_child("binding");
    binding.append_attribute("name") = "IXServicePortIFBinding";
    binding.append_attribute("type") = "tns:IXServicePortIF";
    auto sb = binding.append_child("soap:binding");
    sb.append_attribute("style") = "rpc";
    sb.append_attribute("transport") = "http://schemas.xmlsoap.org/soap/http";
    for (const auto& op : Operations()) {
        auto o = binding.append_child("operation");
        o.append_attribute("name") = op.name.c_str();
        o.append_child("soap:operation").append_attribute("soapAction") =
            SoapAction(op.name).c_str();
        // Input and output always share the same use, so one flag switches the whole binding.
        AddBody(o.append_child("input"), encoded);
        AddBody(o.append_child("output"), encoded);
    }
}

void AddService(pugi::xml_node defs, const std::string& endpoint) {
    auto service = defs.append_child("service");
    service.append_attribute("name") = "IndexServer";
    auto port = service.append_child("port");
    port.append_attribute("name") = "IXServicePortIFPort";
    port.append_attribute("binding") = "tns:IXServicePortIFBinding";
    // The endpoint is written as given, so it must already be the absolute address clients should
    // call.
    port.append_child("soap:address").append_attribute("location") = endpoint.c_str();
}

} // namespace

std::string BuildWsdl(const std::string& endpoint, bool encoded, bool qualified) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto defs = doc.append_child("definitions");
    // The default namespace is WSDL's, so the unprefixed message, portType, binding and service
    // elements belong to it.
    defs.append_attribute("xmlns") = "http://schemas.xmlsoap.org/wsdl/";
    defs.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/wsdl/soap/";
    defs.append_attribute("xmlns:xsd") = kXsdNs.data();
    defs.append_attribute("xmlns:tns") = kOpsNs.data();
    defs.append_attribute("xmlns:types") = kTypesNs.data();
    defs.append_attribute("name") = "IndexServer";
    defs.append_attribute("targetNamespace") = kOpsNs.data();
    AddSchema(defs.append_child("types"), qualified);
    AddMessages(defs);
    AddPortType(defs);
    AddBinding(defs, encoded);
    AddService(defs, endpoint);
    std::ostringstream out;
    // The document is saved with a two-space indent into a string, with pugixml's default format
    // flags.
    doc.save(out, "  ");
    return out.str();
}

} // namespace qv::standin
