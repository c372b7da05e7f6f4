// The archive tree of the folder picker over the fixture store: pre-selection
// of a stored path, lazy loading, the path handed back.

#include "DavidTestStore.h"
#include "david/DvArchiveTree.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using NodeId = TDvArchiveTree::NodeId;
using ExpandResult = TDvArchiveTree::ExpandResult;

// What the store was asked for, in order.
struct Calls {
    // Filled only by CountingAccount, in call order, as "GetArchive <path>" or "GetSpecialArchive
    // <number>"; Asked counts exact lines, so "GetArchive Posteingang" never matches "GetArchive
    // Posteingang/Unterordner".
    std::vector<std::string> log;
    // Summed over every session created from one CountedStore, so two showings of the tree give
    // logons == 2 even though each showing has its own account.
    int logons = 0;
    int logoffs = 0;
    // Report folders below the user folder "user/demo" as "%USERDIR%/...",
    // the form a David server may use.
    bool userDirPaths = false;
    // Paths that GetArchive does not find.
    std::vector<std::string> unopenable;
};

// Forwards every member to the wrapped archive, so listings and lookups behave exactly like the
// fixture store; only FullPath can differ, and Archives re-wraps the subfolders so they report to
// the same Calls record.
class CountingArchive : public IDvArchive {
public:
    CountingArchive(std::shared_ptr<IDvArchive> inner, std::shared_ptr<Calls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}
    std::shared_ptr<IDvEntries> GetArchiveEntries(std::int32_t filter) override {
        return inner_->GetArchiveEntries(filter);
    }
    std::shared_ptr<IDvElement> ItemFromID(const DvVariant& id, std::int32_t flags) override {
        return inner_->ItemFromID(id, flags);
    }
    std::shared_ptr<IDvArchives> Archives() override;
    // Example with userDirPaths set: inner "user/demo/Post" comes back as "%USERDIR%/Post";
    // "user/demo" itself stays as it is, because the prefix includes the trailing slash. The flag
    // is read on every call, so a test can set it after the store is built.
    std::string FullPath() override {
        const std::string path = inner_->FullPath();
        const std::string userRoot = "user/demo/";
        return calls_->userDirPaths && path.starts_with(userRoot)
                   ? "%USERDIR%/" + path.substr(userRoot.size())
                   : path;
    }
    std::string DisplayName() override { return inner_->DisplayName(); }

private:
    std::shared_ptr<IDvArchive> inner_;
    std::shared_ptr<Calls> calls_;
};

// A null archive stays null rather than becoming a wrapper around nothing, so a folder the store
// cannot find still reaches the tree as nullptr.
std::shared_ptr<IDvArchive> Wrap(std::shared_ptr<IDvArchive> inner, std::shared_ptr<Calls> calls) {
    return inner ? std::make_shared<CountingArchive>(std::move(inner), std::move(calls)) : nullptr;
}

// Needed so that folders reached through Archives() are CountingArchive objects too and keep the
// %USERDIR% rewriting at every depth.
class CountingArchives : public IDvArchives {
public:
    CountingArchives(std::shared_ptr<IDvArchives> inner, std::shared_ptr<Calls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}
    std::int32_t Count() override { return inner_->Count(); }
    std::shared_ptr<IDvArchive> Item(std::int32_t index) override {
        return Wrap(inner_->Item(index), calls_);
    }

private:
    std::shared_ptr<IDvArchives> inner_;
    std::shared_ptr<Calls> calls_;
};

std::shared_ptr<IDvArchives> CountingArchive::Archives() {
    return std::make_shared<CountingArchives>(inner_->Archives(), calls_);
}

class CountingAccount : public IDvAccount {
public:
    CountingAccount(std::shared_ptr<IDvAccount> inner, std::shared_ptr<Calls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}
    std::string DavidRoot() override { return inner_->DavidRoot(); }
    // The call is logged before the unopenable check, so a refused path still shows up in the log;
    // unopenable paths are compared as whole, case-sensitive strings.
    std::shared_ptr<IDvArchive> GetArchive(const std::string& path) override {
        calls_->log.push_back("GetArchive " + path);
        if (std::ranges::find(calls_->unopenable, path) != calls_->unopenable.end())
            return nullptr;
        return Wrap(inner_->GetArchive(path), calls_);
    }
    // The logged number is the value before the call; the inner archive may change `number`
    // through the reference, and that change reaches the caller unchanged.
    std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t& number) override {
        calls_->log.push_back("GetSpecialArchive " + std::to_string(number));
        return Wrap(inner_->GetSpecialArchive(number), calls_);
    }
    // Counted before forwarding, so the count also covers a Logoff whose inner call throws.
    void Logoff() override {
        ++calls_->logoffs;
        inner_->Logoff();
    }

private:
    std::shared_ptr<IDvAccount> inner_;
    std::shared_ptr<Calls> calls_;
};

class CountingApplication : public IDvApplication {
public:
    CountingApplication(std::shared_ptr<IDvApplication> inner, std::shared_ptr<Calls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}
    void SetLoginOptions(std::int32_t options) override { inner_->SetLoginOptions(options); }
    // Each Logon counts once and hands back a CountingAccount sharing the same Calls, so
    // GetArchive calls from every session land in one log.
    std::shared_ptr<IDvAccount> Logon(const std::string& sixth) override {
        ++calls_->logons;
        return std::make_shared<CountingAccount>(inner_->Logon(sixth), calls_);
    }

private:
    std::shared_ptr<IDvApplication> inner_;
    std::shared_ptr<Calls> calls_;
};

// Only CreateApplication is wrapped; loading and unloading the client library and the mail
// exporter pass straight through and are not counted.
class CountingBackend : public DvBackend {
public:
    CountingBackend(std::unique_ptr<DvBackend> inner, std::shared_ptr<Calls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}
    std::shared_ptr<IDvApplication> CreateApplication() override {
        return std::make_shared<CountingApplication>(inner_->CreateApplication(), calls_);
    }
    bool LoadClientLibrary(std::string& lastError) override {
        return inner_->LoadClientLibrary(lastError);
    }
    void UnloadClientLibrary() override { inner_->UnloadClientLibrary(); }
    std::unique_ptr<IDvMailExporter> CreateMailExporter() override {
        return inner_->CreateMailExporter();
    }

private:
    std::unique_ptr<DvBackend> inner_;
    std::shared_ptr<Calls> calls_;
};

// The fixture store with every David call counted.
struct CountedStore {
    TempStore store;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    // The returned factory captures the inner factory and the shared Calls pointer by value, so
    // every backend the tree creates, one per showing, reports into the same record.
    DvBackendFactory Factory() const {
        return [inner = store.Factory(), calls = calls] {
            return std::make_unique<CountingBackend>(inner(), calls);
        };
    }
    long Asked(const std::string& call) const {
        return std::count(calls->log.begin(), calls->log.end(), call);
    }
};

// The captions from the top node down to `id`, joined by "/".
std::string CaptionPath(const TDvArchiveTree& tree, NodeId id) {
    // Walks from `id` up through each parent and prepends its caption until a node has no parent,
    // e.g. Unterordner gives "David Archiv/Posteingang/Unterordner".
    std::string path = tree.At(id).Caption;
    for (auto parent = tree.At(id).parent; parent; parent = tree.At(*parent).parent)
        path = tree.At(*parent).Caption + "/" + path;
    return path;
}

std::vector<std::string> ChildCaptions(const TDvArchiveTree& tree, NodeId id) {
    std::vector<std::string> captions;
    for (const NodeId child : tree.At(id).children)
        captions.push_back(tree.At(child).Caption);
    return captions;
}

// Linear search over the direct children only; on a miss it records a non-fatal failure and
// returns `parent`, so the test goes on and later checks fail on the wrong node instead of
// crashing.
NodeId ChildNamed(const TDvArchiveTree& tree, NodeId parent, const std::string& caption) {
    for (const NodeId child : tree.At(parent).children)
        if (tree.At(child).Caption == caption)
            return child;
    ADD_FAILURE() << "no child " << caption << " below " << CaptionPath(tree, parent);
    return parent;
}

// Opens the tree on `stored` and pre-selects it.
void Show(TDvArchiveTree& tree, const std::string& stored) {
    // Must be set before Open, because PreSelect walks this stored path and rewrites it with the
    // captions it finds.
    tree.ArcPath = stored;
    std::string err;
    // ASSERT_* inside a void helper returns from Show only; the calling test keeps running and its
    // own checks then report the follow-on failures.
    ASSERT_TRUE(tree.Open(err)) << err;
    ASSERT_TRUE(tree.PreSelect(err)) << err;
    ASSERT_TRUE(tree.Selected());
}

} // namespace

TEST(DvArchiveTree, PreSelectsTheStoredPathAndOkHandsBackDavidsPath) {
    const struct {
        const char* stored;
        // Folders created in the store first.
        std::vector<std::string> extraFolders;
        // Captions from the top node to the node selected after showing.
        std::string selected;
        // ArcPath right after PreSelect: the captions of the folders found, joined by "/", empty
        // when the walk stays at the top node; afterOk is ArcPath after Confirm, where the top
        // node becomes "%ARCHIVEROOT%".
        std::string afterShow;
        std::string afterOk;
    } cases[] = {
        {"", {}, "David Archiv", "", "%ARCHIVEROOT%"},
        {"%archiveRoot%", {}, "David Archiv", "", "%ARCHIVEROOT%"},
        {"%ARCHIVEROOT%", {}, "David Archiv", "", "%ARCHIVEROOT%"},
        {"posteingang/UNTERORDNER",
         {},
         "David Archiv/Posteingang/Unterordner",
         "Posteingang/Unterordner",
         "Posteingang/Unterordner"},
        {"Posteingang/Unterordner/",
         {},
         "David Archiv/Posteingang/Unterordner",
         "Posteingang/Unterordner",
         "Posteingang/Unterordner"},
        {"Gibtsnicht/Unterordner", {}, "David Archiv", "", "%ARCHIVEROOT%"},
        {"Posteingang/Gibtsnicht/Unterordner",
         {},
         "David Archiv/Posteingang",
         "Posteingang",
         "Posteingang"},
        {"/Posteingang", {}, "David Archiv", "", "%ARCHIVEROOT%"},
        // Of captions equal without regard to case the last one counts.
        {"Posteingang/UNTERORDNER",
         {"Posteingang/unterordner"},
         "David Archiv/Posteingang/unterordner",
         "Posteingang/unterordner",
         "Posteingang/unterordner"},
        // Not walked from the top: the top-level "Post" is another folder.
        {"%userdir%/Post", {"Post"}, "David Archiv", "", "%ARCHIVEROOT%"},
    };
    // Each case gets a fresh TempStore and tree, so folders created for one case, such as "Post"
    // or "unterordner", never show up in another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempStore store;
        for (const auto& folder : c.extraFolders)
            fs::create_directories(store.Archive(folder));
        TDvArchiveTree tree(store.Factory());
        Show(tree, c.stored);
        const NodeId selected = *tree.Selected();
        EXPECT_EQ(CaptionPath(tree, selected), c.selected);
        EXPECT_EQ(tree.ArcPath, c.afterShow);
        // Pre-selection must have expanded every ancestor of the selected node so that it is
        // visible; the selected node itself is not required to be expanded.
        for (auto parent = tree.At(selected).parent; parent; parent = tree.At(*parent).parent)
            EXPECT_TRUE(tree.At(*parent).expanded) << CaptionPath(tree, *parent);
        tree.Confirm();
        EXPECT_EQ(tree.ArcPath, c.afterOk);
    }
}

TEST(DvArchiveTree, ExpandingLoadsEachFolderOnceWithCaptionsAndPaths) {
    CountedStore store;
    TDvArchiveTree tree(store.Factory());
    Show(tree, "");
    EXPECT_EQ(tree.UserRoot(), "user/demo");
    // Size 1 means only the top node exists; its hasChildren mark is set without anything being
    // read, which is what makes the later counts of store calls meaningful.
    EXPECT_EQ(tree.Size(), 1u); // nothing read before the first expansion
    EXPECT_TRUE(tree.At(TDvArchiveTree::RootNode).hasChildren);

    std::string err;
    EXPECT_EQ(tree.Expand(TDvArchiveTree::RootNode, err), ExpandResult::Loaded);
    EXPECT_THAT(ChildCaptions(tree, TDvArchiveTree::RootNode),
                ElementsAre("Erledigt", "Fehler", "Posteingang", "user"));
    const NodeId inbox = ChildNamed(tree, TDvArchiveTree::RootNode, "Posteingang");
    EXPECT_EQ(tree.At(inbox).path, "Posteingang");
    EXPECT_TRUE(tree.At(inbox).hasChildren);
    EXPECT_FALSE(tree.At(inbox).loaded);

    // Round 0 reads Posteingang; round 1 shows that collapsing keeps the loaded children, so the
    // second expansion of it and every expansion of the top node report AlreadyLoaded without a
    // new store call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(tree.Expand(inbox, err),
                  round == 0 ? ExpandResult::Loaded : ExpandResult::AlreadyLoaded);
        EXPECT_TRUE(tree.At(inbox).expanded);
        tree.Collapse(inbox);
        EXPECT_FALSE(tree.At(inbox).expanded);
        EXPECT_EQ(tree.Expand(TDvArchiveTree::RootNode, err), ExpandResult::AlreadyLoaded);
    }
    EXPECT_THAT(ChildCaptions(tree, inbox), ElementsAre("Unterordner"));
    // The top level is read through special archive number 0; exactly one request each for it and
    // for Posteingang proves that neither collapsing nor expanding again reread them.
    EXPECT_EQ(store.Asked("GetSpecialArchive 0"), 1);
    EXPECT_EQ(store.Asked("GetArchive Posteingang"), 1);

    tree.Select(ChildNamed(tree, inbox, "Unterordner"));
    EXPECT_EQ(tree.ArcPath, "Posteingang/Unterordner");
    // Selecting the top node clears ArcPath to ""; only Confirm turns the top node into
    // "%ARCHIVEROOT%".
    tree.Select(TDvArchiveTree::RootNode);
    EXPECT_EQ(tree.ArcPath, "");
}

// The walk stops on Erledigt without expanding it, so it still carries the optimistic hasChildren
// mark; only an expansion learns that it is empty.
TEST(DvArchiveTree, FolderWithoutSubfoldersLosesItsMarkAndIsNotAskedAgain) {
    CountedStore store;
    TDvArchiveTree tree(store.Factory());
    Show(tree, "Erledigt");
    const NodeId done = *tree.Selected();
    ASSERT_EQ(tree.At(done).Caption, "Erledigt");
    EXPECT_TRUE(tree.At(done).hasChildren); // the walk ends here, unexpanded

    std::string err;
    EXPECT_EQ(tree.Expand(done, err), ExpandResult::NoChildren);
    EXPECT_FALSE(tree.At(done).hasChildren);
    EXPECT_FALSE(tree.At(done).expanded);
    EXPECT_THAT(tree.At(done).children, IsEmpty());
    // The second expansion answers NoChildren from the cleared mark alone: across the walk and
    // both expansions the store is asked for "Erledigt" only once.
    EXPECT_EQ(tree.Expand(done, err), ExpandResult::NoChildren);
    EXPECT_EQ(store.Asked("GetArchive Erledigt"), 1);
}

// Moving the folder away after the tree is shown makes it unopenable only for the expansion; a
// Failed expansion leaves loaded false and hasChildren true, so putting the folder back lets the
// next Expand load it normally and clear err.
TEST(DvArchiveTree, FolderThatCannotBeOpenedReportsKeepsItsMarkAndIsTriedAgain) {
    TempStore store;
    TDvArchiveTree tree(store.Factory());
    Show(tree, "Posteingang");
    const NodeId inbox = *tree.Selected();
    const fs::path saved = store.Root() / "saved";
    fs::rename(store.Archive("Posteingang"), saved);

    std::string err;
    EXPECT_EQ(tree.Expand(inbox, err), ExpandResult::Failed);
    EXPECT_EQ(err, "Der David-Ordner \"Posteingang\" kann nicht geöffnet werden.");
    EXPECT_TRUE(tree.At(inbox).hasChildren);
    EXPECT_FALSE(tree.At(inbox).loaded);
    EXPECT_FALSE(tree.At(inbox).expanded);

    fs::rename(saved, store.Archive("Posteingang"));
    EXPECT_EQ(tree.Expand(inbox, err), ExpandResult::Loaded);
    EXPECT_EQ(err, "");
    EXPECT_THAT(ChildCaptions(tree, inbox), ElementsAre("Unterordner"));
}

// With Posteingang refused, PreSelect fails but still selects the last node it reached and
// shortens ArcPath to that node's path, dropping the unread rest "Unterordner".
TEST(DvArchiveTree, WalkStopsAtAFolderThatCannotBeReadAndReports) {
    CountedStore store;
    store.calls->unopenable = {"Posteingang"};
    TDvArchiveTree tree(store.Factory());
    tree.ArcPath = "Posteingang/Unterordner";
    std::string err;
    ASSERT_TRUE(tree.Open(err)) << err;
    EXPECT_FALSE(tree.PreSelect(err));
    EXPECT_EQ(err, "Der David-Ordner \"Posteingang\" kann nicht geöffnet werden.");
    EXPECT_EQ(CaptionPath(tree, *tree.Selected()), "David Archiv/Posteingang");
    EXPECT_EQ(tree.ArcPath, "Posteingang");
}

// The node keeps the path David reports ("%USERDIR%/Post"), but the tree opens the folder by its
// real path below UserRoot(), as the "GetArchive user/demo/Post" log line shows.
TEST(DvArchiveTree, UserDirPathsAreOpenedBelowTheUserRoot) {
    CountedStore store;
    store.calls->userDirPaths = true;
    TDvArchiveTree tree(store.Factory());
    Show(tree, "user/demo");
    const NodeId demo = *tree.Selected();
    std::string err;
    ASSERT_EQ(tree.Expand(demo, err), ExpandResult::Loaded) << err;
    const NodeId post = ChildNamed(tree, demo, "Post");
    EXPECT_EQ(tree.At(post).path, "%USERDIR%/Post");

    EXPECT_EQ(tree.Expand(post, err), ExpandResult::NoChildren) << err;
    EXPECT_THAT(store.calls->log, Contains("GetArchive user/demo/Post"));
    tree.Select(post);
    tree.Confirm();
    EXPECT_EQ(tree.ArcPath, "%USERDIR%/Post"); // stored as David reports it
}

// The second Open logs off the first session before logging on again (two logons, one logoff), and
// the tree is rebuilt from scratch to the same size by walking the confirmed path; Close ends the
// second session.
TEST(DvArchiveTree, EachShowingOpensANewSessionAndStartsAfresh) {
    CountedStore store;
    TDvArchiveTree tree(store.Factory());
    Show(tree, "Posteingang/Unterordner");
    const std::size_t walked = tree.Size();
    EXPECT_GT(walked, 1u);
    tree.Confirm();

    Show(tree, tree.ArcPath);
    EXPECT_EQ(store.calls->logons, 2);
    EXPECT_EQ(store.calls->logoffs, 1);
    EXPECT_EQ(tree.Size(), walked);
    EXPECT_EQ(CaptionPath(tree, *tree.Selected()), "David Archiv/Posteingang/Unterordner");

    tree.Close();
    EXPECT_EQ(store.calls->logoffs, 2);
}

// Deleting the archive folder makes the login fail. Open then reports the missing folder's full
// path and leaves ArcPath untouched, and a later Expand of the top node fails with its own,
// shorter message.
TEST(DvArchiveTree, WithoutDavidLoginTheTreeIsNotShown) {
    TempStore store;
    fs::remove_all(store.Archive());
    RecordingEventLog events; // the failed login goes to the event log
    TDvArchiveTree tree(store.Factory());
    tree.ArcPath = "Posteingang";
    std::string err;
    EXPECT_FALSE(tree.Open(err));
    EXPECT_EQ(err, "Die David-Ordner können nicht angezeigt werden.\nDas David-Archiv wurde "
                   "nicht gefunden: " +
                       (store.Root() / "archive").string());
    EXPECT_EQ(tree.ArcPath, "Posteingang");
    EXPECT_EQ(tree.Expand(TDvArchiveTree::RootNode, err), ExpandResult::Failed);
    EXPECT_EQ(err, "Das David-Archiv kann nicht geöffnet werden.");
}
