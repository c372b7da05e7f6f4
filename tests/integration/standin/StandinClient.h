#pragma once
// A small raw SOAP client for the stand-in tests: envelopes are built by hand
// so that the tests can send exactly what a faulty client would send.

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace qv::test {

struct HttpAnswer {
    long status = 0;
    std::string body;
    std::string error; // transport error text; empty when an answer came
};

HttpAnswer HttpGet(const std::string& url);
HttpAnswer HttpPost(const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers = {});

// Serialises a node under another element name ("" keeps the name).
std::string Xml(const pugi::xml_node& node, const std::string& name = "");
std::string FaultString(const std::string& body);

class StandinClient {
public:
    // `qualified`: members travel qualified and items not, as the schema of
    // `--element-form qualified` declares them; parts are given unqualified.
    explicit StandinClient(std::string ixUrl, bool encoded = false, bool qualified = false);

    // Posts one operation with the given part elements (raw XML).
    HttpAnswer Call(const std::string& op, const std::string& parts,
                    const std::string& soapAction = "") const;
    // Like Call, but expects success and returns the result element's document.
    pugi::xml_document Result(const std::string& op, const std::string& parts) const;
    std::string Envelope(const std::string& op, const std::string& parts) const;

    void Login(const std::string& user = "Administrator", const std::string& password = "elo");
    std::string Ci() const { return clientInfo_; } // <ClientInfo_1> of the session
    // A constant of the session as part element `partName`.
    std::string Const(const char* group, const char* member, const std::string& partName) const;
    std::string ConstValue(const char* group, const char* member) const;

    // createDoc under folder `parent` with mask `mask`; returns the EditInfo.
    pugi::xml_document CreateDoc(const std::string& parent, const std::string& mask) const;
    // Fills a prepared Sord the way the importing client does.
    void FillLikeClient(pugi::xml_node sord, const std::string& name,
                        const std::string& fileName) const;
    // checkinDocBegin for `ext` and the upload of `content`; returns the
    // Document with its uploadResult set.
    pugi::xml_document BeginAndUpload(const pugi::xml_node& document, const std::string& ext,
                                      const std::string& content) const;
    HttpAnswer CheckinDocEnd(const pugi::xml_node& sord, const pugi::xml_node& document) const;
    // The whole import of one document; returns the new objId.
    std::string Import(const std::string& name, const std::string& fileName,
                       const std::string& content, const std::string& mask = "5");

private:
    std::string endpoint_;
    bool encoded_;
    bool qualified_;
    std::string clientInfo_;
    pugi::xml_document constants_;
};

} // namespace qv::test
