/*
 * Converts the David double's archive tree to and from JSON, and parses the call record lines the
 * doubles write. The ToJson helpers walk the tree from the archive's folders down to each field
 * value, and the FromJson helpers rebuild it, filling in defaults for absent optional keys. File
 * reads and writes go through platform helpers that return an error code, and a non-zero code
 * becomes a std::runtime_error with a German message. ParseRecordedCall first strips the outcome
 * with TakeOutcome, then reads the access suffix, then subject and member, then the arguments.
 * QuoteForRecord and UnquoteRecorded use the same six escapes, so each reverses the other.
 */
#include "tests/support/DavidDoubleArchive.h"

#include "common/platform/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace qv::test {
namespace {

using Json = nlohmann::json;

// The four-iterator std::equal returns false when the lengths differ, so "ab" never matches "abc".
// The unsigned char cast keeps tolower defined for bytes above 127.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Searches depth first and checks a folder before its subfolders, so with duplicate paths the
// first one in that order is returned.
template <typename Folder>
Folder* FindIn(std::vector<Folder>& folders, const std::string& fullPath) {
    for (Folder& folder : folders) {
        if (SameTextIgnoringCase(folder.fullPath, fullPath))
            return &folder;
        if (Folder* found = FindIn(folder.folders, fullPath))
            return found;
    }
    return nullptr;
}

// Each value becomes an object with one key naming its kind, e.g. the integer 5 becomes
// {"integer":5} and monostate becomes {"null":null}.
Json ValueToJson(const DavidFieldValue& value) {
    struct Visitor {
        Json operator()(std::monostate) const { return {{"null", nullptr}}; }
        Json operator()(const std::string& text) const { return {{"text", text}}; }
        Json operator()(std::int32_t number) const { return {{"integer", number}}; }
        Json operator()(OleDate date) const { return {{"date", date.days}}; }
        Json operator()(const std::vector<std::string>& texts) const { return {{"texts", texts}}; }
    };
    return std::visit(Visitor{}, value);
}

// The single key chooses the variant alternative. A value of the wrong JSON type throws from get,
// and ArchiveFromJson wraps that exception.
DavidFieldValue ValueFromJson(const Json& json) {
    if (!json.is_object() || json.size() != 1)
        throw std::runtime_error("Ein Feldwert braucht genau eine Art.");
    const std::string kind = json.begin().key();
    const Json& value = json.begin().value();
    if (kind == "null")
        return std::monostate{};
    if (kind == "text")
        return value.get<std::string>();
    if (kind == "integer")
        return value.get<std::int32_t>();
    if (kind == "date")
        return OleDate{value.get<double>()};
    if (kind == "texts")
        return value.get<std::vector<std::string>>();
    throw std::runtime_error("Unbekannte Art von Feldwert \"" + kind + "\".");
}

// Text ids stay JSON strings and integer ids stay numbers, so IdFromJson restores the same
// alternative.
Json IdToJson(const DavidId& id) {
    return std::holds_alternative<std::string>(id) ? Json(std::get<std::string>(id))
                                                   : Json(std::get<std::int32_t>(id));
}

DavidId IdFromJson(const Json& json) {
    if (json.is_string())
        return json.get<std::string>();
    return json.get<std::int32_t>();
}

Json ElementToJson(const DavidElement& element) {
    Json fields = Json::object();
    for (const auto& [name, value] : element.fields)
        fields[name] = ValueToJson(value);
    Json attachments = Json::array();
    for (const DavidAttachment& attachment : element.attachments) {
        // Only one of the two content keys is written, and a non-empty contentFile wins. Content
        // set alongside it is therefore lost on a round trip.
        Json entry = {{"fileName", attachment.fileName}};
        if (attachment.contentFile.empty())
            entry["content"] = attachment.content;
        else
            entry["contentFile"] = attachment.contentFile;
        attachments.push_back(entry);
    }
    return {{"id", IdToJson(element.id)}, {"type", element.type},
            {"subject", element.subject}, {"fields", fields},
            {"attachments", attachments}, {"eml", element.eml}};
}

// Only "id" is required, and at throws when it is absent; type defaults to 2 and the strings
// default to empty.
DavidElement ElementFromJson(const Json& json) {
    DavidElement element;
    element.id = IdFromJson(json.at("id"));
    element.type = json.value("type", 2);
    element.subject = json.value("subject", "");
    element.eml = json.value("eml", "");
    const Json fields = json.value("fields", Json::object());
    for (const auto& [name, value] : fields.items())
        element.fields[name] = ValueFromJson(value);
    // Each attachment needs "fileName", while content and contentFile default to empty.
    for (const Json& entry : json.value("attachments", Json::array()))
        element.attachments.push_back({entry.at("fileName").get<std::string>(),
                                       entry.value("content", ""), entry.value("contentFile", "")});
    return element;
}

Json FolderToJson(const DavidFolder& folder) {
    Json folders = Json::array();
    for (const DavidFolder& child : folder.folders)
        folders.push_back(FolderToJson(child));
    Json elements = Json::array();
    for (const DavidElement& element : folder.elements)
        elements.push_back(ElementToJson(element));
    return {{"fullPath", folder.fullPath},
            {"displayName", folder.displayName},
            {"folders", folders},
            {"elements", elements}};
}

// "fullPath" is required at every level of the recursion; displayName and both lists may be
// absent.
DavidFolder FolderFromJson(const Json& json) {
    DavidFolder folder;
    folder.fullPath = json.at("fullPath").get<std::string>();
    folder.displayName = json.value("displayName", "");
    for (const Json& child : json.value("folders", Json::array()))
        folder.folders.push_back(FolderFromJson(child));
    for (const Json& element : json.value("elements", Json::array()))
        folder.elements.push_back(ElementFromJson(element));
    return folder;
}

// Splits the argument list at the commas outside quotes.
std::optional<std::vector<std::string>> SplitArguments(const std::string& text) {
    std::vector<std::string> args;
    // An empty list gives zero arguments rather than one empty argument, so "X.Y()" has no args.
    if (text.empty())
        return args;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash and the character after it are copied together, so an escaped
        // quote does not close the quote. E.g. BSTR="a\",b" stays a single argument.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            args.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // A quote that is never closed makes the whole list unreadable.
    if (quoted)
        return std::nullopt;
    args.push_back(current);
    return args;
}

std::optional<std::string> UnquoteRecorded(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    std::string plain;
    // The loop stops before the closing quote, and each escape consumes two characters. An escape
    // outside the table makes the text unreadable.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        static const std::map<char, char> kEscapes = {{'"', '"'},  {'\\', '\\'}, {'n', '\n'},
                                                      {'r', '\r'}, {'t', '\t'},  {'0', '\0'}};
        const auto escape = kEscapes.find(text[++i]);
        if (escape == kEscapes.end())
            return std::nullopt;
        plain += escape->second;
    }
    return plain;
}

// Takes the outcome off the end of `line`; false when it is malformed.
bool TakeOutcome(std::string& line, RecordedCall& call) {
    static const std::string kRefused = " -> refused 0x";
    static const std::string kError = " -> error ";
    // rfind takes the last marker. The refused form only applies when the line does not already
    // end in ')', so a final quoted argument containing the marker is not cut.
    if (const auto at = line.rfind(kRefused); at != std::string::npos && line.back() != ')') {
        const std::string code = line.substr(at + kRefused.size());
        // The code must be exactly eight hex digits, e.g. "80070057" gives 0x80070057.
        if (code.size() != 8 ||
            code.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        call.refused = static_cast<std::uint32_t>(std::stoul(code, nullptr, 16));
        line.erase(at);
        return true;
    }
    // A line still ending in ')' has no outcome and is left whole.
    if (line.back() == ')')
        return true;
    // E.g. Export.SaveAsEml(BSTR="x") -> error "boom": the text after the marker must be one
    // quoted string, here boom, and the line is cut just after its ')'.
    const auto at = line.find(")" + kError);
    if (at == std::string::npos)
        return false;
    call.error = UnquoteRecorded(line.substr(at + 1 + kError.size()));
    line.erase(at + 1);
    return call.error.has_value();
}

} // namespace

DavidFolder* DavidArchive::FindFolder(const std::string& fullPath) {
    return FindIn(folders, fullPath);
}

// Delegates to the non-const search, which only reads the tree, and hands back the pointer as
// const.
const DavidFolder* DavidArchive::FindFolder(const std::string& fullPath) const {
    return const_cast<DavidArchive*>(this)->FindFolder(fullPath);
}

std::string TextOfId(const DavidId& id) {
    return std::holds_alternative<std::string>(id) ? QuoteForRecord(std::get<std::string>(id))
                                                   : std::to_string(std::get<std::int32_t>(id));
}

// Special numbers become decimal string keys because JSON object keys are text, and the result is
// indented by two spaces.
std::string ArchiveToJson(const DavidArchive& archive) {
    Json special = Json::object();
    for (const auto& [number, path] : archive.special)
        special[std::to_string(number)] = path;
    Json folders = Json::array();
    for (const DavidFolder& folder : archive.folders)
        folders.push_back(FolderToJson(folder));
    return Json{{"davidRoot", archive.davidRoot}, {"special", special}, {"folders", folders}}.dump(
        2);
}

DavidArchive ArchiveFromJson(const std::string& json) {
    try {
        const Json root = Json::parse(json);
        DavidArchive archive;
        archive.davidRoot = root.value("davidRoot", "");
        const Json special = root.value("special", Json::object());
        // stoi turns the keys back into numbers, and a non-numeric key throws an exception that
        // the handler below wraps.
        for (const auto& [number, path] : special.items())
            archive.special[std::stoi(number)] = path.get<std::string>();
        for (const Json& folder : root.value("folders", Json::array()))
            archive.folders.push_back(FolderFromJson(folder));
        return archive;
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Das Archiv des David-Doubles ist fehlerhaft: ") +
                                 error.what());
    }
}

void WriteArchiveFile(const std::string& fileName, const DavidArchive& archive) {
    const int error = platform::ReplaceFileAtomically(fileName, ArchiveToJson(archive),
                                                      platform::NewFileAccess::Readable);
    if (error != 0)
        throw std::runtime_error("\"" + fileName +
                                 "\" ist nicht zu schreiben: " + platform::SystemErrorText(error));
}

DavidArchive ReadArchiveFile(const std::string& fileName) {
    std::string content;
    const int error = platform::ReadWholeFile(fileName, content);
    if (error != 0)
        throw std::runtime_error("\"" + fileName +
                                 "\" ist nicht zu lesen: " + platform::SystemErrorText(error));
    return ArchiveFromJson(content);
}

// Escapes exactly the characters UnquoteRecorded maps back, e.g. a"b becomes "a\"b". Every other
// byte is copied as it is.
std::string QuoteForRecord(const std::string& text) {
    static const std::map<char, std::string> kEscapes = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\0', "\\0"}};
    std::string quoted = "\"";
    for (const char c : text) {
        const auto escape = kEscapes.find(c);
        quoted += escape == kEscapes.end() ? std::string(1, c) : escape->second;
    }
    return quoted + "\"";
}

std::optional<RecordedCall> ParseRecordedCall(const std::string& line) {
    RecordedCall call;
    std::string rest = line;
    // The outcome has to be removed first, so that what remains must end with the argument list's
    // ')'.
    if (rest.empty() || !TakeOutcome(rest, call))
        return std::nullopt;
    // The first '(' ends the head, so subject and member cannot contain one.
    const auto open = rest.find('(');
    if (open == std::string::npos || rest.back() != ')')
        return std::nullopt;
    std::string head = rest.substr(0, open);
    static const std::vector<std::pair<std::string, RecordedCall::Access>> kAccesses = {
        {" get", RecordedCall::Access::Get}, {" put", RecordedCall::Access::Put}};
    for (const auto& [suffix, access] : kAccesses) {
        // The size check requires something before the suffix, so a bare " get" is not taken as an
        // access.
        if (head.size() > suffix.size() && head.ends_with(suffix)) {
            call.access = access;
            head.erase(head.size() - suffix.size());
        }
    }
    // The last dot separates member from subject, so a subject may itself contain dots. An empty
    // subject, an empty member or a leftover space rejects the line.
    const auto dot = head.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == head.size() ||
        head.find(' ') != std::string::npos)
        return std::nullopt;
    call.subject = head.substr(0, dot);
    call.member = head.substr(dot + 1);
    // Passes the text between the first '(' and the final ')'.
    auto args = SplitArguments(rest.substr(open + 1, rest.size() - open - 2));
    if (!args)
        return std::nullopt;
    call.args = std::move(*args);
    return call;
}

std::vector<RecordedCall> ReadCallRecord(const std::string& fileName) {
    std::string content;
    const int error = platform::ReadWholeFile(fileName, content);
    // A file that does not exist counts as a record with no calls. Any other read error throws.
    if (error == ENOENT)
        return {};
    if (error != 0)
        throw std::runtime_error("\"" + fileName +
                                 "\" ist nicht zu lesen: " + platform::SystemErrorText(error));
    std::vector<RecordedCall> calls;
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // Removing a trailing CR lets files with CRLF line ends parse.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        // Blank lines, including the one after a final newline, are skipped rather than treated as
        // unreadable.
        if (line.empty())
            continue;
        auto call = ParseRecordedCall(line);
        if (!call)
            throw std::runtime_error("Unlesbare Zeile im Aufrufprotokoll: " + line);
        calls.push_back(std::move(*call));
    }
    return calls;
}

// Omits the access suffix and the outcome, and joins the arguments with a bare comma.
std::string CallText(const RecordedCall& call) {
    std::string text = call.subject + "." + call.member + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
        text += (i ? "," : "") + call.args[i];
    return text + ")";
}

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
static long DaysFromCivil(int year, int month, int day) {
    // Treats January and February as the last months of the previous year, so a leap day falls at
    // the end of the counted year.
    year -= month <= 2;
    // Counts whole 400-year eras of 146097 days each. Subtracting 399 for negative years makes the
    // division round down.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    // Counts days from 1 March: March gives (0+2)/5 = 0, and January gives (153*10+2)/5 = 306.
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Check with 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080. Then
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

OleDate OleDateOf(int year, int month, int day, int hour, int minute, int second) {
    // Measures days from the OLE epoch of 30 December 1899 and adds the time of day as a fraction.
    // E.g. 1900-03-01 12:00 gives 2 + 31 + 28 = 61 days plus 0.5, so 61.5. The time parts are not
    // range-checked, so hour 24 adds a whole day.
    const long days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    return {static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0};
}

} // namespace qv::test
