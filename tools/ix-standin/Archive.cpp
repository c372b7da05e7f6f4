/*
 * Keeps the received archive entries and Automation Services calls in memory and mirrors each into
 * the data folder, so a restart reloads them. WriteEntry and ReadEntry map an Entry to and from
 * one <entry> element. Store writes it as entries/<objId>.xml through WriteFileAtomically before
 * updating the map, and Load reads every such file back. Calls are appended raw to as-calls.log
 * and parsed with ParseQuery both when received and when reloaded, and AppendTo reuses WriteEntry
 * to put the whole state under one XML node.
 */
#include "tools/ix-standin/Archive.h"

#include "tools/ix-standin/XmlOutput.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace qv::standin {
namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Scalar fields become attributes, while desc, each objKey (with one <value> child per value) and
// each note become child elements; ReadEntry reads exactly these names back, so both must change
// together.
void WriteEntry(pugi::xml_node parent, const Entry& e) {
    auto n = parent.append_child("entry");
    n.append_attribute("objId") = e.objId;
    n.append_attribute("parentId") = e.parentId.c_str();
    n.append_attribute("maskId") = e.maskId.c_str();
    n.append_attribute("name") = e.name.c_str();
    n.append_attribute("XDateIso") = e.xDateIso.c_str();
    n.append_attribute("fileName") = e.fileName.c_str();
    n.append_attribute("ext") = e.ext.c_str();
    n.append_attribute("size") = static_cast<unsigned long long>(e.size);
    n.append_attribute("stored") = e.stored.c_str();
    n.append_child("desc").text() = e.desc.c_str();
    for (const auto& key : e.objKeys) {
        auto k = n.append_child("objKey");
        k.append_attribute("id") = key.id.c_str();
        k.append_attribute("name") = key.name.c_str();
        for (const auto& v : key.values)
            k.append_child("value").text() = v.c_str();
    }
    for (const auto& note : e.notes) {
        auto k = n.append_child("note");
        k.append_attribute("type") = note.type;
        k.text() = note.text.c_str();
    }
}

// Missing attributes or children read as 0 or empty strings by pugixml's defaults, so a partial
// file still yields an Entry.
Entry ReadEntry(pugi::xml_node n) {
    Entry e;
    e.objId = n.attribute("objId").as_int();
    e.parentId = n.attribute("parentId").as_string();
    e.maskId = n.attribute("maskId").as_string();
    e.name = n.attribute("name").as_string();
    e.xDateIso = n.attribute("XDateIso").as_string();
    e.fileName = n.attribute("fileName").as_string();
    e.ext = n.attribute("ext").as_string();
    e.size = n.attribute("size").as_ullong();
    e.stored = n.attribute("stored").as_string();
    e.desc = n.child("desc").text().as_string();
    for (auto k : n.children("objKey")) {
        StoredObjKey key{k.attribute("id").as_string(), k.attribute("name").as_string(), {}};
        for (auto v : k.children("value"))
            key.values.emplace_back(v.text().as_string());
        e.objKeys.push_back(std::move(key));
    }
    for (auto k : n.children("note"))
        e.notes.push_back({k.attribute("type").as_int(), k.text().as_string()});
    return e;
}

// Indents with two spaces per level.
std::string Save(const pugi::xml_document& doc) {
    return SaveXml(doc, "  ", pugi::format_default);
}

} // namespace

// Returns the value of the first pair with that key; an absent key and an empty value both give an
// empty string.
std::string AsCall::Param(const std::string& key) const {
    for (const auto& [k, v] : params)
        if (k == key)
            return v;
    return {};
}

// Example: "a%2Bb+c" gives "a+b c", because the escaped plus stays a plus and only the literal one
// becomes a blank. A '%' not followed by two hex digits is copied as it is.
std::string DecodeQueryComponent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            // Skips the two digits just consumed; the loop's ++i then passes the '%'.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits on '&' and skips empty pieces such as the one in "a=1&&b=2". Each piece splits at its
// first '=' only, so "k=a=b" gives ("k", "a=b"), and a piece without '=' gets an empty value.
// Duplicate keys are kept in order.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(query);
    for (std::string pair; std::getline(in, pair, '&');) {
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        out.emplace_back(DecodeQueryComponent(pair.substr(0, eq)),
                         eq == std::string::npos ? std::string()
                                                 : DecodeQueryComponent(pair.substr(eq + 1)));
    }
    return out;
}

void WriteFileAtomically(const std::filesystem::path& file, const std::string& content) {
    // The temporary file sits beside the target, so the rename stays within one directory and
    // replaces any existing file in one step.
    const auto temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        out.flush();
        // Checked after the flush so a failed write throws before the rename; the temporary file
        // is then left behind and the target stays untouched.
        if (!out)
            throw std::runtime_error("Schreiben fehlgeschlagen: " + temp);
    }
    // The stream was closed at the end of the block above, so the whole content is in the
    // temporary file before it takes the target's name.
    std::filesystem::rename(temp, file);
}

// The subfolders are created before Load, which iterates entries and would throw on a missing
// folder.
Archive::Archive(std::filesystem::path dataDir) : dir_(std::move(dataDir)) {
    for (const char* sub : {"entries", "files", "uploads"})
        std::filesystem::create_directories(dir_ / sub);
    Load();
}

void Archive::Load() {
    for (const auto& f : std::filesystem::directory_iterator(dir_ / "entries")) {
        if (f.path().extension() != ".xml")
            continue;
        pugi::xml_document doc;
        // One unreadable file makes the constructor throw instead of starting with a partial
        // archive.
        if (!doc.load_file(f.path().c_str()))
            throw std::runtime_error("Eintragsdatei nicht lesbar: " + f.path().string());
        Entry e = ReadEntry(doc.child("entry"));
        // If two files carry the same objId, whichever the directory listing yields last is kept.
        entries_[e.objId] = std::move(e);
    }
    // A missing log simply yields no calls.
    std::ifstream calls(dir_ / "as-calls.log");
    for (std::string line; std::getline(calls, line);)
        if (!line.empty())
            asCalls_.push_back({line, ParseQuery(line)});
}

int Archive::NextObjId() const {
    // The map is ordered, so this is the highest id plus one: ids {1, 2, 7} give 8, and gaps are
    // not refilled.
    return entries_.empty() ? 1 : entries_.rbegin()->first + 1;
}

void Archive::Store(const Entry& entry) {
    pugi::xml_document doc;
    WriteEntry(doc, entry);
    // The file is written first; if that throws, the map keeps its old state.
    WriteFileAtomically(dir_ / "entries" / (std::to_string(entry.objId) + ".xml"), Save(doc));
    entries_[entry.objId] = entry;
}

const Entry* Archive::Find(int objId) const {
    const auto it = entries_.find(objId);
    // The pointer refers into the map and is null for unknown ids.
    return it == entries_.end() ? nullptr : &it->second;
}

void Archive::AddAsCall(const std::string& rawQuery) {
    // The line is appended and checked before the in-memory list grows, so a failed write leaves
    // the list unchanged.
    std::ofstream out(dir_ / "as-calls.log", std::ios::app | std::ios::binary);
    out << rawQuery << '\n';
    out.flush();
    if (!out)
        throw std::runtime_error("as-calls.log nicht schreibbar");
    asCalls_.push_back({rawQuery, ParseQuery(rawQuery)});
}

void Archive::AppendTo(pugi::xml_node root) const {
    // Entries come out in ascending objId, then calls in arrival order; name and param1 are empty
    // for calls without them.
    for (const auto& [id, entry] : entries_)
        WriteEntry(root, entry);
    for (const auto& call : asCalls_) {
        auto c = root.append_child("asCall");
        c.append_attribute("name") = call.Param("name").c_str();
        c.append_attribute("param1") = call.Param("param1").c_str();
        c.append_attribute("query") = call.query.c_str();
    }
}

} // namespace qv::standin
