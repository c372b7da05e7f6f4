// The ELO folder picker's tree: the top folder, sub-folders read once when
// opened, the current target pre-selected, and failures reported.

#include "elo/EloFolderTree.h"
#include "tests/support/FakeEloFolders.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Result = TEloFolderTree::ExpandResult;

// FakeEloFolders holds a top folder with id 1 and sub-folders beneath it. The added document 5000
// lies in folder 210. PreSelect succeeds in every row. Only a folder id reached in the tree
// becomes the selection. Zero, a negative id, an unknown id and a document id all leave the top,
// id 1, selected.
TEST(EloFolderTree, PreSelectsTheCurrentTargetOrKeepsTheTop) {
    const struct {
        std::int32_t current;
        std::optional<std::int32_t> selected;
    } cases[] = {
        {210, 210},         // two levels down
        {100, 100}, {1, 1}, // the top itself
        {0, 1},             // no target yet
        {-1, 1},            // emptied field
        {999, 1},           // no such entry
        {5000, 1},          // a document: no folder to select
    };
    for (const auto& c : cases) {
        test::FakeEloFolders folders;
        // A document under an existing folder shows that PreSelect follows only folders, even when
        // the entry's parent could be reached.
        folders.Add({5000, "Rechnung.pdf", 210, false});
        TEloFolderTree tree(folders);
        std::string error;
        ASSERT_TRUE(tree.Open(error)) << error;
        EXPECT_TRUE(tree.PreSelect(c.current, error)) << c.current << ": " << error;
        EXPECT_EQ(tree.SelectedId(), c.selected) << c.current;
    }
}

// Expanding the root reads folder 1's children once. A collapse followed by another expand answers
// AlreadyLoaded, and childCalls[1] stays 1. Node index 0 is the node that Expand(RootNode) filled.
// A folder that turns out to have no children answers NoChildren and loses its hasChildren mark,
// so it no longer looks expandable.
TEST(EloFolderTree, SubFoldersAreReadOnceAndAnEmptyFolderLosesItsMark) {
    test::FakeEloFolders folders;
    TEloFolderTree tree(folders);
    std::string error;
    ASSERT_TRUE(tree.Open(error));
    EXPECT_EQ(tree.Expand(TEloFolderTree::RootNode, error), Result::Loaded);
    ASSERT_EQ(tree.At(0).children.size(), 3u);
    EXPECT_EQ(tree.At(tree.At(0).children[1]).entry.name, "Rechnungen");
    tree.Collapse(0);
    EXPECT_EQ(tree.Expand(0, error), Result::AlreadyLoaded);
    EXPECT_EQ(folders.childCalls[1], 1) << "asked once";

    const auto faxes = tree.At(0).children[2];
    EXPECT_EQ(tree.Expand(faxes, error), Result::NoChildren);
    EXPECT_FALSE(tree.At(faxes).hasChildren);
}

// While folder 200 cannot be read, PreSelect(210) fails with a message naming that folder and
// leaves the top selected, because 210 is reached through 200. A failed Expand keeps the
// hasChildren mark, so the same node loads once reading works again. Open fails with the same
// message form when the top folder 1 itself cannot be read.
TEST(EloFolderTree, FailuresAreReportedAndTriedAgain) {
    test::FakeEloFolders folders;
    folders.failing = {200};
    TEloFolderTree tree(folders);
    std::string error;
    ASSERT_TRUE(tree.Open(error));
    EXPECT_FALSE(tree.PreSelect(210, error));
    EXPECT_EQ(error, "Der Ordner 200 kann nicht gelesen werden.");
    EXPECT_EQ(tree.SelectedId(), 1);

    // The result is ignored. This call only fills the root's children so that the invoices folder
    // can be taken by its position.
    tree.Expand(0, error);
    const auto invoices = tree.At(0).children[1];
    EXPECT_EQ(tree.Expand(invoices, error), Result::Failed);
    EXPECT_TRUE(tree.At(invoices).hasChildren) << "the mark stays";
    folders.failing.clear();
    EXPECT_EQ(tree.Expand(invoices, error), Result::Loaded);

    folders.failing = {1};
    EXPECT_FALSE(tree.Open(error));
    EXPECT_EQ(error, "Der Ordner 1 kann nicht gelesen werden.");
}

} // namespace
} // namespace qv
