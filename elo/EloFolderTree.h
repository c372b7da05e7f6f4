#pragma once
// The archive tree of the ELO folder picker, without any toolkit: folders
// read from the Indexserver when they are first expanded, the pre-selection
// of the folder stored so far, and the id handed back. A view mirrors the
// nodes and forwards the user's expansions and selections; errors come back
// as German texts for the view to show.

#include "elo/U_ELO.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Where the folders come from: the Indexserver session of the program.
class EloFolderSource {
public:
    virtual ~EloFolderSource() = default;
    // The entry with `id`; nothing when there is none (error empty) or the
    // call failed (error set).
    virtual std::optional<TEloEntry> Entry(std::int32_t id, std::string& error) = 0;
    // The folders directly below `id`; the error is set when the call failed.
    virtual std::vector<TEloEntry> ChildFolders(std::int32_t id, std::string& error) = 0;
};

// The folders of a logged-in TElo session.
class TEloFolderSource final : public EloFolderSource {
public:
    explicit TEloFolderSource(TElo& elo) : elo_(elo) {}
    std::optional<TEloEntry> Entry(std::int32_t id, std::string& error) override {
        return elo_.ReadEntry(id, error);
    }
    std::vector<TEloEntry> ChildFolders(std::int32_t id, std::string& error) override {
        return elo_.ReadChildFolders(id, error);
    }

private:
    TElo& elo_;
};

class TEloFolderTree {
public:
    using NodeId = std::size_t;
    static constexpr NodeId RootNode = 0;
    // The id of the archive's top folder.
    static constexpr std::int32_t kArchiveTopId = 1;

    struct Node {
        TEloEntry entry;
        std::optional<NodeId> parent;
        std::vector<NodeId> children;
        // The expand mark: set until an expansion finds no sub-folders.
        bool hasChildren = true;
        bool loaded = false;
        bool expanded = false;
    };

    enum class ExpandResult { Loaded, AlreadyLoaded, NoChildren, Failed };

    explicit TEloFolderTree(EloFolderSource& source) : source_(source) {}

    // Starts afresh with the archive's top folder. False with the message in
    // `error` when the Indexserver cannot give it.
    bool Open(std::string& error);
    // Expands the folders from the top down to `objId` and selects it. When
    // `objId` is no folder of the archive, the top stays selected; false with
    // the message in `error` only when a call failed.
    bool PreSelect(std::int32_t objId, std::string& error);
    // Reads the sub-folders of `id` on its first expansion.
    ExpandResult Expand(NodeId id, std::string& error);
    void Collapse(NodeId id);
    void Select(NodeId id);

    const Node& At(NodeId id) const { return nodes_.at(id); }
    std::size_t Size() const { return nodes_.size(); }
    std::optional<NodeId> Selected() const { return selected_; }
    // The id of the selected folder; nothing when none is selected.
    std::optional<std::int32_t> SelectedId() const;

private:
    std::optional<NodeId> ChildWithId(NodeId parent, std::int32_t id) const;

    EloFolderSource& source_;
    std::vector<Node> nodes_;
    std::optional<NodeId> selected_;
};

} // namespace qv
