// The Indexserver stand-in as a peer: raw SOAP envelopes posted with libcurl,
// the archive read back through the admin endpoint.

#include "StandinClient.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Network.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

// Every case is answered with a fault (HTTP 500) that contains its text.
template <class Cases> void ExpectRefused(const Cases& cases) {
    // Each case gets its own trace label, so a failing expectation names the case that was not
    // refused as expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = c.send();
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(FaultString(answer.body).find(c.fault), std::string::npos)
            << FaultString(answer.body);
    }
}

// Builds the checkinNotes parts: one new note (id -1) of the normal type on `objId`, with the
// mbAll note selector and no lock.
std::string Notes(StandinClient& c, const std::string& objId, const std::string& text) {
    return c.Ci() + "<String_2>" + objId +
           "</String_2><arrayOfNote_3><item><changedMembers>0</changedMembers><desc>" + text +
           "</desc><id>-1</id><type>" + c.ConstValue("NOTE", "TYPE_NORMAL") +
           "</type></item></arrayOfNote_3>" + c.Const("NOTE", "mbAll", "NoteZ_4") +
           c.Const("LOCK", "NO", "LockZ_5");
}

// standin_ is declared before client_, so the process is already running when client_ reads its
// IxUrl. Members are constructed in declaration order.
class StandinSession : public testing::Test {
protected:
    void SetUp() override { client_.Login(); }
    StandinProcess standin_;
    StandinClient client_{standin_.IxUrl()};
};

TEST_F(StandinSession, StoresAnImportWithIndexLinesNoteAndFileAndShowsItEscaped) {
    const std::string objId =
        client_.Import("Rechnung <b>Tom & Jerry</b>", "01_Rechnung.eml", "Inhalt\n", "2");
    ASSERT_EQ(objId, "2") << "1 is the top folder's id";
    client_.Result("checkinNotes", Notes(client_, objId, "Bitte prüfen"));

    const auto entries = standin_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const StandinEntry& e = entries[0];
    EXPECT_EQ(e.name, "Rechnung <b>Tom & Jerry</b>");
    EXPECT_EQ(e.xDateIso, "20131231000000");
    EXPECT_EQ(e.parentId, "100");
    EXPECT_EQ(e.maskId, "2");
    EXPECT_EQ(e.fileName, "01_Rechnung.eml");
    EXPECT_EQ(e.ext, ".eml");
    // "Inhalt\n" is six letters plus the newline, so 7 bytes.
    EXPECT_EQ(e.size, 7u);
    // FillLikeClient sends 51 items, but only the mask's six lines and the file line come back.
    ASSERT_EQ(e.objKeys.size(), 7u); // six mask lines and the file name
    EXPECT_EQ(e.objKeys[4].name, "");
    EXPECT_EQ(e.objKeys[5].values, std::vector<std::string>{"ungeprüft"}); // prefilled default
    EXPECT_EQ(e.objKeys[6].name, client_.ConstValue("DOC_MASK_LINE", "NAME_FILENAME"));
    EXPECT_EQ(e.notes, std::vector<std::string>{"Bitte prüfen"});
    EXPECT_EQ(ReadFile(standin_.DataDir() / e.storedPath), "Inhalt\n");
    // The stored content is also served under files/<objId> of the ix endpoint.
    EXPECT_EQ(HttpGet(standin_.IxUrl() + "files/2").body, "Inhalt\n");

    const std::string page = HttpGet(standin_.BaseUrl() + "/").body;
    // The admin page must show the name HTML-escaped, and the raw tag must not appear.
    EXPECT_NE(page.find("Rechnung &lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<b>Tom"), std::string::npos);
    EXPECT_NE(page.find("Bitte prüfen"), std::string::npos);
    EXPECT_NE(page.find("/ix-Archiv/files/2"), std::string::npos);
}

// Uploads stream to disk without the size limit of SOAP envelopes.
TEST_F(StandinSession, StoresAnUploadLargerThanAnEnvelopeMayBe) {
    // 70 << 20 is 70 MiB, 73,400,320 bytes, sent as one upload body.
    const std::string content(std::size_t{70} << 20, 'x');
    ASSERT_EQ(client_.Import("Groß", "gross.bin", content), "2");
    const auto entries = standin_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, content.size());
    EXPECT_EQ(std::filesystem::file_size(standin_.DataDir() / entries[0].storedPath),
              content.size());
}

TEST_F(StandinSession, ListsMasksLinesKeysUsersAndGroups) {
    // createSord with empty parent and mask answers the list of mask names that is checked below.
    const auto masks =
        client_.Result("createSord", client_.Ci() + "<String_2/><String_3/>" +
                                        client_.Const("EDIT_INFO", "mbBasicData", "EditInfoZ_4"));
    std::vector<std::string> names;
    for (auto m : masks.child("result").child("maskNames").children("item"))
        names.emplace_back(m.child("name").text().as_string());
    EXPECT_EQ(names, (std::vector<std::string>{"Rechnung", "E-Mail", "akte", "Freie Eingabe", "Fax",
                                               "AKTE"}));

    const auto mask =
        client_.Result("checkoutDocMask", client_.Ci() + "<String_2>Rechnung</String_2>" +
                                             client_.Const("DOC_MASK", "mbAll", "DocMaskZ_3") +
                                             client_.Const("LOCK", "NO", "LockZ_4"));
    // The Rechnung mask declares six index lines.
    EXPECT_EQ(std::distance(mask.child("result").child("lines").begin(),
                            mask.child("result").child("lines").end()),
              6);

    const auto keys = client_.Result("checkoutKeys", client_.Ci() + "<arrayOfString_2/>" +
                                                        client_.Const("LOCK", "NO", "LockZ_3"));
    EXPECT_STREQ(keys.child("result").first_child().child("name").text().as_string(), "Allgemein");
    // The same getUserNames operation answers users or groups depending on the CheckoutUsersZ
    // selector.
    const auto users = client_.Result(
        "getUserNames", client_.Ci() + "<arrayOfString_2/>" +
                            client_.Const("CHECKOUT_USERS", "ALL_USERS", "CheckoutUsersZ_3"));
    EXPECT_STREQ(users.child("result").first_child().child("name").text().as_string(),
                 "Administrator");
    const auto groups = client_.Result(
        "getUserNames", client_.Ci() + "<arrayOfString_2/>" +
                            client_.Const("CHECKOUT_USERS", "ALL_GROUPS", "CheckoutUsersZ_3"));
    EXPECT_STREQ(groups.child("result").first_child().child("name").text().as_string(), "Jeder");
}

// Every refusal of a strict server, on one prepared check-in; afterwards the
// unchanged check-in still succeeds, so no refusal stored anything.
TEST_F(StandinSession, RefusesWhatARealServerWouldRefuse) {
    // One check-in is prepared up to checkinDocEnd and shared by every case. It is only finished
    // at the end to show that no refusal spoiled it.
    auto info = client_.CreateDoc("100", "5");
    auto sord = info.child("result").child("sord");
    client_.FillLikeClient(sord, "Brief", "brief.pdf");
    auto document = client_.BeginAndUpload(info.child("result").child("document"), ".pdf", "PDF");
    const auto doc = document.child("result");
    const std::string ci = client_.Ci();
    const std::string endpoint = standin_.IxUrl() + "ix";
    const std::string xml = "Content-Type: text/xml; charset=utf-8";

    using Mutation = std::function<void(pugi::xml_node sord, pugi::xml_node doc)>;
    // Each case mutates fresh copies of sord and doc, so no change leaks into later cases or into
    // the final unchanged check-in.
    auto end = [&](Mutation change) {
        pugi::xml_document s, d;
        auto sc = s.append_copy(sord);
        auto dc = d.append_copy(doc);
        change(sc, dc);
        return client_.CheckinDocEnd(sc, dc);
    };
    auto call = [&](const std::string& op, const std::string& parts) {
        return client_.Call(op, parts);
    };
    // noTicket lacks a ticket member; badTicket has one the server never issued.
    const std::string noTicket = "<ClientInfo_1><changedMembers>0</changedMembers></ClientInfo_1>";
    const std::string badTicket =
        "<ClientInfo_1><changedMembers>0</changedMembers><ticket>abc</ticket></ClientInfo_1>";
    const std::string createDocTail =
        "<String_4/>" + client_.Const("EDIT_INFO", "mbSordDoc", "EditInfoZ_5");

    const struct {
        const char* what;
        std::function<HttpAnswer()> send;
        const char* fault;
    } cases[] = {
        {"malformed XML", [&] { return HttpPost(endpoint, "<soapenv:Envelope", {xml}); },
         "kein wohlgeformtes XML"},
        {"no envelope", [&] { return HttpPost(endpoint, "<a/>", {xml}); },
         "kein SOAP-1.1-Envelope"},
        {"not text/xml", [&] { return HttpPost(endpoint, client_.Envelope("alive", ci), {}); },
         "Content-Type"},
        {"unknown operation", [&] { return call("deleteAll", ci); },
         "Unbekannte Operation 'deleteAll'"},
        {"wrong SOAPAction", [&] { return client_.Call("getServerInfo", ci, "\"urn:x\""); },
         "SOAPAction"},
        {"missing parameter",
         [&] { return call("createDoc", ci + "<String_2>100</String_2><String_3>5</String_3>"); },
         "erwartet 5 Parameter"},
        {"missing ticket", [&] { return call("getServerInfo", noTicket); }, "Kein Ticket"},
        {"unknown ticket", [&] { return call("getServerInfo", badTicket); }, "Ungültiges Ticket"},
        {"unknown member",
         [&] { return call("getServerInfo", "<ClientInfo_1><bogus/></ClientInfo_1>"); },
         "unbekanntes Element 'ClientInfo_1/bogus' im Typ ClientInfo"},
        {"undeclared element prefix",
         [&] {
             // The `t` prefix is declared nowhere in the envelope, so the fault names the
             // element's full prefixed path.
             return call("getServerInfo", "<ClientInfo_1><t:ticket>x</t:ticket></ClientInfo_1>");
         },
         "nicht deklariertes Namensraumpräfix 't' im Element "
         "'soapenv:Envelope/soapenv:Body/ops:getServerInfo/ClientInfo_1/t:ticket'"},
        {"undeclared attribute prefix",
         [&] { return call("getServerInfo", "<ClientInfo_1 a:id=\"1\"/>"); },
         "nicht deklariertes Namensraumpräfix 'a' im Attribut 'a:id'"},
        {"undeclared prefix of an xsi:type",
         [&] { return call("getServerInfo", "<ClientInfo_1 xsi:type=\"t:ClientInfo\"/>"); },
         "nicht deklariertes Namensraumpräfix 't' im xsi:type 't:ClientInfo'"},
        {"prefix declared empty",
         [&] { return call("getServerInfo", "<ClientInfo_1 xmlns:e=\"\"/>"); },
         "leere Deklaration des Namensraumpräfixes 'e'"},
        {"one attribute under two prefixes",
         [&] {
             // `i` and `xsi` are bound to the same namespace, so i:nil and xsi:nil are one
             // attribute given twice.
             return call("getServerInfo",
                         "<ClientInfo_1 xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xsi:nil=\"false\" i:nil=\"false\"/>");
         },
         "Attribut 'i:nil' doppelt"},
        {"qualified member",
         [&] {
             // The request schema has unqualified members, so the `types` prefix the envelope
             // declares is still refused.
             return call("getServerInfo",
                         "<ClientInfo_1><types:ticket>x</types:ticket></ClientInfo_1>");
         },
         "'ClientInfo_1/types:ticket' muss ohne Namensraum stehen"},
        {"qualified item",
         [&] {
             return end([](pugi::xml_node s, pugi::xml_node) {
                 s.child("objKeys").first_child().set_name("types:item");
             });
         },
         "'Sord_2/objKeys/types:item' muss ohne Namensraum stehen"},
        {"member order",
         [&] {
             // ticket is sent before country, which breaks the member order of ClientInfo.
             return call("getServerInfo",
                         "<ClientInfo_1><ticket>x</ticket><country>DE</country></ClientInfo_1>");
         },
         "nicht in der Reihenfolge"},
        {"not a number",
         [&] {
             return end(
                 [](pugi::xml_node s, pugi::xml_node) { s.child("access").text() = "viel"; });
         },
         "keine Zahl vom Typ int"},
        {"wrong selector",
         [&] {
             // createDoc demands the mbSordDoc selector, and mbBasicData is a valid constant in
             // the wrong place.
             return call("createDoc",
                         ci + "<String_2>100</String_2><String_3>5</String_3><String_4/>" +
                             client_.Const("EDIT_INFO", "mbBasicData", "EditInfoZ_5"));
         },
         "erwartet EDIT_INFO.mbSordDoc"},
        {"wrong lock",
         [&] {
             // The same check-in as CheckinDocEnd sends, except that it asks for LOCK.YES.
             return call("checkinDocEnd",
                         ci + Xml(sord, "Sord_2") + client_.Const("SORD", "mbAll", "SordZ_3") +
                             Xml(doc, "Document_4") + client_.Const("LOCK", "YES", "LockZ_5"));
         },
         "erwartet LOCK.NO"},
        {"unknown parent",
         [&] {
             return call("createDoc",
                         ci + "<String_2>999</String_2><String_3>5</String_3>" + createDocTail);
         },
         "Unbekannter Ordner (parentId) '999'"},
        {"unknown mask",
         [&] {
             return call("createDoc",
                         ci + "<String_2>100</String_2><String_3>4711</String_3>" + createDocTail);
         },
         "Unbekannte Maske '4711'"},
        {"unknown document", [&] { return call("checkinNotes", Notes(client_, "999", "x")); },
         "unbekanntes Dokument '999'"},
        {"upload missing",
         [&] {
             return end([](pugi::xml_node, pugi::xml_node d) {
                 d.child("docs").child("item").child("uploadResult").text() = "";
             });
         },
         "Upload fehlt"},
        {"52 index lines",
         [&] {
             // FillLikeClient left 51 items, so one more makes 52 and crosses the server's limit.
             return end(
                 [](pugi::xml_node s, pugi::xml_node) { s.child("objKeys").append_child("item"); });
         },
         "zu viele Indexzeilen (52"},
        {"index value over 255 characters",
         [&] {
             return end([](pugi::xml_node s, pugi::xml_node) {
                 // The value has 256 characters; in UTF-8 that is 512 bytes. The fault text shows
                 // the limit counts characters.
                 std::string value;
                 for (int i = 0; i < 256; ++i)
                     value += "ä";
                 s.child("objKeys").first_child().child("data").append_child("item").text() =
                     value.c_str();
             });
         },
         "länger als 255 Zeichen"},
        {"replSet with empty dw",
         [&] {
             return end([](pugi::xml_node s, pugi::xml_node) {
                 // FillLikeClient removed the empty replSet, so it is reinserted before `type` to
                 // keep the member order and hit the dw check rather than an order fault.
                 auto r = s.insert_child_before("replSet", s.child("type"));
                 r.append_child("changedMembers").text() = "0";
                 r.append_child("dw");
             });
         },
         "replSet mit leerem dw"},
        {"extra member altered",
         [&] {
             // ownerName came from createDoc and must come back unchanged.
             return end(
                 [](pugi::xml_node s, pugi::xml_node) { s.child("ownerName").text() = "Jemand"; });
         },
         "'ownerName' des Eintrags wurde verändert"},
        {"extra member missing",
         [&] { return end([](pugi::xml_node s, pugi::xml_node) { s.remove_child("IDateIso"); }); },
         "'IDateIso' des Eintrags fehlt"},
        {"entry not from createDoc",
         [&] {
             // A guid that createDoc never issued makes the sord an unknown entry.
             return end(
                 [](pugi::xml_node s, pugi::xml_node) { s.child("guid").text() = "(fremd)"; });
         },
         "unbekannter Eintrag"},
        {"archiving mode left unset",
         [&] {
             return end([](pugi::xml_node s, pugi::xml_node) {
                 // Undoes the READWRITE mode that FillLikeClient set.
                 s.child("details").child("archivingMode").text() = "0";
             });
         },
         "ungültiger Archivierungsmodus 0"},
    };
    // Refused requests must leave the archive empty, and only the unchanged check-in then adds an
    // entry.
    ExpectRefused(cases);
    EXPECT_TRUE(standin_.Entries().empty());
    EXPECT_EQ(client_.CheckinDocEnd(sord, doc).status, 200);
    EXPECT_EQ(standin_.Entries().size(), 1u);
}

// Collects the names of the sords in a find answer, in answer order.
std::vector<std::string> SordNames(const pugi::xml_document& result) {
    std::vector<std::string> names;
    for (auto sord : result.child("result").child("sords").children("item"))
        names.emplace_back(sord.child("name").text().as_string());
    return names;
}

// Builds a FindInfo_2 part with a findChildren criterion. endLevel "1" means direct children only,
// and the tests use "-1" for every level.
std::string FindChildren(const std::string& parent, const std::string& endLevel = "1") {
    return "<FindInfo_2><changedMembers>0</changedMembers><findChildren><changedMembers>0"
           "</changedMembers><endLevel>" +
           endLevel + "</endLevel><parentId>" + parent + "</parentId></findChildren></FindInfo_2>";
}

// The archive tree: entries by id, a folder's children page by page from a
// search that stays open until it is closed, once.
TEST_F(StandinSession, AnswersTheArchiveTreePageByPage) {
    // Import files the document into folder 100, beside its subfolders.
    const std::string document = client_.Import("Brief", "brief.pdf", "PDF"); // below 100
    const std::string ci = client_.Ci();
    const std::string lockNo = client_.Const("LOCK", "NO", "LockZ_4");
    const auto checkout = [&](const std::string& objId) {
        return client_.Result("checkoutSord",
                             ci + "<String_2>" + objId + "</String_2>" +
                                 client_.Const("EDIT_INFO", "mbSord", "EditInfoZ_3") + lockNo);
    };
    const auto folder = checkout("110");
    EXPECT_STREQ(folder.child("result").child("sord").child("name").text().get(), "Kunden");
    EXPECT_STREQ(folder.child("result").child("sord").child("parentId").text().get(), "100");
    // Folders answer a type below 254 and the document exactly 254.
    EXPECT_LT(folder.child("result").child("sord").child("type").text().as_int(), 254);
    const auto entry = checkout(document);
    EXPECT_STREQ(entry.child("result").child("sord").child("name").text().get(), "Brief");
    EXPECT_STREQ(entry.child("result").child("sord").child("parentId").text().get(), "100");
    EXPECT_EQ(entry.child("result").child("sord").child("type").text().as_int(), 254);

    const std::string sordMin = client_.Const("SORD", "mbMin", "SordZ_4");
    const auto first =
        client_.Result("findFirstSords", ci + FindChildren("100") + "<int_3>2</int_3>" + sordMin);
    EXPECT_EQ(SordNames(first), (std::vector<std::string>{"Kunden", "Lieferanten"}));
    EXPECT_STREQ(first.child("result").child("moreResults").text().get(), "true");
    const std::string searchId = first.child("result").child("searchId").text().get();
    ASSERT_FALSE(searchId.empty());
    EXPECT_EQ(standin_.Searches().open, 1);
    EXPECT_NE(HttpGet(standin_.BaseUrl() + "/").body.find("Offene Suchen: 1"), std::string::npos);

    // findNextSords takes the search id, a start index and a page size of 2.
    const auto next = [&](const std::string& idx) {
        return client_.Result("findNextSords", ci + "<String_2>" + searchId + "</String_2><int_3>" +
                                                  idx + "</int_3><int_4>2</int_4>" +
                                                  client_.Const("SORD", "mbMin", "SordZ_5"));
    };
    // Index 2 gives the third and last child, so moreResults turns false. Index 9 lies past the
    // end and gives an empty page, not a fault.
    const auto last = next("2");
    EXPECT_EQ(SordNames(last), std::vector<std::string>{"Brief"});
    EXPECT_STREQ(last.child("result").child("moreResults").text().get(), "false");
    const auto past = next("9");
    EXPECT_TRUE(SordNames(past).empty());
    EXPECT_STREQ(past.child("result").child("moreResults").text().get(), "false");

    // endLevel -1 walks every level below folder 110. The expected list shows the order in which
    // that walk returns the entries, nested folders included.
    const auto deeper = client_.Result("findFirstSords", ci + FindChildren("110", "-1") +
                                                            "<int_3>100</int_3>" + sordMin);
    EXPECT_EQ(SordNames(deeper),
              (std::vector<std::string>{"Müller GmbH", "Aufträge", "2026", "Schmidt & Söhne",
                                        "Becker AG", "Zander KG", "Albrecht"}));

    const std::string close = ci + "<String_2>" + searchId + "</String_2>";
    EXPECT_EQ(client_.Call("findClose", close).status, 200);
    // Closing a second time is refused, so a search closes once.
    EXPECT_EQ(FaultString(client_.Call("findClose", close).body),
              "findClose: unbekannte oder bereits geschlossene Suche (searchId) '" + searchId +
                  "'");
    const test::StandinSearches searches = standin_.Searches();
    // Both findFirstSords calls opened a search, but only the first was closed; the deeper one
    // stays open.
    EXPECT_EQ(searches.opened, 2);
    EXPECT_EQ(searches.closed, 1);
    EXPECT_EQ(searches.open, 1);
}

TEST_F(StandinSession, RefusesTreeRequestsARealServerWouldRefuse) {
    const std::string ci = client_.Ci();
    const std::string sordMin = client_.Const("SORD", "mbMin", "SordZ_4");
    const auto first =
        client_.Result("findFirstSords", ci + FindChildren("110") + "<int_3>2</int_3>" + sordMin);
    const std::string searchId = first.child("result").child("searchId").text().get();
    // A second session logs in as another user, so one session's searchId can be tried from the
    // other.
    StandinClient other(standin_.IxUrl());
    other.Login("Leser", "lesen");

    // checkoutSord parts: objId, an EDIT_INFO selector and a lock. Each can be varied by the
    // refusal cases.
    const auto checkout = [&](const std::string& objId, const char* sord, const char* lock) {
        return client_.Call("checkoutSord", ci + "<String_2>" + objId + "</String_2>" +
                                               client_.Const("EDIT_INFO", sord, "EditInfoZ_3") +
                                               client_.Const("LOCK", lock, "LockZ_4"));
    };
    const auto find = [&](const std::string& findInfo, const std::string& max) {
        return client_.Call("findFirstSords",
                           ci + findInfo + "<int_3>" + max + "</int_3>" + sordMin);
    };
    const auto next = [&](StandinClient& c, const std::string& id, const std::string& idx) {
        return c.Call("findNextSords", c.Ci() + "<String_2>" + id + "</String_2><int_3>" + idx +
                                           "</int_3><int_4>2</int_4>" +
                                           c.Const("SORD", "mbMin", "SordZ_5"));
    };
    const struct {
        const char* what;
        std::function<HttpAnswer()> send;
        std::string fault;
    } cases[] = {
        {"unknown entry", [&] { return checkout("999", "mbSord", "NO"); },
         "Eintrag nicht gefunden: objId '999'"},
        {"no number", [&] { return checkout("ARCPATH:x", "mbSord", "NO"); },
         "Eintrag nicht gefunden: objId 'ARCPATH:x'"},
        {"a lock", [&] { return checkout("110", "mbSord", "YES"); }, "erwartet LOCK.NO"},
        {"another selector", [&] { return checkout("110", "mbBasicData", "NO"); },
         "erwartet EDIT_INFO.mbSord"},
        {"undeclared prefix",
         [&] {
             return find("<FindInfo_2><f:findChildren><endLevel>1</endLevel></f:findChildren>"
                         "</FindInfo_2>",
                         "2");
         },
         "nicht deklariertes Namensraumpräfix 'f' im Element"},
        {"members out of order",
         [&] {
             // parentId before endLevel breaks the member order of FindChildren.
             return find("<FindInfo_2><findChildren><parentId>1</parentId><endLevel>1</endLevel>"
                         "</findChildren></FindInfo_2>",
                         "2");
         },
         "nicht in der Reihenfolge des Typs FindChildren"},
        {"missing part",
         [&] { return client_.Call("findFirstSords", ci + FindChildren("1") + sordMin); },
         "findFirstSords erwartet 4 Parameter"},
        {"no criterion", [&] { return find("<FindInfo_2/>", "2"); },
         "FindInfo ohne Suchkriterium (findChildren)"},
        {"unknown parent", [&] { return find(FindChildren("999"), "2"); },
         "Eintrag nicht gefunden: objId '999'"},
        {"level 0", [&] { return find(FindChildren("1", "0"), "2"); },
         "ungültige Tiefe (endLevel) 0"},
        {"no page", [&] { return find(FindChildren("1"), "0"); },
         "findFirstSords: ungültige Anzahl (max) '0'"},
        {"unknown search", [&] { return next(client_, "(nix)", "0"); },
         "findNextSords: unbekannte oder bereits geschlossene Suche (searchId) '(nix)'"},
        {"another session's search", [&] { return next(other, searchId, "0"); },
         "unbekannte oder bereits geschlossene Suche"},
        {"negative index", [&] { return next(client_, searchId, "-1"); },
         "findNextSords: ungültiger Index (idx) '-1'"},
    };
    ExpectRefused(cases);
    // Only the search opened at the start counts, because refused finds must not open one.
    EXPECT_EQ(standin_.Searches().opened, 1) << "no refused search was opened";
    // The search stays usable after all the refusals.
    EXPECT_EQ(next(client_, searchId, "2").status, 200) << "the search outlived the refusals";
}

TEST(Standin, ShowsTheFolderTreeAndRefusesOneThatIsNoTree) {
    {
        StandinProcess standin;
        const auto folders = standin.Folders();
        ASSERT_GE(folders.size(), 4u);
        EXPECT_EQ(folders[0].name, "Archiv");
        EXPECT_EQ(folders[0].parentId, 0);
        const std::string page = HttpGet(standin.BaseUrl() + "/").body;
        EXPECT_NE(page.find("Schmidt &amp; Söhne"), std::string::npos);
        EXPECT_NE(page.find("Offene Suchen: 0"), std::string::npos);
    }
    const struct {
        const char* what;
        const char* folders;
    } broken[] = {
        {"no top", "<folder id=\"100\" name=\"a\"/>"},
        {"unknown parent", "<folder id=\"1\" name=\"A\"/><folder id=\"100\" name=\"a\" "
                           "parent=\"999\"/>"},
        {"a loop", "<folder id=\"1\" name=\"A\"/><folder id=\"100\" name=\"a\" "
                   "parent=\"200\"/><folder id=\"200\" name=\"b\" parent=\"100\"/>"},
        {"an id twice", "<folder id=\"1\" name=\"A\"/><folder id=\"100\" name=\"a\"/>"
                        "<folder id=\"100\" name=\"b\"/>"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        const TempFolder dir("standin-tree");
        WriteFile(dir / "setup.xml", "<ixStandinSetup><folders>" + std::string(c.folders) +
                                         "</folders></ixStandinSetup>");
        EXPECT_THROW(StandinProcess({}, dir.Path()), std::runtime_error);
    }
}

TEST(Standin, RefusesAWrongPassword) {
    StandinProcess standin;
    StandinClient client(standin.IxUrl());
    // The ClientInfo is empty here because login is the call that yields the ticket.
    const auto answer =
        client.Call("login", "<ClientInfo_1/><String_2>Administrator</String_2>"
                             "<String_3>falsch</String_3><String_4>t</String_4><String_5/>");
    EXPECT_EQ(FaultString(answer.body),
              "Anmeldung fehlgeschlagen: Benutzername oder Kennwort ungültig");
}

TEST(Standin, TicketExpiresUnlessKeptAlive) {
    // The ticket lifetime is one second.
    StandinProcess standin({"--ticket-lifetime", "1"});
    StandinClient client(standin.IxUrl());
    client.Login();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // 0.6 s after login the ticket is still valid, and alive renews it.
    EXPECT_EQ(client.Call("alive", client.Ci()).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(client.Call("getServerInfo", client.Ci()).status,
              200); // 1.2 s after login, 0.6 s after alive
    // 1.1 s more exceeds the one-second lifetime whichever of the last two calls renewed the
    // ticket.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(FaultString(client.Call("getServerInfo", client.Ci()).body),
              "Ticket abgelaufen: bitte neu anmelden");
}

TEST(Standin, KeepsArchiveAndAutomationCallsAcrossRestart) {
    StandinProcess standin;
    StandinClient before(standin.IxUrl());
    before.Login();
    ASSERT_EQ(before.Import("Erster", "a.pdf", "A"), "2");
    // An automation call is recorded before the restart so that it can be checked afterwards.
    ASSERT_EQ(HttpGet(standin.AsUrl() + "/as?cmd=run&name=Ablage&param1=1").status, 200);

    standin.Restart();
    // rfind(text, 0) == 0 tests whether the fault starts with the text: tickets of the old process
    // are no longer known.
    EXPECT_EQ(
        FaultString(before.Call("getServerInfo", before.Ci()).body).rfind("Ungültiges Ticket", 0),
        0u);
    StandinClient after(standin.IxUrl());
    after.Login();
    // The id counter survives the restart, so the second import gets 3 after the first got 2.
    EXPECT_EQ(after.Import("Zweiter", "b.pdf", "B"), "3");
    const auto entries = standin.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Erster");
    EXPECT_EQ(ReadFile(standin.DataDir() / entries[0].storedPath), "A");
    ASSERT_EQ(standin.AsCalls().size(), 1u);
    EXPECT_EQ(standin.AsCalls()[0].name, "Ablage");
}

TEST(Standin, RecordsAutomationCallsDecoded) {
    StandinProcess standin;
    // Decoding gives "Mein Skript +&": %20 and + become spaces, %2B becomes + and %26 becomes &.
    // `query` is recorded raw.
    const std::string query = "cmd=run&name=Mein%20Skript+%2B%26&param1=42";
    EXPECT_EQ(HttpGet(standin.AsUrl() + "/as?" + query).body, "OK");
    // A call without a name and a command other than run both get 400 and are not recorded.
    EXPECT_EQ(HttpGet(standin.AsUrl() + "/as?cmd=run&param1=1").status, 400);
    EXPECT_EQ(HttpGet(standin.AsUrl() + "/as?cmd=stop&name=x").status, 400);
    const auto calls = standin.AsCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Mein Skript +&");
    EXPECT_EQ(calls[0].param1, "42");
    EXPECT_EQ(calls[0].query, query);
    EXPECT_NE(HttpGet(standin.BaseUrl() + "/").body.find("Mein Skript +&amp;"), std::string::npos);
}

TEST(Standin, InjectsFaultsByRule) {
    // A rule reads operation:call number:action. login:1:fault makes only the first login fail.
    StandinProcess standin({"--fault", "login:1:fault"});
    StandinClient client(standin.IxUrl());
    const std::string login =
        "<ClientInfo_1/><String_2>Administrator</String_2><String_3>elo</String_3>"
        "<String_4>t</String_4><String_5/>";
    EXPECT_EQ(FaultString(client.Call("login", login).body), "Fehlerinjektion: Aufruf 1 von login");
    client.Login(); // the second call passes

    // SetFaults replaces the rule set and starts the call counts afresh: getServerInfo fails only
    // on its second call, getConstants on every call (*), alive loses its first answer and logout
    // waits 300 ms.
    standin.SetFaults(
        {"getServerInfo:2:fault", "getConstants:*:http500", "alive:1:drop", "logout:1:delay:300"});
    EXPECT_EQ(client.Call("getServerInfo", client.Ci()).status, 200);
    EXPECT_EQ(client.Call("getServerInfo", client.Ci()).status, 500);
    EXPECT_EQ(client.Call("getServerInfo", client.Ci()).status, 200);
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer http500 = client.Call("getConstants", client.Ci());
        EXPECT_EQ(http500.status, 500);
        // An http500 rule answers a bare status with no SOAP envelope.
        EXPECT_EQ(http500.body.find("Envelope"), std::string::npos);
    }
    const HttpAnswer dropped = client.Call("alive", client.Ci());
    // A dropped answer shows up as a transport error, not as a status.
    EXPECT_FALSE(dropped.error.empty());
    EXPECT_EQ(client.Call("alive", client.Ci()).status, 200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Call("logout", client.Ci()).status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // A call number that is neither a number nor * makes SetFaults throw. An empty list clears all
    // rules.
    EXPECT_THROW(standin.SetFaults({"login:x:fault"}), std::runtime_error);
    standin.SetFaults({});
    standin.RefuseLogin(true);
    EXPECT_EQ(FaultString(client.Call("login", login).body).rfind("Anmeldung abgelehnt", 0), 0u);
    standin.RefuseLogin(false);
    client.Login();
}

TEST_F(StandinSession, RefusedUploadStoresNothing) {
    // Refusing uploads is switched on before the upload URL is requested.
    standin_.RefuseUploads(true);
    auto info = client_.CreateDoc("100", "5");
    pugi::xml_document d;
    auto document = d.append_copy(info.child("result").child("document"));
    auto v = document.child("docs").append_child("item");
    v.append_child("ext").text() = ".pdf";
    const auto begun = client_.Result("checkinDocBegin", client_.Ci() + Xml(document, "Document_2"));
    const HttpAnswer upload = HttpPost(
        begun.child("result").child("docs").child("item").child("url").text().as_string(), "PDF");
    EXPECT_EQ(upload.status, 503);
    // A refused upload leaves no partial file in the uploads directory and creates no entry.
    EXPECT_TRUE(std::filesystem::is_empty(standin_.DataDir() / "uploads"));
    EXPECT_TRUE(standin_.Entries().empty());
}

TEST(Standin, EncodedUseRequiresTypes) {
    StandinProcess standin({"--use", "encoded"});
    // The published WSDL declares encoded use.
    EXPECT_NE(HttpGet(standin.IxUrl() + "ix?WSDL").body.find("use=\"encoded\""), std::string::npos);
    StandinClient client(standin.IxUrl(), true);
    const std::string typed =
        "<ClientInfo_1 xsi:type=\"types:ClientInfo\"><language xsi:type=\"xsd:string\">de"
        "</language></ClientInfo_1><String_2 xsi:type=\"xsd:string\">Administrator</String_2>"
        "<String_3 xsi:type=\"xsd:string\">elo</String_3><String_4 xsi:type=\"xsd:string\">t"
        "</String_4><String_5 xsi:type=\"xsd:string\"/>";
    const HttpAnswer ok = client.Call("login", typed);
    EXPECT_EQ(ok.status, 200) << FaultString(ok.body);
    EXPECT_NE(ok.body.find("<result xsi:type=\"types:LoginResult\">"), std::string::npos);
    EXPECT_NE(ok.body.find("ticketLifetime xsi:type=\"xsd:int\">"), std::string::npos);

    std::string untyped = typed;
    // 28 is the length of " xsi:type=\"types:ClientInfo\"", so only the part's type attribute is
    // removed and its members stay typed.
    untyped.replace(untyped.find(" xsi:type=\"types:ClientInfo\""), 28, "");
    EXPECT_NE(FaultString(client.Call("login", untyped).body).find("'ClientInfo_1' ohne xsi:type"),
              std::string::npos);
}

// The namespace an element's name stands for in place.
std::string NamespaceOf(pugi::xml_node node) {
    const std::string name = node.name();
    const auto colon = name.find(':');
    const std::string declaration =
        colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (; node; node = node.parent())
        if (const auto a = node.attribute(declaration.c_str()))
            return a.value();
    return {};
}

pugi::xml_node ChildByLocalName(pugi::xml_node node, const std::string& local) {
    return node.find_child([&](pugi::xml_node n) {
        const std::string name = n.name();
        // Without a colon, find returns npos, npos + 1 wraps to 0, and the whole name is compared.
        return name.substr(name.find(':') + 1) == local;
    });
}

TEST(Standin, AnswersQualifyMembersAndItemsAsTheFormsSay) {
    const std::string types = "urn:ix-standin:types";
    const struct {
        std::vector<std::string> args;
        bool qualifiedSchema;
        std::string members, items;
    } cases[] = {
        {{"--answer-form", "schema"}, false, "", ""},
        {{"--answer-form", "qualified"}, false, types, types},
        {{"--element-form", "qualified", "--answer-form", "schema"}, true, types, ""},
        {{"--element-form", "qualified", "--answer-form", "unqualified"}, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        StandinProcess standin(c.args);
        StandinClient client(standin.IxUrl(), false, c.qualifiedSchema);
        client.Login();
        EXPECT_EQ(client.Import("Form", "form.pdf", "PDF"), "2");

        const HttpAnswer answer =
            client.Call("createSord", client.Ci() + "<String_2/><String_3/>" +
                                          client.Const("EDIT_INFO", "mbBasicData", "EditInfoZ_4"));
        ASSERT_EQ(answer.status, 200) << FaultString(answer.body);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(answer.body.c_str()));
        // The walk goes by position: Envelope, Body, then the operation's response element, whose
        // unprefixed result holds the data.
        const auto result = doc.document_element().first_child().first_child().child("result");
        const auto masks = ChildByLocalName(result, "maskNames");
        EXPECT_EQ(NamespaceOf(masks), c.members);
        const auto mask = masks.first_child();
        EXPECT_EQ(NamespaceOf(mask), c.items);
        const auto name = ChildByLocalName(mask, "name");
        EXPECT_EQ(NamespaceOf(name), c.members);
        EXPECT_STREQ(name.text().get(), "Rechnung");
    }
}

// Element names only, in document order, so comparisons also catch member order.
std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            names.emplace_back(child.name());
    return names;
}

// Reverses the children of every element below `node`: undoes the reversed
// answer order for a record without arrays.
void ReverseChildren(pugi::xml_node node) {
    // Children are collected first because moving them while iterating would break the iteration.
    // Each one is reordered inside before it is moved to the end.
    std::vector<pugi::xml_node> children;
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        ReverseChildren(*it);
        node.append_move(*it);
    }
}

// With --answer-order reversed the members of every record of an answer come
// in reverse and array items in their order, while requests must still
// follow the schema: a record sent back as it came is refused.
TEST(Standin, ReversedAnswerOrderReversesMembersNotItemsAndRequestsKeepTheSchemaOrder) {
    StandinProcess standin({"--answer-order", "reversed"});
    const StandinClient client(standin.IxUrl());
    const auto login = client.Result(
        "login", "<ClientInfo_1><changedMembers>0</changedMembers></ClientInfo_1><String_2>"
                 "Administrator</String_2><String_3>elo</String_3><String_4>t</String_4>"
                 "<String_5/>");
    const auto ci = login.child("result").child("clientInfo");
    // Members of the login result and of clientInfo arrive reversed.
    EXPECT_EQ(ChildNames(login.child("result")),
              (std::vector<std::string>{"user", "ticketLifetime", "clientInfo"}));
    EXPECT_EQ(ChildNames(ci), (std::vector<std::string>{"timeZone", "ticket", "options", "language",
                                                        "country", "callId", "changedMembers"}));
    // The reversed ClientInfo sent back as it came is refused: ticket arrives after members the
    // schema puts later.
    EXPECT_EQ(FaultString(client.Call("getServerInfo", Xml(ci, "ClientInfo_1")).body),
              "Ungültige Anfrage: Element 'ClientInfo_1/ticket' doppelt oder nicht in der "
              "Reihenfolge des Typs ClientInfo");

    pugi::xml_document ordered;
    ordered.append_copy(ci);
    // Applied to the document, this reverses its only child's members, which brings clientInfo
    // back into schema order.
    ReverseChildren(ordered);
    const std::string sessionCi = Xml(ordered.first_child(), "ClientInfo_1");
    auto constants = client.Result("getConstants", sessionCi);
    const auto selector = constants.child("result").child("EDIT_INFO").child("mbBasicData");
    // Records inside a constant come reversed too, so the selector is reordered before it is sent.
    EXPECT_EQ(ChildNames(selector), (std::vector<std::string>{"sordZ", "bset", "changedMembers"}));
    ReverseChildren(selector);
    const auto masks = client.Result("createSord", sessionCi + "<String_2/><String_3/>" +
                                                       Xml(selector, "EditInfoZ_4"));
    const auto names = masks.child("result").child("maskNames");
    ASSERT_TRUE(names.first_child());
    // Each mask item's members are reversed, while the items keep their order: Rechnung first,
    // AKTE last.
    EXPECT_EQ(ChildNames(names.first_child()),
              (std::vector<std::string>{"name", "id", "folderMask", "changedMembers"}));
    EXPECT_STREQ(names.first_child().child("name").text().get(), "Rechnung");
    EXPECT_STREQ(names.last_child().child("name").text().get(), "AKTE");
}

TEST(Standin, QualifiedSchemaIsPublishedAndRequired) {
    StandinProcess standin({"--element-form", "qualified"});
    const std::string wsdl = HttpGet(standin.IxUrl() + "ix?WSDL").body;
    EXPECT_NE(wsdl.find("elementFormDefault=\"qualified\""), std::string::npos);
    // The items of arrays are declared unqualified even though elementFormDefault is qualified.
    EXPECT_NE(wsdl.find("name=\"item\" form=\"unqualified\""), std::string::npos);

    const StandinClient plain(standin.IxUrl());
    // This client sends unqualified members, which the qualified schema refuses.
    EXPECT_EQ(FaultString(plain
                              .Call("login", "<ClientInfo_1><language>de</language></ClientInfo_1>"
                                             "<String_2>Administrator</String_2><String_3>elo"
                                             "</String_3><String_4>t</String_4><String_5/>")
                              .body),
              "Ungültige Anfrage: Element 'ClientInfo_1/language' muss im Namensraum "
              "'urn:ix-standin:types' stehen");
    // The reverse case: an array item sent qualified is refused.
    EXPECT_EQ(
        FaultString(plain
                        .Call("checkoutKeys", "<ClientInfo_1/><arrayOfString_2><types:item>"
                                              "1</types:item></arrayOfString_2><LockZ_3/>")
                        .body),
        "Ungültige Anfrage: Element 'arrayOfString_2/types:item' muss ohne Namensraum stehen");
}

TEST(Standin, AdminAnswersOnlyOnLoopback) {
    const std::string address = NonLoopbackAddress();
    // The test cannot run without an address other than loopback and is skipped instead.
    if (address.empty())
        GTEST_SKIP() << "no non-loopback address";
    StandinProcess standin({"--listen", address + ":0"});
    // Reached through a non-loopback address, the admin read and write endpoints answer 403, while
    // the root page still answers 200.
    EXPECT_EQ(HttpGet(standin.BaseUrl() + "/admin/archive?format=xml").status, 403);
    EXPECT_EQ(HttpPost(standin.BaseUrl() + "/admin/refuse-login?on=1", "").status, 403);
    EXPECT_EQ(HttpGet(standin.BaseUrl() + "/").status, 200);
}

} // namespace
} // namespace qv::test
