#pragma once
// The archive the David test double serves, as the tests build it and read it
// back, and the call record the doubles write.
//
// The archive is one JSON file (named by QV_DAVID_DOUBLE):
//
//   {
//     "davidRoot": "C:\\David",
//     "special": { "0": "\\\\ARCHIVE", "100": "\\\\ARCHIVE\\USER\\Eingang" },
//     "folders": [ FOLDER, ... ]
//   }
//
//   FOLDER  = { "fullPath": "\\\\ARCHIVE\\USER\\Eingang", "displayName": "Eingang",
//               "folders": [ FOLDER, ... ], "elements": [ ELEMENT, ... ] }
//   ELEMENT = { "id": "E1" | 17, "type": 2, "subject": "...",
//               "fields": { "To": VALUE, ... },
//               "attachments": [ { "fileName": "a.pdf", "content": "text" }
//                              | { "fileName": "b.pdf", "contentFile": "C:\\x\\b.pdf" } ],
//               "eml": "the text the e-mail export writes" }
//   VALUE   = { "text": "..." } | { "integer": 5 } | { "date": 46005.5 }
//           | { "texts": ["...", ...] } | { "null": null }
//
// "special" maps the numbers GetSpecialArchive knows to a folder's full path;
// "date" is an OLE automation date (days since 30 December 1899, local time).
// The double writes every change (Delete, Transfer) back to the same file.
//
// The call record (QV_DAVID_DOUBLE_CALLS, QV_ELO_DOUBLE_CALLS) holds one line
// per call:
//
//   LINE    = SUBJECT "." MEMBER [" get" | " put"] "(" [ARG {"," ARG}] ")" [OUTCOME]
//   SUBJECT = "Application" | "Account" | "Archive" | "Collection" | "Element"
//           | "Fields" | "Field" | "Attachment" | "Export" | an ELO ProgID
//   ARG     = "missing"                       an argument left out
//           | TYPE ["&"] "=" VALUE            "&": passed by reference
//           | "VARIANT&->" ARG                a variant passed by reference
//           | "DISPATCH " KIND [" " QUOTED]   an object, e.g. Archive "Fertig"
//           | "DISPATCH null" | "DISPATCH foreign"
//           | "VT0x" HEX4                     any other VARTYPE
//   TYPE    = "I4" | "I2" | "BSTR" | "DATE" | "BOOL" | "ERROR"
//   VALUE   = a decimal number | QUOTED | "0x" HEX8 (ERROR) | "null" (a null reference)
//   QUOTED  = '"' text with \" \\ \n \r \t \0 escaped '"'
//   OUTCOME = " -> refused 0x" HEX8           the call broke the contract
//           | " -> error " QUOTED             the double raised this error
//
// A member read is " get", a property write " put"; methods have neither.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::test {

// A field's value by kind; monostate is JSON null (VT_NULL).
struct OleDate {
    double days = 0;
    bool operator==(const OleDate&) const = default;
};
// The OLE automation date of a local date and time (from 1 March 1900 on).
OleDate OleDateOf(int year, int month, int day, int hour, int minute, int second);
using DavidFieldValue =
    std::variant<std::monostate, std::string, std::int32_t, OleDate, std::vector<std::string>>;
// An element's _ID: text or integer.
using DavidId = std::variant<std::string, std::int32_t>;

struct DavidAttachment {
    std::string fileName;
    std::string content;     // the attachment's bytes, or
    std::string contentFile; // a file to copy them from
    bool operator==(const DavidAttachment&) const = default;
};

struct DavidElement {
    DavidId id;
    std::int32_t type = 2;
    std::string subject;
    std::map<std::string, DavidFieldValue> fields;
    std::vector<DavidAttachment> attachments;
    std::string eml;
    bool operator==(const DavidElement&) const = default;
};

struct DavidFolder {
    std::string fullPath;
    std::string displayName;
    std::vector<DavidFolder> folders;
    std::vector<DavidElement> elements;
    bool operator==(const DavidFolder&) const = default;
};

struct DavidArchive {
    std::string davidRoot;
    std::map<std::int32_t, std::string> special; // number -> full path
    std::vector<DavidFolder> folders;

    // The folder with this full path (letter case ignored), anywhere in the tree.
    DavidFolder* FindFolder(const std::string& fullPath);
    const DavidFolder* FindFolder(const std::string& fullPath) const;
    bool operator==(const DavidArchive&) const = default;
};

// The id as the call record writes it: "E1" quoted, 17 bare.
std::string TextOfId(const DavidId& id);

std::string ArchiveToJson(const DavidArchive& archive);
// Throws std::runtime_error with a German message for malformed text.
DavidArchive ArchiveFromJson(const std::string& json);
// Write and read the file; both throw std::runtime_error on failure.
void WriteArchiveFile(const std::string& fileName, const DavidArchive& archive);
DavidArchive ReadArchiveFile(const std::string& fileName);

// One line of the call record, taken apart.
struct RecordedCall {
    enum class Access { Method, Get, Put };
    std::string subject;
    std::string member;
    Access access = Access::Method;
    std::vector<std::string> args; // each as written, e.g. I4&=100
    std::optional<std::uint32_t> refused;
    std::optional<std::string> error;
};

// Quotes text the way the record writes it.
std::string QuoteForRecord(const std::string& text);
// nullopt for a line that does not follow the grammar above.
std::optional<RecordedCall> ParseRecordedCall(const std::string& line);
// Every line of the record file (an absent file has none); throws
// std::runtime_error for a line that does not parse.
std::vector<RecordedCall> ReadCallRecord(const std::string& fileName);
// The call without its outcome, e.g. Account.GetSpecialArchive(I4&=100).
std::string CallText(const RecordedCall& call);

} // namespace qv::test
