/*
 * Backs the David folder picker's tree. Open starts a fresh session and a tree holding only the
 * top node. PreSelect walks the stored path through that tree. Expand fills a node's children from
 * the session only when the lazy tree asks for them. Select keeps ArcPath equal to the chosen
 * node's path, and Confirm turns an empty choice into the archive-root placeholder. Open must come
 * before any expansion, because ArchiveOf throws while no session exists. Close drops the session
 * but leaves the loaded nodes in place.
 */
#include "david/DvArchiveTree.h"

#include "common/TextCase.h"
#include "common/U_misc.h"
#include "david/DvGuard.h"
#include "david/DvPlaceholders.h"

#include <string_view>

namespace qv {

namespace {

constexpr std::string_view kRootCaption = "David Archiv";
constexpr std::int32_t kSpecialArchiveTop = 0;
constexpr std::int32_t kSpecialArchiveUser = 100;

// The top node has no path, so selecting it leaves ArcPath empty until Confirm replaces it.
DvArchiveFolder TopFolder() {
    return {std::string(kRootCaption), {}};
}

} // namespace

TDvArchiveTree::TDvArchiveTree(DvBackendFactory factory) : factory_(std::move(factory)) {
    tree_.Reset(TopFolder());
}

TDvArchiveTree::~TDvArchiveTree() = default;

bool TDvArchiveTree::Open(std::string& ErrStr) {
    ErrStr.clear();
    // The earlier session goes first, so its backend (and, on Windows, its COM initialisation)
    // ends before the new session creates its own.
    Close();
    userRoot_.clear();
    // The stored path is taken here because PreSelect's Select calls overwrite ArcPath.
    storedPath_ = ArcPath;
    tree_.Reset(TopFolder());
    david = std::make_unique<TDvApiWrapper>(factory_);
    if (!david->IsLoggedIn()) {
        // The session's reason: a refused login, or the store's folder that
        // is not there.
        ErrStr = "Die David-Ordner können nicht angezeigt werden.\n" + david->StartError();
        return false;
    }
    try {
        if (const auto user = david->GetSpecialArchive(kSpecialArchiveUser))
            userRoot_ = user->FullPath();
    } catch (...) {
        // Without a user root, "%USERDIR%" paths simply cannot be opened.
    }
    return true;
}

bool TDvArchiveTree::PreSelect(std::string& ErrStr) {
    ErrStr.clear();
    Select(RootNode);
    // A "%USERDIR%" path is not walked: the tree has no node for the user
    // root, and walking its parts from the top node would pre-select a
    // namesake folder elsewhere, which OK would then store instead.
    if (storedPath_.empty() || SameTextNoCase(storedPath_, kArchiveRootPlaceholder) ||
        StartsWithNoCase(storedPath_, kUserDirPlaceholder))
        return true;
    NodeId current = RootNode;
    // Example: "Mail/Inbox" splits into "Mail" and "Inbox". The top node is expanded and "Mail" is
    // selected; then "Mail" is expanded and "Inbox" is looked up among its children. A part that
    // is not found stops the walk, leaving the deepest folder found selected, and the call still
    // returns true.
    for (const auto& part : SplitString(storedPath_, "/")) {
        if (Expand(current, ErrStr) == ExpandResult::Failed)
            return false;
        const auto child = ChildByCaption(current, part);
        if (!child)
            break;
        Select(*child);
        current = *child;
    }
    return true;
}

TDvArchiveTree::ExpandResult TDvArchiveTree::Expand(NodeId id, std::string& ErrStr) {
    return tree_.Expand(
        id, ErrStr,
        [this](NodeId parent, std::string& error) -> std::optional<std::vector<DvArchiveFolder>> {
            try {
                return SubFolders(parent);
            } catch (...) {
                error = CurrentErrorText();
                return std::nullopt;
            }
        });
}

void TDvArchiveTree::Select(NodeId id) {
    ArcPath = tree_.At(id).path;
    tree_.Select(id);
}

void TDvArchiveTree::Confirm() {
    if (ArcPath.empty())
        ArcPath = kArchiveRootPlaceholder;
}

void TDvArchiveTree::Close() {
    david.reset();
}

std::shared_ptr<IDvArchive> TDvArchiveTree::ArchiveOf(NodeId id) {
    if (!david)
        throw DvError("Es besteht keine Verbindung zu David.");
    // The top node has an empty path, so it is opened as a special archive instead of by path.
    if (id == RootNode) {
        if (auto top = david->GetSpecialArchive(kSpecialArchiveTop))
            return top;
        throw DvError("Das David-Archiv kann nicht geöffnet werden.");
    }
    const std::string path = TDvApiWrapper::UserDirFromEv(tree_.At(id).path, userRoot_);
    if (auto archive = david->GetArchive(path))
        return archive;
    throw DvError("Der David-Ordner \"" + path + "\" kann nicht geöffnet werden.");
}

std::vector<DvArchiveFolder> TDvArchiveTree::SubFolders(NodeId id) {
    std::vector<DvArchiveFolder> folders;
    const auto archives = ArchiveOf(id)->Archives();
    // A null list counts as no sub-folders, so the node expands to no children instead of failing.
    const std::int32_t count = archives ? archives->Count() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto sub = archives->Item(i);
        folders.push_back({sub->DisplayName(), sub->FullPath()});
    }
    return folders;
}

std::optional<TDvArchiveTree::NodeId>
TDvArchiveTree::ChildByCaption(NodeId parent, const std::string& caption) const {
    std::optional<NodeId> found;
    for (const NodeId child : tree_.At(parent).children)
        if (SameTextNoCase(tree_.At(child).Caption, caption))
            found = child; // the last match counts
    return found;
}

} // namespace qv
