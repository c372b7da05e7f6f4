#include "tools/ix-standin/Setup.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace qv::standin {
namespace {

// Writes two lowercase hex digits per byte, high nibble first; byte 0xA7 becomes "a7", so the
// output is twice the input size.
std::string ToHex(const unsigned char* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xf];
    }
    return out;
}

// Turns each pair of hex digits back into one byte, e.g. "a7" into 0xA7; std::stoi reads the pair
// in base 16.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// SHA-256 gives a 32-byte digest, so the result is 64 lowercase hex characters, the form the
// stored passwordHash is compared against.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return ToHex(digest, size);
}

// With pugixml, a missing attribute reads as 0 or "", and a missing parent section yields no
// children, so the list is empty.
std::vector<NamedId> ReadNamed(pugi::xml_node parent, const char* child) {
    std::vector<NamedId> out;
    for (auto n : parent.children(child))
        out.push_back({n.attribute("id").as_int(), n.attribute("name").as_string()});
    return out;
}

// Folders without a parent attribute hang below the top, which has none.
std::vector<Folder> ReadFolders(pugi::xml_node parent) {
    std::vector<Folder> out;
    for (auto n : parent.children("folder")) {
        const int id = n.attribute("id").as_int();
        // A folder id 5 without a parent attribute gets parent 1; the top folder, id 1, gets 0
        // instead, so it does not become its own parent.
        const int fallback = id == kTopFolderId ? 0 : kTopFolderId;
        out.push_back(
            {id, n.attribute("name").as_string(), n.attribute("parent").as_int(fallback)});
    }
    return out;
}

std::runtime_error FolderError(const Folder& f, const std::string& what) {
    return std::runtime_error("setup.xml: Ordner " + std::to_string(f.id) + " '" + f.name + "' " +
                              what);
}

// Every folder reaches the top through known parents.
void CheckFolderTree(const Setup& s) {
    if (!s.FindFolder(kTopFolderId))
        throw std::runtime_error("setup.xml: der oberste Ordner (id 1) fehlt");
    for (const Folder& f : s.folders) {
        // FindFolder returns the first folder with an id, so a later folder with the same id has a
        // different address and counts as a duplicate.
        if (&f != s.FindFolder(f.id))
            throw FolderError(f, "ist doppelt");
        if (f.id == kTopFolderId) {
            if (f.parent != 0)
                throw FolderError(f, "ist der oberste Ordner und hat keinen übergeordneten");
            continue;
        }
        const Folder* up = &f;
        // Walks up the parent links until it reaches the top. A non-top folder with parent 0 stops
        // at the unknown-parent check. A path needing more steps than there are folders must
        // revisit a folder; for example, 2 with parent 3 and 3 with parent 2 circle until steps
        // exceeds the count.
        for (std::size_t steps = 0; up->id != kTopFolderId; ++steps) {
            up = s.FindFolder(up->parent);
            if (!up)
                throw FolderError(f, "hat einen unbekannten übergeordneten Ordner");
            if (steps > s.folders.size())
                throw FolderError(f, "liegt in einer Schleife");
        }
    }
}

Account ReadAccount(pugi::xml_node n) {
    Account a{n.attribute("id").as_int(), n.attribute("name").as_string(), {}, {}};
    const std::string stored = n.attribute("password").as_string();
    // Splits at the first colon, so the hash part keeps any later colons; an empty salt before the
    // colon is accepted.
    const auto colon = stored.find(':');
    if (colon == std::string::npos)
        throw std::runtime_error("setup.xml: Benutzer '" + a.name +
                                 "' braucht password=\"SALZ:SHA256\"");
    a.salt = stored.substr(0, colon);
    a.passwordHash = stored.substr(colon + 1);
    return a;
}

Mask ReadMask(pugi::xml_node n) {
    Mask m{n.attribute("id").as_int(), n.attribute("name").as_string(), {}, {}};
    for (auto l : n.children("line"))
        m.lines.push_back({l.attribute("id").as_int(), l.attribute("name").as_string(),
                           l.attribute("default").as_string()});
    // replSet is a whitespace-separated list of integers; reading stops at the first token that is
    // not an integer.
    std::istringstream dw(n.attribute("replSet").as_string());
    for (int v = 0; dw >> v;)
        m.replSet.push_back(v);
    return m;
}

Setup Parse(const std::filesystem::path& file) {
    pugi::xml_document doc;
    const auto result = doc.load_file(file.c_str());
    if (!result)
        throw std::runtime_error("setup.xml nicht lesbar: " + file.string() + ": " +
                                 result.description());
    const auto root = doc.child("ixStandinSetup");
    if (!root)
        throw std::runtime_error("setup.xml: Wurzelelement ixStandinSetup fehlt");
    Setup s;
    // A missing ticketLifetime element keeps the default of 600 seconds.
    s.ticketLifetimeSec = root.child("ticketLifetime").text().as_int(600);
    for (auto u : root.child("accounts").children("account"))
        s.accounts.push_back(ReadAccount(u));
    s.groups = ReadNamed(root.child("groups"), "group");
    s.keys = ReadNamed(root.child("keys"), "key");
    s.folders = ReadFolders(root.child("folders"));
    for (auto m : root.child("masks").children("mask"))
        s.masks.push_back(ReadMask(m));
    // Runs after every folder is read, so parents may appear after their children in the file; a
    // file without folders fails here because the top folder is missing.
    CheckFolderTree(s);
    return s;
}

} // namespace

const Account* Setup::FindAccount(const std::string& name) const {
    const auto it = std::find_if(accounts.begin(), accounts.end(),
                                 [&](const Account& a) { return a.name == name; });
    return it == accounts.end() ? nullptr : &*it;
}

const Mask* Setup::FindMask(int id) const {
    const auto it =
        std::find_if(masks.begin(), masks.end(), [&](const Mask& m) { return m.id == id; });
    return it == masks.end() ? nullptr : &*it;
}

const Folder* Setup::FindFolder(int id) const {
    const auto it =
        std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    return it == folders.end() ? nullptr : &*it;
}

std::vector<const Folder*> Setup::ChildFolders(int id) const {
    std::vector<const Folder*> out;
    // Excludes the top folder, so ChildFolders(0) is empty rather than returning the top folder,
    // whose parent is 0.
    for (const Folder& f : folders)
        if (f.parent == id && f.id != kTopFolderId)
            out.push_back(&f);
    return out;
}

Setup LoadSetup(const std::filesystem::path& dataDir) {
    return Parse(dataDir / "setup.xml");
}

bool PasswordMatches(const Account& account, const std::string& password) {
    // Hashes the decoded salt bytes followed by the password, as HashPassword does. The comparison
    // is on hex text, so a stored hash only matches in lowercase, as ToHex writes it.
    const std::string actual = Sha256Hex(FromHex(account.salt) + password);
    // CRYPTO_memcmp needs equal lengths, hence the size check first; its running time does not
    // depend on where the bytes differ.
    return actual.size() == account.passwordHash.size() &&
           CRYPTO_memcmp(actual.data(), account.passwordHash.data(), actual.size()) == 0;
}

std::string HashPassword(const std::string& password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("Zufallszahlen nicht verfügbar");
    const std::string saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
    // 16 random salt bytes give 32 hex characters, then ":" and the 64 hex characters of the
    // SHA-256 of salt bytes plus password.
    return ToHex(salt, sizeof salt) + ":" + Sha256Hex(saltBytes + password);
}

} // namespace qv::standin
