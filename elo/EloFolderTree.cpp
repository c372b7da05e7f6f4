#include "elo/EloFolderTree.h"

#include <algorithm>

namespace qv {

namespace {

// A chain of parents longer than this is taken as broken (a loop).
constexpr std::size_t kMaxDepth = 64;

} // namespace

bool TEloFolderTree::Open(std::string& error) {
    error.clear();
    nodes_.clear();
    selected_.reset();
    const auto top = source_.Entry(kArchiveTopId, error);
    if (!top) {
        if (error.empty())
            error = "Der oberste Ordner des Archivs wurde nicht gefunden.";
        return false;
    }
    nodes_.push_back({*top, std::nullopt, {}, true, false, false});
    selected_ = RootNode;
    return true;
}

bool TEloFolderTree::PreSelect(std::int32_t objId, std::string& error) {
    error.clear();
    if (nodes_.empty() || objId <= 0 || objId == kArchiveTopId)
        return true;
    // The ids from the entry up to (not including) the top.
    std::vector<std::int32_t> chain;
    for (std::int32_t id = objId; id != kArchiveTopId;) {
        const auto entry = source_.Entry(id, error);
        if (!entry || !entry->isFolder || chain.size() == kMaxDepth)
            return error.empty();
        chain.push_back(id);
        id = entry->parentId;
    }
    NodeId current = RootNode;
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
    error.clear();
    if (nodes_.at(id).loaded) {
        nodes_[id].expanded = nodes_[id].hasChildren;
        return nodes_[id].hasChildren ? ExpandResult::AlreadyLoaded : ExpandResult::NoChildren;
    }
    const auto children = source_.ChildFolders(nodes_[id].entry.id, error);
    if (!error.empty())
        return ExpandResult::Failed;
    nodes_[id].loaded = true;
    if (children.empty()) {
        nodes_[id].hasChildren = false;
        return ExpandResult::NoChildren;
    }
    for (const TEloEntry& child : children) {
        nodes_[id].children.push_back(nodes_.size());
        nodes_.push_back({child, id, {}, true, false, false});
    }
    nodes_[id].expanded = true;
    return ExpandResult::Loaded;
}

void TEloFolderTree::Collapse(NodeId id) {
    nodes_.at(id).expanded = false;
}

void TEloFolderTree::Select(NodeId id) {
    if (id < nodes_.size())
        selected_ = id;
}

std::optional<std::int32_t> TEloFolderTree::SelectedId() const {
    if (!selected_)
        return std::nullopt;
    return nodes_[*selected_].entry.id;
}

std::optional<TEloFolderTree::NodeId> TEloFolderTree::ChildWithId(NodeId parent,
                                                                  std::int32_t id) const {
    const auto& children = nodes_[parent].children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](NodeId child) { return nodes_[child].entry.id == id; });
    return it == children.end() ? std::nullopt : std::optional(*it);
}

} // namespace qv
