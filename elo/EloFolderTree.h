#pragma once
// The archive tree of the ELO folder picker, without any toolkit: folders
// read from the Indexserver when they are first expanded, the pre-selection
// of the folder stored so far, and the id handed back. A view mirrors the
// nodes and forwards the user's expansions and selections; errors come back
// as German texts for the view to show.

#include "common/LazyTree.h"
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

// What a node of the ELO folder tree shows.
struct EloFolder {
    TEloEntry entry;
};

class TEloFolderTree {
public:
    using Tree = LazyTree<EloFolder>;
    using NodeId = Tree::NodeId;
    using Node = Tree::Node;
    // The Indexserver is asked for a folder's sub-folders once, on its first
    // expansion.
    using ExpandResult = Tree::ExpandResult;
    static constexpr NodeId RootNode = Tree::RootNode;
    // The id of the archive's top folder.
    static constexpr std::int32_t kArchiveTopId = 1;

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
    void Collapse(NodeId id) { tree_.Collapse(id); }
    // Selects `id`; an id that names no node is ignored.
    void Select(NodeId id) { tree_.Select(id); }

    const Node& At(NodeId id) const { return tree_.At(id); }
    std::size_t Size() const { return tree_.Size(); }
    std::optional<NodeId> Selected() const { return tree_.Selected(); }
    // The id of the selected folder; nothing when none is selected.
    std::optional<std::int32_t> SelectedId() const;

private:
    std::optional<NodeId> ChildWithId(NodeId parent, std::int32_t id) const;

    EloFolderSource& source_;
    Tree tree_;
};

} // namespace qv
