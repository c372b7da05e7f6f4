/*
 * Shared helpers for the David store tests. TempStore copies the fixture store into a fresh folder
 * next to empty temp and export folders, and Factory opens a store backend on that copy,
 * optionally read-only. MakeMail builds a small RFC 822 message with optional attachments, and
 * FileNamesIn lists a folder's entries sorted by name. PrintTo lets gtest show DvVariant values in
 * failure messages. The time zone is set once, when this file's statics are initialised.
 */
#include "DavidTestStore.h"

#include "tests/support/platform/Environment.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qv::test {

namespace {

// Dates in the fixtures are read in German local time, whatever the machine's zone.
const bool kTimeZoneSet = [] {
    UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    return true;
}();

} // namespace

TempStore::TempStore() {
    (void)kTimeZoneSet;
    root_ = base_ / "david";
    temp_ = base_ / "temp";
    fs::create_directories(temp_);
    fs::copy(fs::path(QV_SOURCE_DIR) / "tests/fixtures/david-store", root_,
             fs::copy_options::recursive);
    fs::create_directories(base_ / "export");
}

fs::path TempStore::Archive(const std::string& relative) const {
    // An empty relative path gives the archive folder itself, because appending "" would add a
    // trailing separator.
    return relative.empty() ? root_ / "archive" : root_ / "archive" / relative;
}

DvBackendFactory TempStore::Factory(bool readOnly) const {
    return DvStoreBackendFactory({root_.string(), "demo", (base_ / "export").string(), readOnly});
}

std::vector<std::string> FileNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order, so the names are sorted to compare
    // reliably as lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeMail(const std::string& subject, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& attachments) {
    std::string mail = "From: Absender <absender@example.com>\r\n"
                       "To: empfaenger@example.com\r\n"
                       "Subject: " +
                       subject +
                       "\r\n"
                       "Date: Mon, 02 Mar 2026 12:00:00 +0100\r\n"
                       "MIME-Version: 1.0\r\n";
    // Without attachments, the text body is the whole message. Otherwise each part follows the
    // boundary line "--b", and "--b--" closes the message.
    if (attachments.empty())
        return mail + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    mail += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
            body + "\r\n";
    for (const auto& [name, content] : attachments)
        mail += "--b\r\nContent-Type: application/octet-stream\r\n"
                "Content-Disposition: attachment; filename=\"" +
                name + "\"\r\n\r\n" + content + "\r\n";
    return mail + "--b--\r\n";
}

} // namespace qv::test

namespace qv {

// Arrays print as their quoted members, text prints in quotes, and other kinds print with their
// kind name.
void PrintTo(const DvVariant& value, std::ostream* os) {
    if (value.IsArray()) {
        *os << "Array{";
        for (const auto& member : value.AsArray())
            *os << '"' << member << "\" ";
        *os << "}";
        return;
    }
    *os << (value.IsEmpty()     ? "Empty"
            : value.IsInteger() ? "Integer "
            : value.IsText()    ? "Text \""
                                : "Date ")
        << value.AsText() << (value.IsText() ? "\"" : "");
}

} // namespace qv
