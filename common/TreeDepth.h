#pragma once
// The nesting depth of a node tree (an XML document, for example), found
// without recursion so that a hostile document cannot exhaust the stack.

namespace qv {

// Nesting beyond which documents read from outside are refused: the real ones
// stay below a dozen levels.
inline constexpr int kMaxDocumentDepth = 100;

// Whether nodes below `root` nest more than `limit` levels deep (its children
// are level 1). `Node` offers first_child, next_sibling, parent, a test for
// the null node and equality, as pugi::xml_node does.
template <class Node> bool NestedDeeperThan(Node root, int limit) {
    int depth = 1;
    for (Node node = root.first_child(); node;) {
        if (depth > limit)
            return true;
        if (const Node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node == root)
            break;
        node = node.next_sibling();
    }
    return false;
}

} // namespace qv
