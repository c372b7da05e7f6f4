/*
 * Produces the service's test input. MailText renders a MailSetup as mail text with CR LF line
 * ends. WriteServiceConfig builds Config.xml with pugixml: first the Global settings, then one
 * profile element per ProfileSetup via AppendProfile. Some values are fixed rather than taken from
 * the setup: user Administrator, connect timeout 5, interval 5 and log level 2.
 */
#include "tests/support/ServiceSetup.h"

#include "config/U_Secure.h"

#include <pugixml.hpp>
#include <sstream>

namespace qv::test {
namespace {

// The element is appended even when the text is empty.
void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

// All profile values are strings written unchecked, so a test can put any value into an attribute
// or element.
void AppendProfile(pugi::xml_node profiles, const ProfileSetup& p) {
    auto profile = profiles.append_child("profile");
    profile.append_attribute("name") = p.name.c_str();
    profile.append_attribute("process") = p.process.c_str();
    profile.append_attribute("active") = p.active.c_str();
    auto tobit = profile.append_child("Tobit");
    tobit.append_attribute("Delete") = p.deleteFlag.c_str();
    AddText(tobit, "Source", p.source);
    AddText(tobit, "Processed", p.processed);
    AddText(tobit, "Error", p.error);
    AddText(tobit, "Filter", p.filter);
    AddText(tobit, "Marker", p.marker);
    auto elo = profile.append_child("ELO");
    AddText(elo, "DestinationObjId", p.destination);
    auto mask = elo.append_child("Mask");
    mask.append_attribute("value") = p.mask.c_str();
    mask.append_attribute("commentAsStickyNote") = p.commentAsStickyNote.c_str();
    mask.append_attribute("BodyTextAsAdditionaltext") = p.bodyTextAsAdditionaltext.c_str();
    // Index items keep the vector's order, and each is named by the first member of its pair.
    for (const auto& [line, text] : p.index) {
        auto item = mask.append_child("index");
        item.append_attribute("name") = line.c_str();
        item.text().set(text.c_str());
    }
    auto objShort = elo.append_child("ObjShort");
    // ObjShort items are named by their position, 0, 1, 2 and so on.
    for (std::size_t i = 0; i < p.objShort.size(); ++i) {
        auto item = objShort.append_child("index");
        item.append_attribute("name") = static_cast<unsigned>(i);
        item.text().set(p.objShort[i].c_str());
    }
    AddText(elo, "ASScript", p.asScript);
    AddText(elo, "ASURL", p.asUrl);
}

} // namespace

std::string MailText(const MailSetup& mail) {
    std::ostringstream out;
    out << "From: " << mail.from << "\r\nTo: " << mail.to << "\r\nSubject: " << mail.subject;
    // An empty date drops the Date header entirely.
    if (!mail.date.empty())
        out << "\r\nDate: " << mail.date;
    out << "\r\nMIME-Version: 1.0\r\n";
    // Without attachments the body is the single text/plain part.
    if (mail.attachments.empty()) {
        out << "Content-Type: text/plain; charset=utf-8\r\n\r\n" << mail.body << "\r\n";
        return out.str();
    }
    // The boundary is always "b": each part opens with "--b" and the message closes with "--b--".
    out << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n\r\n"
        << mail.body << "\r\n";
    // Attachment content is written raw, with no transfer encoding.
    for (const auto& [name, content] : mail.attachments)
        out << "--b\r\nContent-Type: application/octet-stream; name=\"" << name
            << "\"\r\nContent-Disposition: attachment; filename=\"" << name << "\"\r\n\r\n"
            << content << "\r\n";
    out << "--b--\r\n";
    return out.str();
}

void WriteServiceConfig(const std::filesystem::path& file, const GlobalSetup& global,
                        const std::vector<ProfileSetup>& profiles) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto root = doc.append_child("qvInbridge");
    auto globalNode = root.append_child("Global");
    auto ix = globalNode.append_child("ELO").append_child("IX");
    AddText(ix, "User", "Administrator");
    // The password is stored encrypted with the built-in key pair, not as plain text.
    AddText(ix, "Password",
            EncryptText(global.password, kBuiltInPasswordKey.e, kBuiltInPasswordKey.n));
    AddText(ix, "WSDL", global.ixUrl);
    AddText(ix, "AcceptInvalidCertificates", global.acceptInvalidCertificates ? "yes" : "no");
    AddText(ix, "ConnectTimeoutSec", "5");
    AddText(ix, "TimeoutSec", global.timeoutSec);
    // Optional elements are left out when empty, so tests can cover configs without them.
    if (!global.connections.empty())
        AddText(ix, "Connections", global.connections);
    AddText(globalNode.append_child("Service"), "IntervalMin", "5");
    AddText(globalNode, "TempFileFolder", global.tempFolder.string());
    auto log = globalNode.append_child("Log");
    AddText(log, "Folder", global.logFolder.string());
    AddText(log, "Level", "2");
    auto david = globalNode.append_child("David");
    AddText(david, "Root", global.davidRoot.string());
    if (!global.mailExportClassId.empty())
        AddText(david, "MailExportClassId", global.mailExportClassId);
    if (!global.mailExportInterfaceId.empty())
        AddText(david, "MailExportInterfaceId", global.mailExportInterfaceId);
    auto list = root.append_child("profiles");
    for (const ProfileSetup& p : profiles)
        AppendProfile(list, p);
    // Child elements are indented by two spaces.
    doc.save_file(file.c_str(), "  ");
}

} // namespace qv::test
