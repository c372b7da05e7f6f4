#pragma once
// What end-to-end tests and the fault soak write for the service: e-mails of
// the David directory store and a Config.xml with the profiles they describe.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

struct ProfileSetup {
    std::string name = "eMails";
    std::string process = "0";
    std::string active = "yes";
    std::string deleteFlag = "no";
    std::string source = "Eingang";
    std::string processed = "Erledigt";
    std::string error = "Fehler";
    std::string filter;
    std::string marker = "0";
    std::string destination = "100";
    std::string mask = "5";
    std::string commentAsStickyNote = "no";
    std::string bodyTextAsAdditionaltext = "no";
    // (line position, item text) in document order.
    std::vector<std::pair<std::string, std::string>> index;
    std::vector<std::string> objShort;
    std::string asScript;
    std::string asUrl;
};

struct MailSetup {
    std::string subject = "Betreff";
    std::string from = "Otto Normal <otto@example.org>";
    std::string to = "info@example.com";
    // Empty: no Date header.
    std::string date = "Wed, 11 Mar 2026 14:02:07 +0100";
    std::string body = "Guten Tag";
    // (file name, content) of each attachment.
    std::vector<std::pair<std::string, std::string>> attachments;
};

// The global settings of a written Config.xml.
struct GlobalSetup {
    std::string ixUrl;
    std::string password = "elo";
    std::string timeoutSec = "20";
    // Global/ELO/IX/Connections; left out when empty.
    std::string connections;
    bool acceptInvalidCertificates = false;
    std::filesystem::path tempFolder;
    std::filesystem::path logFolder;
    std::filesystem::path davidRoot;
    // Global/David/MailExportClassId and MailExportInterfaceId; left out when empty.
    std::string mailExportClassId;
    std::string mailExportInterfaceId;
};

// The e-mail as the store keeps it (CR LF lines, attachments as MIME parts).
std::string MailText(const MailSetup& mail);

// Writes `file` (Config.xml) with these settings and profiles.
void WriteServiceConfig(const std::filesystem::path& file, const GlobalSetup& global,
                        const std::vector<ProfileSetup>& profiles);

} // namespace qv::test
