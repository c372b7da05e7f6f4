#pragma once
// The archive tree of the David folder picker, without any toolkit: the nodes
// (caption, path text, expand mark), lazy loading of sub-folders from a David
// session of its own, the pre-selection of a stored path and the path text
// handed back. A view mirrors the nodes and forwards the user's expansions and
// selections; errors come back as German texts for the view to show.

#include "common/LazyTree.h"
#include "david/U_DvApiWrapper.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// What a node of the David archive tree shows.
struct DvArchiveFolder {
    // The folder's DisplayName; "David Archiv" for the top node.
    std::string Caption;
    // The folder's FullPath as David reports it; empty for the top node.
    std::string path;
};

class TDvArchiveTree {
public:
    using Tree = LazyTree<DvArchiveFolder>;
    using NodeId = Tree::NodeId;
    using Node = Tree::Node;
    // David is asked for a folder's sub-folders once, on its first expansion.
    using ExpandResult = Tree::ExpandResult;
    static constexpr NodeId RootNode = Tree::RootNode;

    explicit TDvArchiveTree(DvBackendFactory factory);
    ~TDvArchiveTree();
    TDvArchiveTree(const TDvArchiveTree&) = delete;
    TDvArchiveTree& operator=(const TDvArchiveTree&) = delete;

    // In: the path stored so far. Out: the path of the folder chosen.
    std::string ArcPath;

    // Opens a new David session (closing an earlier one), remembers ArcPath as
    // the stored path and starts the tree afresh with the top node. False with
    // the message in `ErrStr` when the session has no David login; it ends
    // with the session's reason (StartError).
    bool Open(std::string& ErrStr);
    // Selects and expands the folders named by the stored path as far as they
    // are found. False with the message in `ErrStr` when a folder on the way
    // could not be read; the folders found before stay selected.
    bool PreSelect(std::string& ErrStr);
    // Loads the sub-folders of `id` on its first expansion.
    ExpandResult Expand(NodeId id, std::string& ErrStr);
    void Collapse(NodeId id) { tree_.Collapse(id); }
    // Selects `id`; ArcPath follows every selection.
    void Select(NodeId id);
    // OK: the top node or nothing chosen stands for "%ARCHIVEROOT%".
    void Confirm();
    // Closes the session.
    void Close();

    const Node& At(NodeId id) const { return tree_.At(id); }
    std::size_t Size() const { return tree_.Size(); }
    std::optional<NodeId> Selected() const { return tree_.Selected(); }
    // FullPath of special archive 100: what "%USERDIR%" stands for.
    const std::string& UserRoot() const { return userRoot_; }

private:
    std::shared_ptr<IDvArchive> ArchiveOf(NodeId id);
    // The sub-folders of `id` as David lists them; throws when David fails.
    std::vector<DvArchiveFolder> SubFolders(NodeId id);
    std::optional<NodeId> ChildByCaption(NodeId parent, const std::string& caption) const;

    DvBackendFactory factory_;
    std::unique_ptr<TDvApiWrapper> david;
    std::string userRoot_;
    std::string storedPath_;
    Tree tree_;
};

} // namespace qv
