#include "StandinClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace qv::test {
namespace {

// libcurl write callback: appends each received chunk to the std::string passed as WRITEDATA and
// reports every byte as consumed, so the transfer never aborts.
size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A null `body` makes a GET and a non-null one a POST. `status` stays 0 when no response arrived,
// and `error` is set only when curl reports a transport failure.
HttpAnswer Exchange(const std::string& url, const std::string* body,
                    const std::vector<std::string>& headers) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl_slist_append returns the new list head, so ownership passes through release and back
    // into `list`. With no headers the list stays null and curl adds none.
    for (const auto& h : headers)
        list.reset(curl_slist_append(list.release(), h.c_str()));
    HttpAnswer answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Timeouts would otherwise use signals, which do not mix with the test's threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
    if (body) {
        // POSTFIELDS does not copy the buffer, so `body` must stay alive until curl_easy_perform
        // returns, which the caller's reference guarantees. The explicit size lets the body hold
        // NUL bytes.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        answer.error = curl_easy_strerror(rc);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

// Finds the first descendant whose name matches `local` once any prefix is dropped, so
// "soapenv:Fault" and "Fault" both match "Fault". The result is a null node when nothing matches.
pugi::xml_node FindLocal(pugi::xml_node node, const std::string& local) {
    return node.find_node([&](pugi::xml_node n) {
        const std::string name = n.name();
        const auto colon = name.find(':');
        return (colon == std::string::npos ? name : name.substr(colon + 1)) == local;
    });
}

// Answers may qualify members and items (--answer-form qualified); the
// tests read and send them back under their local names, as the published
// schema has them.
void StripPrefixes(pugi::xml_node node) {
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = child.name();
        // Without a colon, find returns npos, npos + 1 wraps to 0, and the name stays whole.
        child.set_name(name.substr(name.find(':') + 1).c_str());
        StripPrefixes(child);
    }
}

// Members below `node` under the prefix "types" of the envelope; array
// items keep their unqualified name.
void QualifyMembers(pugi::xml_node node) {
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Only descendants are renamed, because Call passes each part element in and the part
        // names themselves stay unqualified.
        if (std::string(child.name()) != "item")
            child.set_name(("types:" + std::string(child.name())).c_str());
        QualifyMembers(child);
    }
}

} // namespace

HttpAnswer HttpGet(const std::string& url) {
    return Exchange(url, nullptr, {});
}

HttpAnswer HttpPost(const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers) {
    return Exchange(url, &body, headers);
}

// Copies the node into a fresh document so that renaming never touches the caller's tree. The
// output is raw, with no declaration, so it can be spliced into an envelope as a part.
std::string Xml(const pugi::xml_node& node, const std::string& name) {
    pugi::xml_document doc;
    auto copy = doc.append_copy(node);
    if (!name.empty())
        copy.set_name(name.c_str());
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Gives "" for a body that does not parse or has no Fault, because pugixml operations on a null
// node yield empty text.
std::string FaultString(const std::string& body) {
    pugi::xml_document doc;
    doc.load_string(body.c_str());
    return FindLocal(doc, "Fault").child("faultstring").text().as_string();
}

// "ix" is appended with no separator, so `ixUrl` must already end where the endpoint path begins.
StandinClient::StandinClient(std::string ixUrl, bool encoded, bool qualified)
    : endpoint_(std::move(ixUrl) + "ix"), encoded_(encoded), qualified_(qualified) {}

std::string StandinClient::Envelope(const std::string& op, const std::string& parts) const {
    // The encodingStyle attribute goes on the operation element only for encoded use. The envelope
    // always declares the `types` prefix that QualifyMembers writes.
    const std::string style =
        encoded_ ? " soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"" : "";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:types=\"urn:ix-standin:types\"><soapenv:Body><ops:" +
           op + " xmlns:ops=\"urn:ix-standin:ops\"" + style + ">" + parts + "</ops:" + op +
           "></soapenv:Body></soapenv:Envelope>";
}

HttpAnswer StandinClient::Call(const std::string& op, const std::string& parts,
                               const std::string& soapAction) const {
    // By default the SOAPAction is the quoted "urn:ix-standin:ops#" plus the operation, for
    // example "\"urn:ix-standin:ops#login\"".
    const std::string action =
        soapAction.empty() ? "\"urn:ix-standin:ops#" + op + "\"" : soapAction;
    std::string sent = parts;
    if (qualified_) {
        pugi::xml_document doc;
        // The parts are siblings without a common root, so a temporary <parts> wrapper makes them
        // parse as one document. For example, <ClientInfo_1><ticket>x</ticket></ClientInfo_1> is
        // re-serialised as <ClientInfo_1><types:ticket>x</types:ticket></ClientInfo_1>.
        doc.load_string(("<parts>" + parts + "</parts>").c_str());
        sent.clear();
        for (auto part : doc.first_child().children()) {
            QualifyMembers(part);
            sent += Xml(part);
        }
    }
    return HttpPost(endpoint_, Envelope(op, sent),
                    {"Content-Type: text/xml; charset=utf-8", "SOAPAction: " + action});
}

pugi::xml_document StandinClient::Result(const std::string& op, const std::string& parts) const {
    const HttpAnswer answer = Call(op, parts);
    // This is EXPECT, not ASSERT. On failure the test goes on and the returned document is empty,
    // because the missing result copies as a null node.
    EXPECT_EQ(answer.status, 200) << op << ": " << FaultString(answer.body) << answer.error;
    pugi::xml_document response;
    response.load_string(answer.body.c_str());
    pugi::xml_document result;
    // The answer is found by local name and its prefixes are stripped, so callers can use
    // child("…") whatever answer form the server uses.
    StripPrefixes(result.append_copy(FindLocal(response, op + "Response").child("result")));
    return result;
}

void StandinClient::Login(const std::string& user, const std::string& password) {
    const auto result =
        Result("login", "<ClientInfo_1><changedMembers>0</changedMembers><country>DE</country>"
                        "<language>de</language></ClientInfo_1><String_2>" +
                            user + "</String_2><String_3>" + password +
                            "</String_3><String_4>test</String_4><String_5/>");
    // The session's clientInfo is stored already renamed as the first part, so Ci() can start any
    // later request.
    clientInfo_ = Xml(result.child("result").child("clientInfo"), "ClientInfo_1");
    // The constants are cleared first so that a second Login does not leave two <result> children.
    // getConstants already needs the fresh Ci().
    constants_.reset();
    constants_.append_copy(Result("getConstants", Ci()).child("result"));
}

// Yields "" when the group or member is missing, without failing the test, unlike Const.
std::string StandinClient::ConstValue(const char* group, const char* member) const {
    return constants_.child("result").child(group).child(member).text().as_string();
}

std::string StandinClient::Const(const char* group, const char* member,
                                 const std::string& partName) const {
    const auto node = constants_.child("result").child(group).child(member);
    EXPECT_TRUE(node) << group << "." << member;
    return Xml(node, partName);
}

pugi::xml_document StandinClient::CreateDoc(const std::string& parent,
                                            const std::string& mask) const {
    // The parts are, in order: ClientInfo, parent folder id, mask, an empty String_4, and the
    // mbSordDoc edit selector.
    return Result("createDoc", Ci() + "<String_2>" + parent + "</String_2><String_3>" + mask +
                                   "</String_3><String_4/>" +
                                   Const("EDIT_INFO", "mbSordDoc", "EditInfoZ_5"));
}

void StandinClient::FillLikeClient(pugi::xml_node sord, const std::string& name,
                                   const std::string& fileName) const {
    sord.child("name").text() = name.c_str();
    sord.child("XDateIso").text() = "20131231000000";
    auto keys = sord.child("objKeys");
    // Pads objKeys with empty items up to 50. The file-name line is then appended as the 51st. A
    // sord that already has 50 or more keys gets no padding.
    for (int i = static_cast<int>(std::distance(keys.begin(), keys.end())); i < 50; ++i)
        keys.append_child("item");
    auto file = keys.append_child("item");
    file.append_child("changedMembers").text() = "0";
    file.append_child("data").append_child("item").text() = fileName.c_str();
    file.append_child("id").text() = ConstValue("DOC_MASK_LINE", "ID_FILENAME").c_str();
    file.append_child("name").text() = ConstValue("DOC_MASK_LINE", "NAME_FILENAME").c_str();
    sord.child("details").child("archivingMode").text() =
        ConstValue("ARCHIVING_MODE", "READWRITE").c_str();
    auto repl = sord.child("replSet");
    if (!repl.child("dw").first_child())
        sord.remove_child(repl);
}

pugi::xml_document StandinClient::BeginAndUpload(const pugi::xml_node& document,
                                                 const std::string& ext,
                                                 const std::string& content) const {
    pugi::xml_document doc;
    // Works on a copy, so the caller's Document node stays unchanged. The new version item carries
    // only the extension the server needs to hand out an upload URL.
    auto d = doc.append_copy(document);
    auto docs = d.child("docs");
    auto version = docs.append_child("item");
    version.append_child("changedMembers").text() = "0";
    version.append_child("ext").text() = ext.c_str();
    auto begun = Result("checkinDocBegin", Ci() + Xml(d, "Document_2"));
    auto v = begun.child("result").child("docs").child("item");
    const HttpAnswer upload =
        HttpPost(v.child("url").text().as_string(), content, {"Referer: REFERER"});
    EXPECT_EQ(upload.status, 200) << upload.body << upload.error;
    v.child("uploadResult").text() = upload.body.c_str();
    return begun;
}

HttpAnswer StandinClient::CheckinDocEnd(const pugi::xml_node& sord,
                                        const pugi::xml_node& document) const {
    return Call("checkinDocEnd", Ci() + Xml(sord, "Sord_2") + Const("SORD", "mbAll", "SordZ_3") +
                                     Xml(document, "Document_4") + Const("LOCK", "NO", "LockZ_5"));
}

std::string StandinClient::Import(const std::string& name, const std::string& fileName,
                                  const std::string& content, const std::string& mask) {
    // Every import goes into folder "100".
    auto info = CreateDoc("100", mask);
    auto sord = info.child("result").child("sord");
    FillLikeClient(sord, name, fileName);
    // The extension keeps its dot: "01_Rechnung.eml" gives ".eml". A name without a dot makes
    // rfind return npos, and substr then throws std::out_of_range.
    const auto ext = fileName.substr(fileName.rfind('.'));
    auto document = BeginAndUpload(info.child("result").child("document"), ext, content);
    const HttpAnswer end = CheckinDocEnd(sord, document.child("result"));
    EXPECT_EQ(end.status, 200) << FaultString(end.body);
    pugi::xml_document response;
    response.load_string(end.body.c_str());
    // Returns "" when the answer carries no objId, for example after a fault.
    return FindLocal(response, "objId").text().as_string();
}

} // namespace qv::test
