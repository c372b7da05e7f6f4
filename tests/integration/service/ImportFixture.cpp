#include "tests/integration/service/ImportFixture.h"

#include "config/U_Secure.h"
#include "tests/support/ServiceProgram.h"

#include <algorithm>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <unistd.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string MailText(const MailSpec& mail) {
    std::ostringstream out;
    out << "From: " << mail.from << "\r\nTo: " << mail.to << "\r\nSubject: " << mail.subject
        << "\r\nDate: " << mail.date << "\r\nMIME-Version: 1.0\r\n";
    if (mail.attachments.empty()) {
        out << "Content-Type: text/plain; charset=utf-8\r\n\r\n" << mail.body << "\r\n";
        return out.str();
    }
    out << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n\r\n"
        << mail.body << "\r\n";
    for (const auto& [name, content] : mail.attachments)
        out << "--b\r\nContent-Type: application/octet-stream; name=\"" << name
            << "\"\r\nContent-Disposition: attachment; filename=\"" << name << "\"\r\n\r\n"
            << content << "\r\n";
    out << "--b--\r\n";
    return out.str();
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

void AppendProfile(pugi::xml_node profiles, const ProfileSpec& p) {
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
    for (const auto& [line, text] : p.index) {
        auto item = mask.append_child("index");
        item.append_attribute("name") = line.c_str();
        item.text().set(text.c_str());
    }
    auto objShort = elo.append_child("ObjShort");
    for (std::size_t i = 0; i < p.objShort.size(); ++i) {
        auto item = objShort.append_child("index");
        item.append_attribute("name") = static_cast<unsigned>(i);
        item.text().set(p.objShort[i].c_str());
    }
    AddText(elo, "ASScript", p.asScript);
    AddText(elo, "ASURL", p.asUrl);
}

} // namespace

ImportFixture::ImportFixture() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart the runs of one case that ctest starts at
    // once with other stand-in arguments.
    root_ =
        fs::path(testing::TempDir()) / ("qv_import_" + std::to_string(::getpid()) + "_" +
                                        std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(root_);
    for (const char* folder :
         {"state", "temp", "log", "store/Clients/Windows", "store/archive/Eingang",
          "store/archive/Erledigt", "store/archive/Fehler"})
        fs::create_directories(root_ / folder);
    WriteFile(root_ / "store/Clients/Windows/tobit!.ger",
              "[MarkFlags]\r\nFlag01=(Ohne)\r\nFlag02=Wichtig\r\nFlag03=Erledigt\r\n");
    setenv("QV_INBRIDGE_STATE_DIR", (root_ / "state").c_str(), 1);
}

ImportFixture::~ImportFixture() {
    standin_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void ImportFixture::StartStandin(std::vector<std::string> args) {
    standin_ = std::make_unique<StandinProcess>(std::move(args));
}

fs::path ImportFixture::StoreFolder(const std::string& folder) const {
    return root_ / "store/archive" / folder;
}

void ImportFixture::AddMail(const std::string& folder, const std::string& fileName,
                            const MailSpec& mail, const std::string& sidecar) {
    WriteFile(StoreFolder(folder) / fileName, MailText(mail));
    if (!sidecar.empty())
        WriteFile(StoreFolder(folder) / (fileName + ".dvinfo"), sidecar);
}

void ImportFixture::AddFax(const std::string& folder, const std::string& fileName,
                           const std::string& sidecar) {
    // A minimal little-endian TIFF header is enough: the import copies bytes.
    WriteFile(StoreFolder(folder) / fileName, std::string("II*\0\x08\0\0\0", 8) + "fax image");
    if (!sidecar.empty())
        WriteFile(StoreFolder(folder) / (fileName + ".dvinfo"), sidecar);
}

std::vector<std::string> ImportFixture::Elements(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(StoreFolder(folder))) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() != ".dvinfo" && name[0] != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ImportFixture::WriteConfig(const std::vector<ProfileSpec>& profiles,
                                const std::string& password, const std::string& timeoutSec) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto root = doc.append_child("qvInbridge");
    auto global = root.append_child("Global");
    auto ix = global.append_child("ELO").append_child("IX");
    AddText(ix, "User", "Administrator");
    AddText(ix, "Password", EncryptText(password, kBuiltInPasswordKey.e, kBuiltInPasswordKey.n));
    AddText(ix, "WSDL", standin_ ? standin_->IxUrl() : "http://127.0.0.1:9/ix-Archiv/");
    AddText(ix, "AcceptInvalidCertificates", acceptInvalidCertificates_ ? "yes" : "no");
    AddText(ix, "ConnectTimeoutSec", "5");
    AddText(ix, "TimeoutSec", timeoutSec);
    AddText(global.append_child("Service"), "IntervalMin", "5");
    AddText(global, "TempFileFolder", (root_ / "temp").string());
    auto log = global.append_child("Log");
    AddText(log, "Folder", (root_ / "log").string());
    AddText(log, "Level", "2");
    AddText(global.append_child("David"), "Root", (root_ / "store").string());
    auto list = root.append_child("profiles");
    for (const ProfileSpec& p : profiles)
        AppendProfile(list, p);
    doc.save_file((root_ / "Config.xml").c_str(), "  ");
}

int ImportFixture::RunOnce() {
    ServiceProgram program({"--once", "--config-dir", root_.string()}, root_ / "out.txt");
    return program.wait();
}

std::vector<std::string> ImportFixture::LogMessages() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / "log"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (std::exchange(header, false))
                continue;
            const auto pos = line.find(" : ");
            messages.push_back(pos == std::string::npos ? line : line.substr(pos + 3));
        }
    }
    return messages;
}

std::vector<std::string> ImportFixture::LogLinesWith(const std::string& part) const {
    std::vector<std::string> lines;
    for (const auto& message : LogMessages())
        if (message.find(part) != std::string::npos)
            lines.push_back(message);
    return lines;
}

} // namespace qv::test
