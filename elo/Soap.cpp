#include "elo/Soap.h"

namespace qv::elo::soap {
namespace {

using namespace qv::elo::xml;

std::string TypeAttribute(const ServiceDescription& schema, const QName& type) {
    const std::string prefix = PrefixForNamespace(schema, type.ns);
    return prefix.empty() ? std::string() : prefix + ":" + type.local;
}

// use="encoded": every element states its type; members and items take
// theirs from the schema. Elements the schema does not know keep what they
// arrived with.
void AnnotateTypes(const ServiceDescription& schema, pugi::xml_node node, const QName& type) {
    if (!node.attribute("xsi:type")) {
        const std::string value = TypeAttribute(schema, type);
        if (!value.empty())
            node.append_attribute("xsi:type").set_value(value.c_str());
    }
    const TypeDef* def = schema.Type(type);
    if (!def)
        return;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (def->isArray) {
            AnnotateTypes(schema, child, def->itemType);
        } else if (const MemberDef* member = def->Member(LocalName(child.name()))) {
            AnnotateTypes(schema, child, member->type);
        }
    }
}

void CopyContent(pugi::xml_node target, pugi::xml_node source) {
    for (const pugi::xml_attribute a : source.attributes())
        target.append_copy(a);
    for (const pugi::xml_node child : source.children())
        target.append_copy(child);
}

std::string ItemName(const ServiceDescription& schema, const QName& arrayType) {
    const TypeDef* def = schema.Type(arrayType);
    return def && def->isArray && !def->itemName.empty() ? def->itemName : std::string("item");
}

void WriteArg(const ServiceDescription& schema, pugi::xml_node target, const PartDef& part,
              const Arg& arg) {
    if (const auto* text = std::get_if<std::string>(&arg)) {
        target.text().set(XmlSafeText(*text).c_str());
    } else if (const auto* record = std::get_if<Record>(&arg)) {
        if (record->IsNone())
            target.append_attribute("xsi:nil").set_value("true");
        else
            CopyContent(target, record->Node());
    } else if (const auto* texts = std::get_if<std::vector<std::string>>(&arg)) {
        const std::string item = ItemName(schema, part.type);
        for (const std::string& t : *texts)
            target.append_child(item.c_str()).text().set(XmlSafeText(t).c_str());
    } else {
        const std::string item = ItemName(schema, part.type);
        for (const Record& r : std::get<std::vector<Record>>(arg)) {
            pugi::xml_node element = target.append_child(item.c_str());
            if (r.IsNone())
                element.append_attribute("xsi:nil").set_value("true");
            else
                CopyContent(element, r.Node());
        }
    }
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

std::string Excerpt(std::string_view body) {
    constexpr std::size_t kMax = 200;
    return std::string(body.substr(0, kMax)) + (body.size() > kMax ? " …" : "");
}

} // namespace

std::string WriteEnvelope(const ServiceDescription& schema, const OperationDef& op,
                          const std::vector<Arg>& args) {
    if (args.size() != op.input.size())
        throw std::runtime_error("Die Operation \"" + op.name + "\" hat in der WSDL " +
                                 std::to_string(op.input.size()) + " Parameter, übergeben sind " +
                                 std::to_string(args.size()) + ".");
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node envelope = doc.append_child("soapenv:Envelope");
    envelope.append_attribute("xmlns:soapenv").set_value(kSoapEnvNs);
    envelope.append_attribute("xmlns:xsd").set_value(kXsdNs);
    envelope.append_attribute("xmlns:xsi").set_value(kXsiNs);
    if (op.encoded)
        envelope.append_attribute("xmlns:soapenc").set_value(kSoapEncNs);
    for (const std::string& ns : schema.TypeNamespaces()) {
        const std::string attribute = "xmlns:" + PrefixForNamespace(schema, ns);
        envelope.append_attribute(attribute.c_str()).set_value(ns.c_str());
    }
    pugi::xml_node body = envelope.append_child("soapenv:Body");
    pugi::xml_node operation = body.append_child(("ops:" + op.name).c_str());
    operation.append_attribute("xmlns:ops").set_value(op.ns.c_str());
    if (op.encoded)
        operation.append_attribute("soapenv:encodingStyle").set_value(kSoapEncNs);

    for (std::size_t i = 0; i < args.size(); ++i) {
        const PartDef& part = op.input[i];
        pugi::xml_node element = operation.append_child(part.name.c_str());
        WriteArg(schema, element, part, args[i]);
        if (op.encoded)
            AnnotateTypes(schema, element, part.type);
    }
    StringWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.text);
}

Record ReadResponse(const SchemaPtr& schema, const OperationDef& op, std::string_view body,
                    long httpStatus, const std::string& endpoint) {
    pugi::xml_document doc;
    const bool parsed = bool(doc.load_buffer(body.data(), body.size()));
    const pugi::xml_node envelope = doc.document_element();
    const pugi::xml_node soapBody = parsed && Is(envelope, kSoapEnvNs, "Envelope")
                                        ? Child(envelope, kSoapEnvNs, "Body")
                                        : pugi::xml_node{};
    if (!soapBody) {
        if (httpStatus >= 400)
            throw TransportError("HTTP-Fehler " + std::to_string(httpStatus) + " von " + endpoint +
                                     (body.empty() ? std::string() : ": " + Excerpt(body)),
                                 httpStatus);
        throw TransportError("Die Antwort des Indexservers auf \"" + op.name +
                                 "\" ist keine SOAP-Nachricht: " + Excerpt(body),
                             httpStatus);
    }
    const pugi::xml_node answer =
        soapBody.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (Is(answer, kSoapEnvNs, "Fault")) {
        throw SoapFault(ChildByLocalName(answer, "faultstring").text().get(),
                        ChildByLocalName(answer, "faultcode").text().get());
    }
    if (httpStatus >= 400)
        throw TransportError("HTTP-Fehler " + std::to_string(httpStatus) + " von " + endpoint,
                             httpStatus);
    if (!answer)
        throw TransportError("Die Antwort des Indexservers auf \"" + op.name + "\" ist leer.",
                             httpStatus);
    if (op.output.empty())
        return {};
    const PartDef& part = op.output.front();
    pugi::xml_node result = ChildByLocalName(answer, part.name);
    if (!result) // a server may name the result element differently
        result = answer.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    return Record::Copy(schema, part.type.local, result);
}

SoapClient::SoapClient(HttpSettings settings) : http_(std::move(settings)) {}

void SoapClient::Load(const std::string& wsdlUrl, std::string_view serviceName,
                      std::string_view portName) {
    const std::string text = http_.Get(wsdlUrl);
    try {
        schema_ = std::make_shared<const ServiceDescription>(ReadWsdl(text, serviceName, portName));
    } catch (const WsdlError& e) {
        throw WsdlError("Die WSDL unter " + wsdlUrl + " ist nicht verwendbar: " + e.what());
    }
}

const SchemaPtr& SoapClient::Schema() const {
    if (!schema_)
        throw std::logic_error("Die WSDL des Indexservers ist nicht geladen.");
    return schema_;
}

Record SoapClient::Call(const std::string& operation, const std::vector<Arg>& args) {
    const SchemaPtr& schema = Schema();
    const OperationDef& op = schema->Operation(operation);
    if (op.style != "rpc")
        throw WsdlError("Die Operation \"" + op.name + "\" hat den SOAP-Stil \"" + op.style +
                        "\"; unterstützt wird nur \"rpc\".");
    const std::string envelope = WriteEnvelope(*schema, op, args);
    const HttpHeaders headers{{"Content-Type", "text/xml; charset=utf-8"},
                              {"SOAPAction", "\"" + op.soapAction + "\""}};
    long status = 0;
    const std::string response =
        http_.PostKeepingErrorBody(schema->endpoint, envelope, headers, status);
    return ReadResponse(schema, op, response, status, schema->endpoint);
}

} // namespace qv::elo::soap
