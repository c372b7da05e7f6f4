#pragma once
// What the stand-in received, kept in the data folder: one XML file per
// archive entry (written atomically), the stored documents, and an
// append-only list of Automation Services calls. Not thread-safe: the server
// serialises access.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace qv::standin {

struct StoredObjKey {
    std::string id, name;
    std::vector<std::string> values;
};

struct StoredNote {
    int type = 0;
    std::string text;
};

struct Entry {
    int objId = 0;
    std::string parentId, maskId, name, xDateIso, desc, fileName, ext, stored;
    std::uintmax_t size = 0;
    std::vector<StoredObjKey> objKeys;
    std::vector<StoredNote> notes;
};

struct AsCall {
    std::string query;                                       // as received, still percent-encoded
    std::vector<std::pair<std::string, std::string>> params; // decoded
    std::string Param(const std::string& key) const;
};

// Percent-decoding of a query component ("+" is a blank).
std::string DecodeQueryComponent(const std::string& text);
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query);

class Archive {
public:
    explicit Archive(std::filesystem::path dataDir); // loads what is there
    const std::filesystem::path& DataDir() const { return dir_; }
    std::filesystem::path UploadsDir() const { return dir_ / "uploads"; }
    std::filesystem::path FilesDir() const { return dir_ / "files"; }

    int NextObjId() const;
    void Store(const Entry& entry); // adds or replaces, writes its file
    const Entry* Find(int objId) const;
    const std::map<int, Entry>& Entries() const { return entries_; }

    void AddAsCall(const std::string& rawQuery);
    const std::vector<AsCall>& AsCalls() const { return asCalls_; }

    // Every entry as <entry/> and every Automation Services call as
    // <asCall/> below `root`.
    void AppendTo(pugi::xml_node root) const;

private:
    void Load();
    std::filesystem::path dir_;
    std::map<int, Entry> entries_;
    std::vector<AsCall> asCalls_;
};

// Writes `content` to `file` through a temporary file and a rename.
void WriteFileAtomically(const std::filesystem::path& file, const std::string& content);

} // namespace qv::standin
