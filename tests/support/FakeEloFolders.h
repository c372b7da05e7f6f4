#pragma once
// An archive tree for tests of the ELO folder picker: folders by id, calls
// counted, chosen folders that cannot be read, sub-folders that are slow.

#include "elo/EloFolderTree.h"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace qv::test {

class FakeEloFolders : public EloFolderSource {
public:
    // Archiv(1) / Posteingang(100), Rechnungen(200) / 2026(210), Faxe(300).
    FakeEloFolders() {
        Add({1, "Archiv", 0, true});
        Add({100, "Posteingang", 1, true});
        Add({200, "Rechnungen", 1, true});
        Add({210, "2026", 200, true});
        Add({300, "Faxe", 1, true});
    }

    void Add(const TEloEntry& entry) { entries[entry.id] = entry; }

    std::optional<TEloEntry> Entry(std::int32_t id, std::string& error) override {
        error.clear();
        ++entryCalls;
        if (failing.count(id)) {
            error = "Der Ordner " + std::to_string(id) + " kann nicht gelesen werden.";
            return std::nullopt;
        }
        const auto it = entries.find(id);
        return it == entries.end() ? std::nullopt : std::optional(it->second);
    }

    std::vector<TEloEntry> ChildFolders(std::int32_t id, std::string& error) override {
        while (holdChildren)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        error.clear();
        ++childCalls[id];
        if (failing.count(id)) {
            error = "Der Ordner " + std::to_string(id) + " kann nicht gelesen werden.";
            return {};
        }
        std::vector<TEloEntry> children;
        for (const auto& [childId, entry] : entries)
            if (entry.parentId == id && entry.isFolder && childId != id)
                children.push_back(entry);
        return children;
    }

    std::map<std::int32_t, TEloEntry> entries;
    std::set<std::int32_t> failing;
    // While set, reading sub-folders waits (a slow server).
    std::atomic<bool> holdChildren = false;
    int entryCalls = 0;
    std::map<std::int32_t, int> childCalls;
};

} // namespace qv::test
