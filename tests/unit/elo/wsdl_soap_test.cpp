// WSDL reading, envelope writing (literal and encoded), response reading and
// the round trip of records with members the client does not know.

#include "elo/Soap.h"
#include "elo/ix.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

namespace qv::elo::soap {
namespace {

using xml::QName;

// Fixtures are read from the source tree through the QV_SOURCE_DIR definition, so the tests do not
// depend on the working directory.
std::string ReadFixture(const std::string& name) {
    return test::ReadFile(std::string(QV_SOURCE_DIR) + "/tests/unit/elo/" + name);
}

// The fixture WSDL is parsed once, on first use, and every test shares it as an immutable
// description. Tests that need a changed WSDL parse their own copy, as LoadQualifiedSchema does.
SchemaPtr LoadSchema() {
    static const SchemaPtr kSchema = std::make_shared<const ServiceDescription>(
        ReadWsdl(ReadFixture("small.wsdl"), "IndexServer", "IXServicePortIFPort"));
    return kSchema;
}

// Only element children are listed, with their names as written, prefix included. Whitespace and
// text nodes are skipped.
std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(child.name());
    return names;
}

// The part element `name` of the operation inside a written envelope.
pugi::xml_node PartOf(const pugi::xml_document& envelope, const char* name) {
    // The path expects the Body to be the envelope's first child and the operation element the
    // Body's first child. A Header element in front would shift it.
    return envelope.document_element().first_child().first_child().child(name);
}

// The namespace and local name an xsi:type attribute resolves to in place.
QName XsiType(pugi::xml_node node) {
    // Any prefix bound to the XSI namespace counts, not only "xsi". An empty QName comes back when
    // the node has no such attribute, which is how the literal test sees that no type was written.
    for (const pugi::xml_attribute a : node.attributes())
        if (xml::LocalName(a.name()) == "type" &&
            xml::NamespaceOfPrefix(node, xml::PrefixOf(a.name())) == xml::kXsiNs)
            return xml::ResolveQName(node, a.value());
    return {};
}

// The first namespace fault of a written envelope: an element or attribute
// prefix, or the prefix of an xsi:type value, without a declaration in
// scope, or a prefix declared empty. Empty when the envelope is
// namespace-well-formed.
std::string UndeclaredPrefix(pugi::xml_node node) {
    // An unprefixed name counts as declared, and so does an xmlns-prefixed declaration itself. Any
    // other prefix must resolve in scope from node to a non-empty namespace.
    const auto declared = [&](std::string_view qualified) {
        const std::string_view prefix = xml::PrefixOf(qualified);
        return prefix.empty() || prefix == "xmlns" || !xml::NamespaceOfPrefix(node, prefix).empty();
    };
    if (!declared(node.name()))
        return std::string("element ") + node.name();
    for (const pugi::xml_attribute a : node.attributes()) {
        const std::string_view name = a.name();
        // A declaration of the form xmlns:p="" is reported because XML 1.0 namespaces do not allow
        // undeclaring a prefix.
        if (xml::PrefixOf(name) == "xmlns" && *a.value() == '\0')
            return "empty declaration " + std::string(name);
        if (!declared(name))
            return "attribute " + std::string(name) + " of " + node.name();
        // The value of xsi:type is itself a qualified name, so its prefix must resolve as well.
        // The XML parser does not check that.
        if (xml::LocalName(name) == "type" &&
            xml::NamespaceOfPrefix(node, xml::PrefixOf(name)) == xml::kXsiNs &&
            !declared(a.value()))
            return "xsi:type " + std::string(a.value()) + " of " + node.name();
    }
    // The walk is depth-first, so the first fault in document order is the one returned.
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::string fault = UndeclaredPrefix(child); !fault.empty())
            return fault;
    }
    return {};
}

// Parses a written envelope and checks that every prefix in it is declared.
void ParseEnvelope(const std::string& text, pugi::xml_document& doc) {
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    // An empty result means every element, attribute and xsi:type prefix in the envelope resolved.
    EXPECT_EQ(UndeclaredPrefix(doc.document_element()), "") << text;
}

// Local names of the element children of `node` with the namespace each
// resolves to in place ("" for none).
std::vector<std::pair<std::string, std::string>> ResolvedChildren(pugi::xml_node node) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(xml::LocalName(child.name()), xml::ElementNamespace(child));
    return names;
}

using Names = std::vector<std::pair<std::string, std::string>>;

// The endpoint comes from the chosen service port, and the operations and types namespaces from
// the WSDL. login is rpc and literal, with its SOAP action, five input parts in message order,
// each typed by a qualified name, and one output part. checkinSord is encoded, has its own
// namespace, an empty action and no output parts. The array types record their item element name
// or item type. Asking for an operation the port lacks throws WsdlError.
TEST(Wsdl, TakesEndpointNamespacesActionsPartsAndTypes) {
    const ServiceDescription& d = *LoadSchema();
    EXPECT_EQ(d.endpoint, "http://host:8080/ix-Archiv/ix");
    EXPECT_EQ(d.operationsNs, "urn:test:ops");
    EXPECT_EQ(d.typesNs, "urn:test:types");

    const OperationDef& login = d.Operation("login");
    EXPECT_EQ(login.style, "rpc");
    EXPECT_EQ(login.soapAction, "urn:act:login");
    EXPECT_FALSE(login.encoded);
    EXPECT_EQ(login.ns, "urn:test:ops");
    ASSERT_EQ(login.input.size(), 5u);
    EXPECT_EQ(login.input[0].name, "ClientInfo_1");
    EXPECT_EQ(login.input[0].type, (QName{"urn:test:types", "ClientInfo"}));
    EXPECT_EQ(login.input[4].type, (QName{xml::kXsdNs, "string"}));
    ASSERT_EQ(login.output.size(), 1u);
    EXPECT_EQ(login.output[0].name, "loginReturn");

    const OperationDef& checkin = d.Operation("checkinSord");
    EXPECT_TRUE(checkin.encoded);
    EXPECT_EQ(checkin.ns, "urn:test:ops2");
    EXPECT_EQ(checkin.soapAction, "");
    EXPECT_TRUE(checkin.output.empty());

    // Members of a derived type start with the base's.
    std::vector<std::string> members;
    for (const MemberDef& m : d.Type("ClientInfo")->members)
        members.push_back(m.name);
    EXPECT_EQ(members,
              (std::vector<std::string>{"changedMembers", "country", "language", "ticket"}));

    const TypeDef* strings = d.Type("ArrayOfstring");
    ASSERT_TRUE(strings && strings->isArray);
    EXPECT_EQ(strings->itemName, "entry");
    const TypeDef* keys = d.Type("ArrayOfObjKey");
    ASSERT_TRUE(keys && keys->isArray);
    EXPECT_EQ(keys->itemType, (QName{"urn:test:types", "ObjKey"}));

    EXPECT_THROW(d.Operation("createDoc"), WsdlError);
}

TEST(Wsdl, MissingPiecesAreNamedInTheError) {
    const std::string text = ReadFixture("small.wsdl");
    // Returns the WsdlError text, or "no error" when ReadWsdl accepts the input. The rows cover a
    // missing service, a missing port of an existing service, a page that is no WSDL, and broken
    // XML, where only the byte offset is given.
    const auto messageOf = [&](const std::string& wsdl, const char* service, const char* port) {
        try {
            ReadWsdl(wsdl, service, port);
        } catch (const WsdlError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf(text, "Archiv", "IXServicePortIFPort"),
              "Der Dienst \"Archiv\" fehlt in der WSDL.");
    EXPECT_EQ(messageOf(text, "IndexServer", "Port2"),
              "Der Port \"Port2\" des Dienstes \"IndexServer\" fehlt in der WSDL.");
    EXPECT_NE(messageOf("<html>Not found</html>", "IndexServer", "IXServicePortIFPort")
                  .find("keine WSDL"),
              std::string::npos);
    // The XML parser's English description stays out.
    EXPECT_EQ(messageOf("<definitions><x></definitions>", "IndexServer", "IXServicePortIFPort"),
              "Die WSDL ist kein gültiges XML (Fehler bei Byte 19).");
}

// Names and namespaces of the WSDL end up as element names and declarations in
// every envelope: ones XML cannot carry make the WSDL unusable.
TEST(Wsdl, NamesThatAreNoXmlNamesAreRefused) {
    const std::string text = ReadFixture("small.wsdl");
    // Replaces every occurrence. The search resumes after the inserted text, so a replacement that
    // contains from is not matched again.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string result = text;
        for (auto at = result.find(from); at != std::string::npos;
             at = result.find(from, at + to.size()))
            result.replace(at, from.size(), to);
        return result;
    };
    // Each row spoils one name or namespace in the fixture: a space, a leading digit, a colon, a
    // byte that is not UTF-8, an emptied operations namespace, or a control character written as
    // &#1; in a type reference or in targetNamespace. For the &#1; rows the expected message shows
    // the text without that character.
    const struct {
        std::string wsdl;
        const char* message;
    } cases[] = {
        {replaced("name=\"country\"", "name=\"coun try\""),
         "Der Name \"coun try\" ist kein gültiger XML-Name."},
        {replaced("name=\"String_2\"", "name=\"2String\""),
         "Der Name \"2String\" ist kein gültiger XML-Name."},
        {replaced("name=\"login\"", "name=\"log:in\""),
         "Der Name \"log:in\" ist kein gültiger XML-Name."},
        {replaced("name=\"String_3\"", "name=\"String\xFF_3\""),
         "Der Name \"String\xFF_3\" ist kein gültiger XML-Name."},
        {replaced("urn:test:ops", ""),
         "Die Operation \"login\" hat keinen Namensraum (soap:body namespace oder "
         "targetNamespace)."},
        {replaced("type=\"t:ClientInfo\"", "type=\"t:Client&#1;Info\""),
         "Der Name \"ClientInfo\" ist kein gültiger XML-Name."},
        {replaced("targetNamespace=\"urn:test:types\"", "targetNamespace=\"urn:&#1;types\""),
         "Der Namensraum \"urn:types\" enthält ungültige Zeichen."},
    };
    // Every row must throw. A WSDL that reads without error is recorded as a failure, together
    // with the message it should have produced.
    for (const auto& c : cases) {
        try {
            ReadWsdl(c.wsdl, "IndexServer", "IXServicePortIFPort");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const WsdlError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// In literal use the parts appear in message order and record members in schema order. Language
// was set before country but is written after it, and ticket, never set, is left out. Markup
// characters come back unchanged after parsing, a string holding a single NUL is written as empty
// text, and no xsi:type appears.
TEST(Envelope, LiteralWritesPartsInOrderMembersInSchemaOrderAndNulAsEmpty) {
    const SchemaPtr schema = LoadSchema();
    ix::ClientInfo ci(Record::New(schema, "ClientInfo"));
    ci.SetInt("changedMembers", 0);
    ci.SetLanguage("de");
    ci.SetCountry("DE");
    const std::string text =
        WriteEnvelope(*schema, schema->Operation("login"),
                      {ci, "Administrator", "a<&>\"b", "quorvane Inbridge", std::string(1, '\0')});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const pugi::xml_node op = doc.document_element().first_child().first_child();
    EXPECT_TRUE(xml::Is(op, "urn:test:ops", "login"));
    EXPECT_EQ(ChildNames(op), (std::vector<std::string>{"ClientInfo_1", "String_2", "String_3",
                                                        "String_4", "String_5"}));
    EXPECT_EQ(ChildNames(op.child("ClientInfo_1")),
              (std::vector<std::string>{"changedMembers", "country", "language"}));
    EXPECT_STREQ(op.child("String_3").text().get(), "a<&>\"b");
    EXPECT_STREQ(op.child("String_5").text().get(), "");
    EXPECT_TRUE(XsiType(op.child("ClientInfo_1")).local.empty()) << "literal use: no xsi:type";
}

// In encoded use the operation element carries an encodingStyle attribute. Every part, member,
// array and array item states its xsi:type: the record types from the types namespace, and plain
// values from XSD, such as int for the ObjKey id and long for the LockZ member bset. The string
// array part writes one entry element per value.
TEST(Envelope, EncodedStatesTheTypeOfEveryPartMemberAndItem) {
    const SchemaPtr schema = LoadSchema();
    ix::Sord sord(Record::New(schema, "Sord"));
    sord.SetName("Rechnung");
    ix::ObjKey key = ix::ObjKey::New(schema);
    key.SetId(3);
    key.SetData({"a", "b"});
    sord.SetObjKeys({key, ix::ObjKey()});
    Record lock = Record::New(schema, "LockZ");
    lock.SetInt("bset", 42);

    const std::string text = WriteEnvelope(
        *schema, schema->Operation("checkinSord"),
        {Record::New(schema, "ClientInfo"), sord, lock, std::vector<std::string>{"1", "2"}});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const pugi::xml_node op = doc.document_element().first_child().first_child();
    EXPECT_TRUE(xml::Is(op, "urn:test:ops2", "checkinSord"));
    EXPECT_EQ(xml::ResolveQName(op, op.attribute("soapenv:encodingStyle").value()).local.empty(),
              false);
    const std::string types = "urn:test:types";
    const pugi::xml_node sent = PartOf(doc, "Sord_2");
    EXPECT_EQ(XsiType(sent), (QName{types, "Sord"}));
    EXPECT_EQ(XsiType(sent.child("name")), (QName{xml::kXsdNs, "string"}));
    const pugi::xml_node keys = sent.child("objKeys");
    EXPECT_EQ(XsiType(keys), (QName{types, "ArrayOfObjKey"}));
    const pugi::xml_node first = keys.first_child();
    EXPECT_EQ(XsiType(first), (QName{types, "ObjKey"}));
    EXPECT_EQ(XsiType(first.child("id")), (QName{xml::kXsdNs, "int"}));
    EXPECT_EQ(XsiType(first.child("data").child("entry")), (QName{xml::kXsdNs, "string"}));
    // The default-constructed ObjKey in the array is written as a nil element, so it keeps its
    // position.
    EXPECT_TRUE(IsNil(first.next_sibling()));
    EXPECT_EQ(XsiType(PartOf(doc, "LockZ_3").child("bset")), (QName{xml::kXsdNs, "long"}));
    EXPECT_EQ(ChildNames(PartOf(doc, "arrayOfString_4")),
              (std::vector<std::string>{"entry", "entry"}));
}

// A login answer whose prefixes differ from the client's, with members the
// client does not know, a nil member and an xsi:type of a foreign namespace.
constexpr const char* kLoginAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"
  xmlns:ns9="urn:test:types" xmlns:x="http://www.w3.org/2001/XMLSchema-instance"
  xmlns:z="urn:other"><env:Body><o:loginResponse xmlns:o="urn:test:ops">
<loginReturn x:type="ns9:LoginResult"><changedMembers>0</changedMembers>
<clientInfo x:type="ns9:ClientInfo"><changedMembers>7</changedMembers><language>de</language>
<ticket>T-1</ticket><timeZone x:nil="true"/><extra x:type="z:Blob" mode="a&quot;&lt;&amp;&#10;b"><deep>x&lt;&amp;&gt;y</deep></extra>
</clientInfo><ticketLifetime>600</ticketLifetime></loginReturn>
</o:loginResponse></env:Body></env:Envelope>)";

// A received ClientInfo keeps its members as they came, including the unknown extra with its
// attributes and child, and the nil timeZone. Written back, changedMembers keeps 7 rather than a
// fresh value. ClientInfo's xsi:type resolves to the types namespace, and extra's foreign xsi:type
// still resolves to urn:other, although the client's prefixes differ from the server's. Escaped
// quote, <, & and newline survive in attribute and text, and a default Record part is written as
// nil.
TEST(Records, ReceivedRecordTravelsBackWithUnknownMembersAndResolvableTypes) {
    const SchemaPtr schema = LoadSchema();
    const ix::LoginResult result(
        ReadResponse(schema, schema->Operation("login"), kLoginAnswer, 200, "endpoint"));
    EXPECT_EQ(result.ticketLifetime(), 600);
    const ix::ClientInfo ci = result.clientInfo();
    EXPECT_EQ(ci.ticket(), "T-1");

    const std::string text = WriteEnvelope(*schema, schema->Operation("checkinSord"),
                                           {ci, Record(), Record(), std::vector<std::string>{}});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const pugi::xml_node sent = PartOf(doc, "ClientInfo_1");
    EXPECT_EQ(ChildNames(sent), (std::vector<std::string>{"changedMembers", "language", "ticket",
                                                          "timeZone", "extra"}));
    EXPECT_STREQ(sent.child("changedMembers").text().get(), "7");
    EXPECT_EQ(XsiType(sent), (QName{"urn:test:types", "ClientInfo"}));
    EXPECT_TRUE(IsNil(sent.child("timeZone")));
    const pugi::xml_node extra = sent.child("extra");
    EXPECT_EQ(XsiType(extra), (QName{"urn:other", "Blob"}));
    EXPECT_STREQ(extra.attribute("mode").value(), "a\"<&\nb");
    EXPECT_STREQ(extra.child("deep").text().get(), "x<&>y");
    EXPECT_TRUE(IsNil(PartOf(doc, "Sord_2")));
}

// Login answers of stacks that qualify the members, with a prefix declared
// on each element or as the default namespace, and a member of a foreign
// namespace the client does not know.
constexpr const char* kQualifiedLoginAnswers[] = {
    R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<o:loginResponse xmlns:o="urn:test:ops"><loginReturn>
<tns:changedMembers xmlns:tns="urn:test:types">0</tns:changedMembers>
<tns:clientInfo xmlns:tns="urn:test:types"><tns:language>de</tns:language>
<tns:ticket>T-1</tns:ticket><z:extra xmlns:z="urn:other" z:mode="m">x</z:extra></tns:clientInfo>
<tns:ticketLifetime xmlns:tns="urn:test:types">600</tns:ticketLifetime>
</loginReturn></o:loginResponse></env:Body></env:Envelope>)",
    R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<o:loginResponse xmlns:o="urn:test:ops"><loginReturn xmlns="urn:test:types">
<changedMembers>0</changedMembers><clientInfo><language>de</language><ticket>T-1</ticket>
<z:extra xmlns:z="urn:other" z:mode="m">x</z:extra></clientInfo><ticketLifetime>600</ticketLifetime>
</loginReturn></o:loginResponse></env:Body></env:Envelope>)",
};

// Member elements may be qualified, either by a prefix on each element or by a default namespace.
// Reading still finds them by local name. When the record is written back in both the literal and
// the encoded operation, the known members, including the newly set country placed first by schema
// order, come out unqualified, as the unqualified schema declares them. The unknown extra keeps
// urn:other, both for its element and for its prefixed attribute.
TEST(Records, QualifiedAnswerTravelsBackAsTheSchemaSays) {
    const SchemaPtr schema = LoadSchema();
    for (const char* answer : kQualifiedLoginAnswers) {
        SCOPED_TRACE(answer);
        const ix::LoginResult result(
            ReadResponse(schema, schema->Operation("login"), answer, 200, "endpoint"));
        EXPECT_EQ(result.ticketLifetime(), 600);
        ix::ClientInfo ci = result.clientInfo();
        EXPECT_EQ(ci.ticket(), "T-1");
        ci.SetCountry("DE");

        for (const char* op : {"login", "checkinSord"}) {
            // login takes five parts and checkinSord four, so the argument list is rebuilt for the
            // second operation.
            std::vector<Arg> args = {ci, "", "", "", ""};
            if (std::string_view(op) == "checkinSord")
                args = {ci, Record(), Record(), std::vector<std::string>{}};
            pugi::xml_document doc;
            ParseEnvelope(WriteEnvelope(*schema, schema->Operation(op), args), doc);
            const pugi::xml_node sent = PartOf(doc, "ClientInfo_1");
            EXPECT_EQ(
                ResolvedChildren(sent),
                (Names{{"country", ""}, {"language", ""}, {"ticket", ""}, {"extra", "urn:other"}}))
                << op;
            const pugi::xml_node extra = xml::ChildByLocalName(sent, "extra");
            const pugi::xml_attribute mode = extra.first_attribute();
            EXPECT_EQ(xml::NamespaceOfPrefix(extra, xml::PrefixOf(mode.name())), "urn:other");
            EXPECT_STREQ(mode.value(), "m");
        }
    }
}

// The answer carries character references to control characters that XML 1.0 cannot hold: &#1;,
// &#x1F;, &#20; and &#27;. They are left out when the record is written again, so "T-1", "ab\tc"
// and "xy" remain. The tab from &#9; is allowed and stays.
TEST(Records, CharactersXmlCannotCarryAreDroppedWhenARecordTravelsBack) {
    const SchemaPtr schema = LoadSchema();
    const std::string answer =
        R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body>)"
        R"(<loginResponse><loginReturn><clientInfo><ticket>T&#1;-1&#x1F;</ticket>)"
        R"(<extra mode="a&#20;b&#9;c"><deep>x&#27;y</deep></extra></clientInfo></loginReturn>)"
        R"(</loginResponse></e:Body></e:Envelope>)";
    const ix::ClientInfo ci =
        ix::LoginResult(ReadResponse(schema, schema->Operation("login"), answer, 200, "endpoint"))
            .clientInfo();
    const std::string text = WriteEnvelope(*schema, schema->Operation("checkinSord"),
                                           {ci, Record(), Record(), std::vector<std::string>{}});
    pugi::xml_document doc;
    ParseEnvelope(text, doc);
    const pugi::xml_node sent = PartOf(doc, "ClientInfo_1");
    EXPECT_STREQ(sent.child("ticket").text().get(), "T-1");
    EXPECT_STREQ(sent.child("extra").attribute("mode").value(), "ab\tc");
    EXPECT_STREQ(sent.child("extra").child("deep").text().get(), "xy");
}

// The item's members are qualified with the types namespace, and the second entry uses tns rebound
// to another namespace. Reading by local name still yields both data values. Written back, the
// members and the item element are unqualified as the schema names them, and the item carries the
// ObjKey xsi:type.
TEST(Records, QualifiedItemsTravelBackAsTheSchemaNamesThem) {
    const SchemaPtr schema = LoadSchema();
    pugi::xml_document source;
    source.load_string(R"(<r xmlns:tns="urn:test:types"><sord><tns:name>alt</tns:name>
<tns:objKeys><tns:item><tns:id>1</tns:id><tns:data><tns:entry>a</tns:entry>
<tns:entry xmlns:tns="urn:test:types2">b</tns:entry></tns:data></tns:item></tns:objKeys></sord></r>)");
    ix::Sord sord(Record::Copy(schema, "Sord", source.first_child().first_child()));
    ASSERT_EQ(sord.objKeys().size(), 1u);
    EXPECT_EQ(sord.objKeys()[0].data(), (std::vector<std::string>{"a", "b"}));
    sord.SetName("neu");

    pugi::xml_document doc;
    ParseEnvelope(WriteEnvelope(*schema, schema->Operation("checkinSord"),
                                {Record(), sord, Record(), std::vector<std::string>{"1"}}),
                  doc);
    const pugi::xml_node sent = PartOf(doc, "Sord_2");
    EXPECT_EQ(ResolvedChildren(sent), (Names{{"name", ""}, {"objKeys", ""}}));
    const pugi::xml_node item = xml::ChildByLocalName(sent, "objKeys").first_child();
    EXPECT_EQ(ResolvedChildren(item.parent()), (Names{{"item", ""}}));
    EXPECT_EQ(XsiType(item), (QName{"urn:test:types", "ObjKey"}));
    EXPECT_EQ(ResolvedChildren(xml::ChildByLocalName(item, "data")),
              (Names{{"entry", ""}, {"entry", ""}}));
}

// The element structure below `node` as text: local names, "{ns}" for a
// qualified one, children in brackets: "a b(c d{urn:x})".
std::string Shape(pugi::xml_node node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        text += text.empty() ? "" : " ";
        text += xml::LocalName(child.name());
        if (const std::string ns = xml::ElementNamespace(child); !ns.empty())
            text += "{" + ns + "}";
        if (const std::string inner = Shape(child); !inner.empty())
            text += "(" + inner + ")";
    }
    return text;
}

// The namespaces declared on `node` and below, in document order.
std::vector<std::string> DeclaredNamespaces(pugi::xml_node node) {
    std::vector<std::string> found;
    for (const pugi::xml_attribute a : node.attributes())
        if (xml::IsNamespaceDeclaration(a.name()))
            found.emplace_back(a.value());
    for (const pugi::xml_node child : node.children()) {
        const std::vector<std::string> below = DeclaredNamespaces(child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// Records as a server answered them, sent back: known members in schema
// order, unknown ones after them as they came, and only the namespace
// declarations that the sent record uses.
TEST(Records, TravelBackInSchemaOrderWithTheDeclarationsTheyUse) {
    const SchemaPtr schema = LoadSchema();
    const struct {
        const char* what;
        const char* type;
        const char* received; // members of the record in the answer
        const char* sent;     // Shape of the parameter written
        std::vector<std::string> declared;
    } cases[] = {
        {"members out of order, the base type's last", "ClientInfo",
         "<ticket>T</ticket><language>de</language><country>DE</country>"
         "<changedMembers>0</changedMembers>",
         "changedMembers country language ticket", {}},
        {"unknown members after the known ones, in the order they came", "ClientInfo",
         "<zeta>1</zeta><ticket>T</ticket><alpha/><changedMembers>0</changedMembers>",
         "changedMembers ticket zeta alpha", {}},
        {"nested record", "Sord",
         "<details><x>1</x><archivingMode>2</archivingMode><changedMembers>0</changedMembers>"
         "</details><name>n</name><changedMembers>0</changedMembers>",
         "changedMembers details(changedMembers archivingMode x) name", {}},
        {"array of records: items in their order, each in schema order", "Sord",
         "<objKeys><item><name>b</name><id>2</id></item><item><data><entry>a</entry></data>"
         "<id>1</id><changedMembers>0</changedMembers></item></objKeys><XDateIso>1</XDateIso>",
         "XDateIso objKeys(item(id name) item(changedMembers data(entry) id))", {}},
        {"known members of another namespace: their declarations go", "ClientInfo",
         "<o:ticket>T</o:ticket><o:language>de</o:language>", "language ticket", {}},
        {"an unknown member's namespace stays declared", "ClientInfo",
         "<o:extra o:mode=\"m\">x</o:extra><ticket>T</ticket>", "ticket extra{urn:other}",
         {"urn:other"}},
        {"a namespace only an xsi:type value uses stays declared", "ClientInfo",
         "<extra x:type=\"o:Blob\">x</extra>", "extra", {"urn:other"}},
    };
    // The wrapper r binds o: to urn:other and x: to the XSI namespace, so the received members can
    // use those prefixes without declaring them. Record::Copy takes the m element. The record is
    // sent in the part its type belongs to, and the other parts stay empty. In the first row the
    // base type's changedMembers arrives last and is written first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document source;
        ASSERT_TRUE(source.load_string(
            (R"(<r xmlns:o="urn:other" xmlns:x="http://www.w3.org/2001/XMLSchema-instance"><m>)" +
             std::string(c.received) + "</m></r>")
                .c_str()));
        // Copying detaches the record from source, so its namespace declarations have to be
        // rebuilt when it is written. DeclaredNamespaces then shows exactly which ones it kept.
        const Record record = Record::Copy(schema, c.type, source.first_child().first_child());
        const bool isSord = std::string_view(c.type) == "Sord";
        pugi::xml_document doc;
        ParseEnvelope(WriteEnvelope(*schema, schema->Operation("checkinSord"),
                                    {isSord ? Record() : record, isSord ? record : Record(),
                                     Record(), std::vector<std::string>{}}),
                      doc);
        const pugi::xml_node sent = PartOf(doc, isSord ? "Sord_2" : "ClientInfo_1");
        EXPECT_EQ(Shape(sent), c.sent);
        EXPECT_EQ(DeclaredNamespaces(sent), c.declared);
    }
}

// small.wsdl with elementFormDefault="qualified" and one member declared
// with form="unqualified".
SchemaPtr LoadQualifiedSchema() {
    std::string text = ReadFixture("small.wsdl");
    // Replaces only the first occurrence. The assertion fails the test if the text is gone from
    // the fixture, instead of silently keeping the unqualified schema.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(R"(<s:schema targetNamespace="urn:test:types">)",
            R"(<s:schema targetNamespace="urn:test:types" elementFormDefault="qualified">)");
    replace(R"(<s:element name="ticket" type="s:string")",
            R"(<s:element name="ticket" form="unqualified" type="s:string")");
    return std::make_shared<const ServiceDescription>(
        ReadWsdl(text, "IndexServer", "IXServicePortIFPort"));
}

// With elementFormDefault set to qualified, members are written in the types namespace, but
// ticket, declared with form="unqualified", is written without one. The client-built record shows
// this for changedMembers and country. The record received unqualified from kLoginAnswer shows its
// known members qualified on the way back, while the unknown timeZone and extra stay unqualified
// as they came. The parts themselves never take a namespace.
TEST(Wsdl, MemberAndItemElementsAreQualifiedAsTheSchemaDeclaresThem) {
    const SchemaPtr schema = LoadQualifiedSchema();
    const std::string types = "urn:test:types";

    // A record built by the client and one received unqualified.
    ix::ClientInfo built(Record::New(schema, "ClientInfo"));
    built.SetInt("changedMembers", 0);
    built.SetCountry("DE");
    built.SetString("ticket", "T-0");
    const ix::ClientInfo received = ix::LoginResult(ReadResponse(schema, schema->Operation("login"),
                                                                 kLoginAnswer, 200, "endpoint"))
                                        .clientInfo();
    const struct {
        ix::ClientInfo ci;
        Names expected;
    } cases[] = {
        {built, {{"changedMembers", types}, {"country", types}, {"ticket", ""}}},
        {received,
         {{"changedMembers", types},
          {"language", types},
          {"ticket", ""},
          {"timeZone", ""},
          {"extra", ""}}},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ParseEnvelope(WriteEnvelope(*schema, schema->Operation("login"), {c.ci, "", "", "", ""}),
                      doc);
        EXPECT_EQ(ResolvedChildren(PartOf(doc, "ClientInfo_1")), c.expected);
        EXPECT_EQ(xml::ElementNamespace(PartOf(doc, "ClientInfo_1")), "")
            << "parts stay unqualified";
    }

    // Items of a sequence array are declared elements; soapenc array items are not.
    ix::Sord sord(Record::New(schema, "Sord"));
    ix::ObjKey key = ix::ObjKey::New(schema);
    key.SetData({"a"});
    sord.SetObjKeys({key});
    pugi::xml_document doc;
    ParseEnvelope(WriteEnvelope(*schema, schema->Operation("checkinSord"),
                                {built, sord, Record(), std::vector<std::string>{"1"}}),
                  doc);
    const pugi::xml_node keys = xml::ChildByLocalName(PartOf(doc, "Sord_2"), "objKeys");
    EXPECT_EQ(xml::ElementNamespace(keys), types);
    EXPECT_EQ(ResolvedChildren(keys), (Names{{"item", ""}}));
    EXPECT_EQ(ResolvedChildren(keys.first_child()),
              (Names{{"changedMembers", types}, {"data", types}}));
    EXPECT_EQ(ResolvedChildren(xml::ChildByLocalName(keys.first_child(), "data")),
              (Names{{"entry", types}}));
    EXPECT_EQ(ResolvedChildren(PartOf(doc, "arrayOfString_4")), (Names{{"entry", types}}));
}

// The copied Sord has members the schema knows plus an unknown x inside details. The new desc is
// placed at its schema position among the existing members, between lockId and details. Setting
// name replaces its value in place, and setting the archiving mode changes the member inside
// details while x stays after it.
TEST(Records, NewMembersGoToTheirSchemaPlaceAmongUnknownOnes) {
    const SchemaPtr schema = LoadSchema();
    pugi::xml_document source;
    source.load_string("<sord><changedMembers>3</changedMembers><XDateIso>1</XDateIso>"
                       "<lockId>5</lockId><details><archivingMode>0</archivingMode><x/></details>"
                       "<name>alt</name><objKeys/></sord>");
    ix::Sord sord(Record::Copy(schema, "Sord", source.first_child()));
    sord.SetDesc("Zusatz");
    sord.SetName("neu");
    sord.SetArchivingMode(2);
    EXPECT_EQ(ChildNames(sord.Node()),
              (std::vector<std::string>{"changedMembers", "XDateIso", "lockId", "desc", "details",
                                        "name", "objKeys"}));
    EXPECT_EQ(sord.String("name"), "neu");
    EXPECT_EQ(ChildNames(sord.Member("details").Node()),
              (std::vector<std::string>{"archivingMode", "x"}));
    EXPECT_EQ(sord.Member("details").Int("archivingMode"), 2);
}

// SetObjKeys takes a list that mixes the array's own items in a new order, one item twice, one
// item left out, a none record and a record created separately. The result has five items. The
// none record is a nil position. The unknown member own survives on the reused items, including
// both uses of keys[0]. The Sord's own member order is unchanged.
TEST(Records, SettingItemsReordersDropsAndCopiesWithoutLosingMembers) {
    const SchemaPtr schema = LoadSchema();
    pugi::xml_document source;
    source.load_string("<sord><objKeys><item><id>1</id><own>a</own></item>"
                       "<item><id>2</id></item><item><id>3</id><own>c</own></item></objKeys>"
                       "<name>n</name></sord>");
    ix::Sord sord(Record::Copy(schema, "Sord", source.first_child()));
    std::vector<ix::ObjKey> keys = sord.objKeys();
    ASSERT_EQ(keys.size(), 3u);
    ix::ObjKey fresh = ix::ObjKey::New(schema);
    fresh.SetId(9);
    // The array's own items in a new order, one of them twice, one dropped,
    // a nil position and a record of another tree.
    sord.SetObjKeys({keys[2], ix::ObjKey(), fresh, keys[0], keys[0]});
    keys[2].SetName("drei"); // handles still reach the items in place

    const std::vector<ix::ObjKey> now = sord.objKeys();
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[0].id(), 3);
    EXPECT_EQ(now[0].String("own"), "c");
    EXPECT_EQ(now[0].name(), "drei");
    EXPECT_TRUE(now[1].IsNone());
    EXPECT_EQ(now[2].id(), 9);
    EXPECT_EQ(now[3].String("own"), "a");
    EXPECT_EQ(now[4].String("own"), "a");
    EXPECT_EQ(ChildNames(sord.Member("objKeys").Node()), (std::vector<std::string>(5, "item")));
    EXPECT_EQ(ChildNames(sord.Node()), (std::vector<std::string>{"objKeys", "name"}));
}

// RemoveReplSet runs only when HasReplSet and ReplSetDwEmpty both hold. A dw that is empty or
// missing lets the replSet go, a dw with an item keeps the whole replSet with its item "4", and a
// Sord without a replSet has nothing removed.
TEST(Records, ReplSetIsDroppedOnlyWhenItsDwIsEmpty) {
    const SchemaPtr schema = LoadSchema();
    struct Case {
        const char* replSet;
        bool removed;
    } const cases[] = {
        {"<replSet><changedMembers>0</changedMembers><dw/></replSet>", true},
        {"<replSet><changedMembers>0</changedMembers></replSet>", true},
        {"<replSet><changedMembers>0</changedMembers><dw><item>4</item></dw></replSet>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        pugi::xml_document source;
        source.load_string(("<sord><name>n</name>" + std::string(c.replSet) + "</sord>").c_str());
        ix::Sord sord(Record::Copy(schema, "Sord", source.first_child()));
        const bool had = sord.HasReplSet();
        if (sord.HasReplSet() && sord.ReplSetDwEmpty())
            sord.RemoveReplSet();
        EXPECT_EQ(had && !sord.HasReplSet(), c.removed) << c.replSet;
        if (had && !c.removed) {
            EXPECT_EQ(sord.Member("replSet").Member("dw").ItemTexts(),
                      std::vector<std::string>{"4"});
        }
    }
}

// A SOAP Fault raises SoapFault even under status 500, with the faultstring as its text and the
// faultcode kept. Every other bad answer raises TransportError carrying the HTTP status. A
// non-SOAP 500 body gives the HTTP error with the start of the body appended, an empty 503 body
// gives it without, and a 200 body that is no SOAP message says so. The remaining rows name the
// single reason an answer is unusable.
TEST(Responses, FaultsAndBrokenAnswersRaiseWithTheirText) {
    const SchemaPtr schema = LoadSchema();
    const OperationDef& login = schema->Operation("login");
    const std::string fault =
        R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault>)"
        R"(<faultcode>s:Server</faultcode><faultstring>Ticket ungültig oder abgelaufen</faultstring>)"
        R"(</s:Fault></s:Body></s:Envelope>)";
    try {
        ReadResponse(schema, login, fault, 500, "http://h/ix");
        FAIL() << "no fault raised";
    } catch (const SoapFault& e) {
        EXPECT_STREQ(e.what(), "Ticket ungültig oder abgelaufen");
        EXPECT_EQ(e.FaultCode(), "s:Server");
    }
    // Wraps the given result in an unqualified loginResponse inside a SOAP body, so each row
    // changes only the inner markup.
    const auto answer = [](const std::string& result) {
        return R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)"
               R"(<loginResponse><result>)" +
               result + "</result></loginResponse></s:Body></s:Envelope>";
    };
    // Builds 5000 nested x elements, which lie far beyond the 100-level limit the message states.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep = "<x>" + deep + "</x>";
    const std::string unusable = "Die Antwort des Indexservers auf \"login\" ist unbrauchbar: ";
    struct Case {
        std::string body;
        long status;
        std::string expected;
    } const cases[] = {
        {"<html>Internal Server Error</html>", 500, "HTTP-Fehler 500 von http://h/ix: <html>"},
        {"", 503, "HTTP-Fehler 503 von http://h/ix"},
        {"OK", 200, "Die Antwort des Indexservers auf \"login\" ist keine SOAP-Nachricht: OK"},
        {answer(deep), 200, unusable + "sie ist mehr als 100 Ebenen tief verschachtelt."},
        {answer("<a:b:c xmlns:a=\"urn:a\"/>"), 200,
         unusable + "der Elementname \"a:b:c\" ist ungültig."},
        {answer("<:ticket/>"), 200, unusable + "der Elementname \":ticket\" ist ungültig."},
        {answer("<ticket a:=\"1\"/>"), 200, unusable + "der Attributname \"a:\" ist ungültig."},
        {answer("<ticket>\xFF</ticket>"), 200, unusable + "ein Text ist kein gültiges UTF-8."},
        {answer("<ticket a:t=\"1\" b:t=\"2\" xmlns:a=\"urn:a\" xmlns:b=\"urn:a\"/>"), 200,
         unusable + "das Element \"ticket\" hat das Attribut \"t\" doppelt."},
        {answer("<ticket t=\"1\" t=\"2\"/>"), 200,
         unusable + "das Element \"ticket\" hat das Attribut \"t\" doppelt."},
        {answer("<ticket xmlns:a=\"urn:&#1;a\"/>"), 200,
         unusable + "der Namensraum \"urn:a\" enthält Steuerzeichen."},
    };
    for (const Case& c : cases) {
        try {
            ReadResponse(schema, login, c.body, c.status, "http://h/ix");
            ADD_FAILURE() << "no error for " << c.body.substr(0, 200);
        } catch (const TransportError& e) {
            // Only the opening of the message is compared, because in the 500 row the text goes on
            // with the body that came back.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
            EXPECT_EQ(e.HttpStatus(), c.status);
        }
    }
}

} // namespace
} // namespace qv::elo::soap
