#pragma once
// A tree whose sub-nodes are read when a node is first expanded, without any
// toolkit: the nodes with their expand marks, reading each node's children
// once, expanding, collapsing and the selection. The folder pickers of David
// and ELO keep their folders in one; a view mirrors the nodes and forwards
// the user's expansions and selections.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// `Item` is what a node shows (a folder's name, path or entry); every node
// is an Item with the tree's bookkeeping added.
template <class Item> class LazyTree {
public:
    // Nodes are numbered in the order they were added; a parent always comes
    // before its children. The top node is number 0.
    using NodeId = std::size_t;
    static constexpr NodeId RootNode = 0;

    struct Node : Item {
        std::optional<NodeId> parent;
        std::vector<NodeId> children;
        // The expand mark: set until an expansion finds no sub-nodes.
        bool hasChildren = true;
        // The sub-nodes were read (each node is read once).
        bool loaded = false;
        bool expanded = false;
    };

    enum class ExpandResult {
        // The sub-nodes were read now and added as children.
        Loaded,
        // Read before; the source is not asked again.
        AlreadyLoaded,
        // The node has no sub-nodes: the expansion is refused, the mark removed.
        NoChildren,
        // The sub-nodes could not be read: the error text says why, the mark stays.
        Failed,
    };

    // No nodes, nothing selected.
    void Clear() {
        nodes_.clear();
        selected_.reset();
    }
    // Starts afresh with `top` as the only node; nothing selected.
    void Reset(Item top) {
        Clear();
        nodes_.push_back(NodeOf(std::move(top), std::nullopt));
    }

    // Reads the children of `id` on its first expansion with
    // `readChildren(id, error)`, which gives the items in their order, or
    // nothing with the reason in `error`. `error` is cleared first.
    template <class ReadChildren>
    ExpandResult Expand(NodeId id, std::string& error, ReadChildren&& readChildren) {
        error.clear();
        if (Node& node = nodes_.at(id); node.loaded) {
            node.expanded = node.hasChildren;
            return node.hasChildren ? ExpandResult::AlreadyLoaded : ExpandResult::NoChildren;
        }
        std::optional<std::vector<Item>> children = readChildren(id, error);
        if (!children)
            return ExpandResult::Failed;
        const bool found = !children->empty();
        nodes_[id].loaded = true;
        nodes_[id].hasChildren = found;
        nodes_[id].expanded = found;
        for (Item& child : *children) {
            nodes_[id].children.push_back(nodes_.size());
            nodes_.push_back(NodeOf(std::move(child), id));
        }
        return found ? ExpandResult::Loaded : ExpandResult::NoChildren;
    }
    void Collapse(NodeId id) { nodes_.at(id).expanded = false; }
    // Selects `id`; an id that names no node is ignored.
    void Select(NodeId id) {
        if (id < nodes_.size())
            selected_ = id;
    }

    const Node& At(NodeId id) const { return nodes_.at(id); }
    std::size_t Size() const { return nodes_.size(); }
    std::optional<NodeId> Selected() const { return selected_; }

private:
    static Node NodeOf(Item item, std::optional<NodeId> parent) {
        Node node;
        static_cast<Item&>(node) = std::move(item);
        node.parent = parent;
        return node;
    }

    std::vector<Node> nodes_;
    std::optional<NodeId> selected_;
};

} // namespace qv
