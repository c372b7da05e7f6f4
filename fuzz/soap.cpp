// Answers of the Indexserver: SOAP envelopes with a result record or a fault,
// read against tests/unit/elo/small.wsdl, read through the typed IX views and
// sent back in a new envelope, which must be well-formed XML with every
// prefix declared. The first byte chooses the operation and HTTP status.

#include "FuzzCheck.h"
#include "elo/ix.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace qv::elo;
using namespace qv::elo::soap;

SchemaPtr LoadSchema() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/unit/elo/small.wsdl", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::make_shared<const ServiceDescription>(
        ReadWsdl(text.str(), "IndexServer", "IXServicePortIFPort"));
}

// XML 1.0 characters: no control characters besides tab and line breaks.
bool IsXmlText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return qv::fuzz::IsUtf8(text);
}

bool Declared(pugi::xml_node node, std::string_view qualified) {
    const std::string_view prefix = xml::PrefixOf(qualified);
    return prefix.empty() || prefix == "xml" || !xml::NamespaceOfPrefix(node, prefix).empty();
}

// What is wrong with one element of a written envelope; empty when nothing.
std::string ElementDefect(pugi::xml_node node) {
    if (!xml::IsQName(node.name()) || !IsXmlText(node.name()))
        return std::string("element name ") + node.name();
    if (!Declared(node, node.name()))
        return std::string("undeclared prefix of ") + node.name();
    std::set<std::pair<std::string, std::string>> seen;
    for (const pugi::xml_attribute a : node.attributes()) {
        const std::string_view name = a.name();
        if (!xml::IsQName(name) || !IsXmlText(name) || !IsXmlText(a.value()))
            return "attribute " + std::string(name);
        const bool declaration = name == "xmlns" || xml::PrefixOf(name) == "xmlns";
        if (!declaration && !Declared(node, name))
            return "undeclared prefix of attribute " + std::string(name);
        const std::string ns = declaration || xml::PrefixOf(name).empty()
                                   ? std::string(xml::PrefixOf(name))
                                   : xml::NamespaceOfPrefix(node, xml::PrefixOf(name));
        if (!seen.emplace(ns, std::string(xml::LocalName(name))).second)
            return "attribute twice: " + std::string(name);
    }
    return {};
}

void RequireWellFormed(const std::string& envelope) {
    pugi::xml_document doc;
    qv::fuzz::Require(bool(doc.load_buffer(envelope.data(), envelope.size())),
                      "envelope is no XML", envelope);
    struct Walker : pugi::xml_tree_walker {
        std::string defect;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element)
                defect = ElementDefect(node);
            else if (!IsXmlText(node.value()))
                defect = "text";
            return defect.empty();
        }
    } walker;
    doc.traverse(walker);
    qv::fuzz::Require(walker.defect.empty(), walker.defect.c_str(), envelope);
}

void ReadViews(const Record& result) {
    const ix::LoginResult login(result);
    login.ticketLifetime();
    login.clientInfo().ticket();
    for (const Record& item : result.Items()) {
        item.String("name");
        item.Integer("id");
    }
    result.ItemTexts();
    const ix::IXServicePortC constants(result);
    try {
        constants.IntConstant("clientInfo", "changedMembers");
        constants.StringConstant("clientInfo", "ticket");
    } catch (const std::runtime_error&) {
    }
}

void SendBack(const SchemaPtr& schema, Record result) {
    const OperationDef& op = schema->Operation("checkinSord");
    const ix::ClientInfo clientInfo = ix::LoginResult(result).clientInfo();
    RequireWellFormed(
        WriteEnvelope(*schema, op, {clientInfo, result, Record(), result.ItemTexts()}));
    RequireWellFormed(WriteEnvelope(*schema, op, {result, Record(), clientInfo, result.Items()}));
    // Changed records go back as well.
    result.SetString("ticket", "T");
    result.MemberOrNew("clientInfo").SetInt("changedMembers", 1);
    RequireWellFormed(WriteEnvelope(*schema, op, {result, result, result, std::string("x")}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SchemaPtr schema = LoadSchema();
    if (size == 0)
        return 0;
    const OperationDef& op = schema->Operation(data[0] % 2 == 0 ? "login" : "checkinSord");
    const long status = data[0] & 0x80 ? 500 : 200;
    try {
        const Record result =
            ReadResponse(schema, op, qv::fuzz::Bytes(data + 1, size - 1), status, "http://ix");
        if (result.IsNone())
            return 0;
        ReadViews(result);
        SendBack(schema, result);
    } catch (const SoapFault&) {
    } catch (const TransportError&) {
    }
    return 0;
}
