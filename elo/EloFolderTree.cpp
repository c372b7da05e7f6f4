/*
 * Keeps a LazyTree of ELO folders rooted at the archive's top folder and fills nodes from an
 * EloFolderSource on demand. Open resets the tree to the top entry. PreSelect walks parent ids
 * from an object up to the top, then expands and selects down that path, and Expand hands the
 * source's child folders to the tree. Open must run first: PreSelect returns true at once on an
 * empty tree.
 */
#include "elo/EloFolderTree.h"

#include <algorithm>

namespace qv {

namespace {

// A chain of parents longer than this is taken as broken (a loop).
constexpr std::size_t kMaxDepth = 64;

} // namespace

bool TEloFolderTree::Open(std::string& error) {
    error.clear();
    tree_.Clear();
    const auto top = source_.Entry(kArchiveTopId, error);
    if (!top) {
        if (error.empty())
            error = "Der oberste Ordner des Archivs wurde nicht gefunden.";
        return false;
    }
    tree_.Reset({*top});
    tree_.Select(RootNode);
    return true;
}

bool TEloFolderTree::PreSelect(std::int32_t objId, std::string& error) {
    error.clear();
    if (tree_.Size() == 0 || objId <= 0 || objId == kArchiveTopId)
        return true;
    // The ids from the entry up to (not including) the top.
    std::vector<std::int32_t> chain;
    // Climbs by parentId. A missing entry, a non-folder or a chain of kMaxDepth ends the walk with
    // the top still selected, and the result is false only when the source set an error.
    for (std::int32_t id = objId; id != kArchiveTopId;) {
        const auto entry = source_.Entry(id, error);
        if (!entry || !entry->isFolder || chain.size() == kMaxDepth)
            return error.empty();
        chain.push_back(id);
        id = entry->parentId;
    }
    NodeId current = RootNode;
    // Goes down from the top, starting with the id nearest to it; a child missing from the list
    // just read stops the descent, with the deepest folder found so far selected.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (Expand(current, error) == ExpandResult::Failed)
            return false;
        const auto child = ChildWithId(current, *it);
        if (!child)
            return true;
        current = *child;
        Select(current);
    }
    return true;
}

TEloFolderTree::ExpandResult TEloFolderTree::Expand(NodeId id, std::string& error) {
    return tree_.Expand(
        id, error,
        [this](NodeId parent, std::string& readError) -> std::optional<std::vector<EloFolder>> {
            auto entries = source_.ChildFolders(At(parent).entry.id, readError);
            // When there is an error, any entries are dropped so that the tree does not take a
            // partial list.
            if (!readError.empty())
                return std::nullopt;
            std::vector<EloFolder> folders;
            for (TEloEntry& entry : entries)
                folders.push_back({std::move(entry)});
            return folders;
        });
}

std::optional<std::int32_t> TEloFolderTree::SelectedId() const {
    const auto selected = Selected();
    if (!selected)
        return std::nullopt;
    return At(*selected).entry.id;
}

std::optional<TEloFolderTree::NodeId> TEloFolderTree::ChildWithId(NodeId parent,
                                                                  std::int32_t id) const {
    const auto& children = At(parent).children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](NodeId child) { return At(child).entry.id == id; });
    return it == children.end() ? std::nullopt : std::optional(*it);
}

} // namespace qv
