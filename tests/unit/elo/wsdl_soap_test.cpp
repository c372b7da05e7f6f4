// WSDL reading, envelope writing (literal and encoded), response reading and
// the round trip of records with members the client does not know.

#include "elo/Soap.h"
#include "elo/ix.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qv::elo::soap {
namespace {

using xml::QName;

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/unit/elo/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SchemaPtr LoadSchema() {
    static const SchemaPtr schema = std::make_shared<const ServiceDescription>(
        ReadWsdl(ReadFixture("small.wsdl"), "IndexServer", "IXServicePortIFPort"));
    return schema;
}

std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(child.name());
    return names;
}

// The part element `name` of the operation inside a written envelope.
pugi::xml_node PartOf(const pugi::xml_document& envelope, const char* name) {
    return envelope.document_element().first_child().first_child().child(name);
}

// The namespace and local name an xsi:type attribute resolves to in place.
QName XsiType(pugi::xml_node node) {
    for (const pugi::xml_attribute a : node.attributes())
        if (xml::LocalName(a.name()) == "type" &&
            xml::NamespaceOfPrefix(node, xml::PrefixOf(a.name())) == xml::kXsiNs)
            return xml::ResolveQName(node, a.value());
    return {};
}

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
}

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
    struct Case {
        const char* body;
        long status;
        const char* expected;
    } const cases[] = {
        {"<html>Internal Server Error</html>", 500, "HTTP-Fehler 500 von http://h/ix: <html>"},
        {"", 503, "HTTP-Fehler 503 von http://h/ix"},
        {"OK", 200, "Die Antwort des Indexservers auf \"login\" ist keine SOAP-Nachricht: OK"},
    };
    for (const Case& c : cases) {
        try {
            ReadResponse(schema, login, c.body, c.status, "http://h/ix");
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const TransportError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
            EXPECT_EQ(e.HttpStatus(), c.status);
        }
    }
}

} // namespace
} // namespace qv::elo::soap
