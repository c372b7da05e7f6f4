#pragma once
// The stand-in's setup: accounts, masks with their index lines, keys, users,
// groups, folders and the ticket lifetime, read from setup.xml in the data
// folder (copied there from the shipped default when absent).

#include <filesystem>
#include <string>
#include <vector>

namespace qv::standin {

struct Account {
    int id = 0;
    std::string name;
    std::string salt;         // hex
    std::string passwordHash; // hex SHA-256 of salt bytes + password
};

struct MaskLine {
    int id = 0;
    std::string name;
    std::string defaultValue;
};

struct Mask {
    int id = 0;
    std::string name;
    std::vector<MaskLine> lines;
    std::vector<int> replSet; // dw of the prepared entry; empty for most masks
};

struct NamedId {
    int id = 0;
    std::string name;
};

// A folder of the archive tree. The top (id 1, "Archiv") has parent 0.
struct Folder {
    int id = 0;
    std::string name;
    int parent = 0;
};

inline constexpr int kTopFolderId = 1;

struct Setup {
    int ticketLifetimeSec = 600;
    std::vector<Account> accounts;
    std::vector<NamedId> groups;
    std::vector<NamedId> keys;
    std::vector<Folder> folders; // tree order: the order of the setup file
    std::vector<Mask> masks;     // server order

    const Account* FindAccount(const std::string& name) const;
    const Mask* FindMask(int id) const;
    const Folder* FindFolder(int id) const;
    // The folders directly below `id`, in setup order.
    std::vector<const Folder*> ChildFolders(int id) const;
};

// Reads DIR/setup.xml. Throws std::runtime_error with the reason, also for a
// folder tree that is no tree (an id twice, an unknown parent, a loop).
Setup LoadSetup(const std::filesystem::path& dataDir);

bool PasswordMatches(const Account& account, const std::string& password);
// "salt:hash" for a new password (for writing setup files).
std::string HashPassword(const std::string& password);

} // namespace qv::standin
