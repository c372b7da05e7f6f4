// The lazy tree under the folder pickers: children read once, on the first
// expansion, in their order; a failed read keeps the mark and is tried again.

#include "common/LazyTree.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

// Folder is the minimal payload. The tests read its name through tree.At(id).name, next to the
// node's parent, children and flags.
struct Folder {
    std::string name;
};
using Tree = LazyTree<Folder>;
using Result = Tree::ExpandResult;

// Answers every read with `children`, or fails with `failure` while it is set;
// counts the reads.
struct Reader {
    std::vector<Folder> children;
    std::string failure;
    int reads = 0;

    // ExpandIn hands Tree::Expand a read callback and counts each call in reads. The callback
    // reports failure by setting readError and returning nullopt; otherwise it returns a copy of
    // children.
    Result ExpandIn(Tree& tree, Tree::NodeId id, std::string& error) {
        return tree.Expand(
            id, error,
            [this](Tree::NodeId, std::string& readError) -> std::optional<std::vector<Folder>> {
                ++reads;
                if (!failure.empty()) {
                    readError = failure;
                    return std::nullopt;
                }
                return children;
            });
    }
};

// The first expansion reads "a" and "b" under the root as ids 1 and 2, in order. Collapsing and
// expanding again gives AlreadyLoaded with no second read. A node whose read returns nothing gives
// NoChildren and loses hasChildren, and the repeat call does not read again, so reads stays at 2.
TEST(LazyTree, ChildrenAreReadOnceAndAnEmptyNodeLosesItsMark) {
    Tree tree;
    tree.Reset({"oben"});
    Reader reader{{{"a"}, {"b"}}, {}, 0};
    // error starts out non-empty to show that a successful expansion clears it.
    std::string error = "alt";

    EXPECT_EQ(reader.ExpandIn(tree, Tree::RootNode, error), Result::Loaded);
    EXPECT_EQ(error, "");
    ASSERT_EQ(tree.At(0).children, (std::vector<Tree::NodeId>{1, 2}));
    EXPECT_EQ(tree.At(2).name, "b");
    EXPECT_EQ(tree.At(2).parent, Tree::RootNode);
    EXPECT_TRUE(tree.At(0).expanded);
    tree.Collapse(0);
    EXPECT_FALSE(tree.At(0).expanded);
    EXPECT_EQ(reader.ExpandIn(tree, 0, error), Result::AlreadyLoaded);
    EXPECT_TRUE(tree.At(0).expanded);
    EXPECT_EQ(reader.reads, 1);

    reader.children.clear();
    EXPECT_EQ(reader.ExpandIn(tree, 1, error), Result::NoChildren);
    EXPECT_EQ(reader.ExpandIn(tree, 1, error), Result::NoChildren);
    EXPECT_FALSE(tree.At(1).hasChildren);
    EXPECT_FALSE(tree.At(1).expanded);
    EXPECT_EQ(reader.reads, 2);
}

// A failed read returns Failed with the reader's text, keeps hasChildren, leaves the node
// collapsed and adds no nodes. Once failure is cleared, the next expansion reads again and loads
// the child.
TEST(LazyTree, AFailedReadKeepsTheMarkAndIsTriedAgain) {
    Tree tree;
    tree.Reset({"oben"});
    Reader reader{{{"a"}}, "Der Ordner kann nicht gelesen werden.", 0};
    std::string error;

    EXPECT_EQ(reader.ExpandIn(tree, 0, error), Result::Failed);
    EXPECT_EQ(error, reader.failure);
    EXPECT_TRUE(tree.At(0).hasChildren);
    EXPECT_FALSE(tree.At(0).expanded);
    EXPECT_EQ(tree.Size(), 1u);

    reader.failure.clear();
    EXPECT_EQ(reader.ExpandIn(tree, 0, error), Result::Loaded);
    EXPECT_EQ(error, "");
    EXPECT_EQ(tree.Size(), 2u);
    EXPECT_EQ(reader.reads, 2);
}

// Select ignores id 7, which is not in the tree, and keeps the selection at 1. Reset replaces
// every node with one unloaded root and clears the selection. At throws out_of_range for an id
// that is gone.
TEST(LazyTree, ResetStartsAfreshAndUnknownIdsAreNotSelected) {
    Tree tree;
    tree.Reset({"oben"});
    Reader reader{{{"a"}}, {}, 0};
    std::string error;
    reader.ExpandIn(tree, 0, error);
    tree.Select(1);
    tree.Select(7);
    EXPECT_EQ(tree.Selected(), 1u);

    tree.Reset({"neu"});
    EXPECT_EQ(tree.Size(), 1u);
    EXPECT_EQ(tree.At(0).name, "neu");
    EXPECT_FALSE(tree.At(0).loaded);
    EXPECT_EQ(tree.Selected(), std::nullopt);
    EXPECT_THROW(tree.At(1), std::out_of_range);
}

} // namespace
} // namespace qv
