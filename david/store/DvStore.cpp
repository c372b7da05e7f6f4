/*
 * Provides a David backend that works on a folder tree on disk instead of a running David.
 * StoreBackend creates one StoreContext, and every object it leads to shares it.
 * StoreApplication::Logon checks the tree and records the archive folder in that context, so it
 * must come before any archive is opened. StoreAccount turns path texts and special numbers into
 * StoreArchive objects, with each folder name matched case-insensitively and replaced by its
 * spelling on disk. StoreArchive::List reads a folder into a Listing of EntryRecords identified by
 * a device:inode FileKey; StoreEntries hands out StoreElements over that listing, and ItemFromID
 * looks ids up through the listing's sorted key index.
 */
#include "david/store/DvStore.h"

#include "common/ErrorText.h"
#include "common/ParseInteger.h"
#include "common/TextCase.h"
#include "common/U_misc.h"
#include "common/platform/Process.h"
#include "common/platform/RegularFile.h"
#include "david/DvFiles.h"
#include "david/DvPlaceholders.h"
#include "david/store/DvStoreImpl.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

namespace qv {

namespace dvstore {

namespace {

constexpr std::string_view kArchiveFolder = "archive";
constexpr std::string_view kUserFolder = "user";
// The client folder is looked up below the root case-insensitively, one name per level.
const std::vector<std::string> kClientFolder = {"Clients", "Windows"};
// The numbers GetSpecialArchive accepts: 0 is the archive root, 100 is the user's own folder.
constexpr std::int32_t kSpecialArchiveRoot = 0;
constexpr std::int32_t kSpecialArchiveUser = 100;

// Dot names are left out of every listing. ReadFolder still checks them for interrupted-change
// markers.
bool IsHidden(const std::string& name) {
    return name.starts_with('.');
}

bool IsDirectory(const fs::path& path) {
    // The error_code overload makes an unreadable or missing path count as "not a directory"
    // instead of throwing.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A folder below the archive: a symbolic link to a folder is none, so no
// folder name leads out of the archive.
bool IsRealFolder(const fs::path& path) {
    return platform::KindOfEntry(path.string()) == platform::EntryKind::Directory;
}

// The state is carried along so that Open can hand the last folder's state to StoreArchive without
// looking at it again.
struct FoundFolder {
    fs::path path;
    platform::FileState state;
};

// The folder `name` in `folder`, spelled as on disk; nothing when there is
// none or the name is taken by something else. The exact spelling is looked
// at once; only when it is missing is the folder read.
std::optional<FoundFolder> FindFolderNoCase(const fs::path& folder, const std::string& name) {
    const fs::path exact = folder / name;
    platform::FileState state = platform::StateOfEntry(exact.string());
    if (state.kind == platform::EntryKind::Directory)
        return FoundFolder{exact, state};
    // A file or link that has the exact name ends the search; no other spelling is tried.
    if (state.kind != platform::EntryKind::Missing)
        return std::nullopt;
    const auto found = FindChildNoCase(folder, name);
    if (!found)
        return std::nullopt;
    // The match found by reading the folder is checked again, so a non-folder with that name gives
    // nothing.
    state = platform::StateOfEntry(found->string());
    if (state.kind != platform::EntryKind::Directory)
        return std::nullopt;
    return FoundFolder{*found, state};
}

// Folder names of a path text, split at "/" and "\".
std::vector<std::string> PathParts(std::string_view path, const std::string& original) {
    std::vector<std::string> parts;
    std::string part;
    // "." and ".." are rejected, so no part can step out of the archive; an embedded NUL is
    // rejected too. Empty parts are dropped: "a\\b//c" gives {"a","b","c"}. `original` is used
    // only in the message.
    const auto flush = [&] {
        if (part == "." || part == ".." || part.find('\0') != std::string::npos)
            throw DvError("Der Ordnerpfad \"" + original + "\" ist ungültig.");
        if (!part.empty())
            parts.push_back(part);
        part.clear();
    };
    for (const char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    // Takes the text after the last separator; a trailing separator leaves an empty part, which is
    // dropped.
    flush();
    return parts;
}

struct KindOfType {
    fs::file_type type;
    platform::EntryKind kind;
};
// Every file type missing from this table maps to Other in EntryKindOf.
constexpr std::array<KindOfType, 8> kKindsOfType = {{
    {fs::file_type::not_found, platform::EntryKind::Missing},
    {fs::file_type::regular, platform::EntryKind::Regular},
    {fs::file_type::directory, platform::EntryKind::Directory},
    {fs::file_type::symlink, platform::EntryKind::SymbolicLink},
    {fs::file_type::fifo, platform::EntryKind::Fifo},
    {fs::file_type::socket, platform::EntryKind::Socket},
    {fs::file_type::character, platform::EntryKind::CharacterDevice},
    {fs::file_type::block, platform::EntryKind::BlockDevice},
}};

platform::EntryKind EntryKindOf(fs::file_type type) {
    for (const auto& entry : kKindsOfType)
        if (entry.type == type)
            return entry.kind;
    return platform::EntryKind::Other;
}

// The kind of a listed entry; most file systems tell it in the listing itself,
// so no further look at the entry is needed. A link is never followed.
platform::EntryKind KindOfListed(const fs::directory_entry& entry) {
    std::error_code ec;
    // The link test comes first because is_regular_file follows links; a link to a file must not
    // count as a regular file.
    if (entry.is_symlink(ec))
        return platform::EntryKind::SymbolicLink;
    if (entry.is_regular_file(ec))
        return platform::EntryKind::Regular;
    return EntryKindOf(entry.symlink_status(ec).type());
}

std::string SkippedLine(const fs::path& path, platform::EntryKind kind) {
    return "Übersprungen: " + path.string() + " ist " + std::string(platform::EntryKindText(kind)) +
           " und wird nicht gelesen.";
}

// A half-done move or delete that a read-only listing leaves for the next pass.
std::string InterruptedLine(const fs::path& note) {
    return "Unterbrochen: " + note.string() +
           " zeigt ein nicht beendetes Verschieben oder Löschen; der nächste Importlauf bringt "
           "es in Ordnung.";
}

std::string SkippedSidecarLine(const fs::path& element, const fs::path& sidecar,
                               platform::EntryKind kind) {
    return "Übersprungen: " + element.string() + ", denn seine Zusatzdatei " + sidecar.string() +
           " ist " + std::string(platform::EntryKindText(kind)) +
           "; das Element bleibt unverändert im Ordner.";
}

// E-mail and fax each have their own bit, and every other type shares one. List drops an entry
// whose bit is not in the filter, so a filter of -1 keeps all.
std::int32_t FilterBitOf(std::int32_t type) {
    switch (type) {
    case kDvTypeEMail:
        return kDvStoreFilterEMail;
    case kDvTypeFax:
        return kDvStoreFilterFax;
    default:
        return kDvStoreFilterOther;
    }
}

template <class Member> class VectorCollection : public IDvCollection<Member> {
public:
    explicit VectorCollection(std::vector<std::shared_ptr<Member>> members)
        : members_(std::move(members)) {}
    std::int32_t Count() override { return static_cast<std::int32_t>(members_.size()); }
    std::shared_ptr<Member> Item(std::int32_t index) override {
        // Indexes are zero-based.
        if (index < 0 || index >= Count())
            throw DvError("Ungültiger Index " + std::to_string(index) + " in der Auflistung.");
        return members_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::shared_ptr<Member>> members_;
};

// The elements of a listing; element objects are made when asked for and
// share the entry's state, so a listing of many files stays small.
class StoreEntries : public IDvEntries {
public:
    StoreEntries(std::shared_ptr<StoreContext> context, std::shared_ptr<Listing> listing)
        : context_(std::move(context)), listing_(std::move(listing)) {}

    std::int32_t Count() override { return static_cast<std::int32_t>(listing_->entries.size()); }
    std::shared_ptr<IDvElement> Item(std::int32_t index) override {
        // A new StoreElement is made on each call. Two calls for the same index give separate
        // objects over the same shared record.
        return std::make_shared<StoreElement>(context_, listing_, Position(index));
    }
    // Positions index listing->entries, which List never reorders once built; only byKey is
    // sorted.
    bool ItemsStayPut() override { return true; }
    // Answers from the listing without making an element. A malformed sidecar gives an empty
    // value.
    std::optional<DvVariant> ListedSymNumber(std::int32_t index) override {
        const EntryRecord& record = listing_->entries[Position(index)];
        // A file gone since it was listed: reading the element says so.
        if (!record.listedKey.Present())
            return std::nullopt;
        return record.symNumberEmpty ? DvVariant() : DvVariant(record.symNumber);
    }

private:
    std::uint32_t Position(std::int32_t index) {
        if (index < 0 || index >= Count())
            throw DvError("Ungültiger Index " + std::to_string(index) + " in der Auflistung.");
        return static_cast<std::uint32_t>(index);
    }

    std::shared_ptr<StoreContext> context_;
    std::shared_ptr<Listing> listing_;
};

class StoreAccount : public IDvAccount {
public:
    explicit StoreAccount(std::shared_ptr<StoreContext> context) : context_(std::move(context)) {}

    std::string DavidRoot() override { return context_->root.string(); }

    // Trailing NULs are stripped first, so a text of only NULs counts as no folder.
    std::shared_ptr<IDvArchive> GetArchive(const std::string& path) override {
        std::string text = path;
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        if (text.empty())
            throw DvError("Es wurde kein Ordner angegeben.");
        std::vector<std::string> base;
        std::string_view rest = text;
        // A text without a placeholder, like one with the archive root placeholder, is read
        // relative to the archive root. The user placeholder puts the user's folder parts in
        // front, so the placeholder followed by "/x" opens {user folder, account folder, "x"}.
        if (const auto root = StartsWithNoCase(text, kArchiveRootPlaceholder)) {
            rest.remove_prefix(*root);
        } else if (const auto user = StartsWithNoCase(text, kUserDirPlaceholder)) {
            base = UserParts();
            rest.remove_prefix(*user);
        }
        // The whole text is passed for the message, so the error shows what the caller gave.
        std::vector<std::string> parts = PathParts(rest, text);
        parts.insert(parts.begin(), base.begin(), base.end());
        return Open(parts, text);
    }

    std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t& number) override {
        // The root archive is made without any lookup and with no folder state, so FolderIdentity
        // reads the folder when asked.
        if (number == kSpecialArchiveRoot)
            return std::make_shared<StoreArchive>(context_, std::vector<std::string>{});
        if (number == kSpecialArchiveUser)
            return Open(UserParts(), std::string(kUserFolder) + "/" + context_->account);
        throw DvError("Das Sonderarchiv " + std::to_string(number) + " gibt es nicht.");
    }

    void Logoff() override {}

private:
    std::vector<std::string> UserParts() const {
        // The user folder must be a real folder, not a link. The two names are returned as spelled
        // on disk, not as configured.
        const auto found =
            ResolveNoCase(context_->archiveRoot, {std::string(kUserFolder), context_->account});
        if (!found || !IsRealFolder(*found))
            throw DvError("Der Benutzerordner \"" + std::string(kUserFolder) + "/" +
                          context_->account + "\" wurde nicht gefunden.");
        return {found->parent_path().filename().string(), found->filename().string()};
    }

    // The archive of `parts`, with the names spelled as on disk.
    std::shared_ptr<IDvArchive> Open(const std::vector<std::string>& parts,
                                     const std::string& shownPath) {
        // Each part is matched in turn below the archive root, and its spelling on disk replaces
        // the name given. With no parts, `state` stays default-constructed.
        std::vector<std::string> actual;
        fs::path current = context_->archiveRoot;
        platform::FileState state;
        for (const auto& part : parts) {
            auto next = FindFolderNoCase(current, part);
            if (!next)
                throw DvError("Der David-Ordner \"" + shownPath + "\" wurde nicht gefunden.");
            current = std::move(next->path);
            state = next->state;
            actual.push_back(current.filename().string());
        }
        return std::make_shared<StoreArchive>(context_, std::move(actual), state);
    }

    std::shared_ptr<StoreContext> context_;
};

class StoreApplication : public IDvApplication {
public:
    explicit StoreApplication(std::shared_ptr<StoreContext> context)
        : context_(std::move(context)) {}

    // Only the value 1 lets Logon succeed.
    void SetLoginOptions(std::int32_t options) override { loginOptions_ = options; }

    std::shared_ptr<IDvAccount> Logon(const std::string& sixthArgument) override {
        // The argument is compared case-insensitively, so "auth" is accepted as well.
        if (!SameTextNoCase(sixthArgument, "AUTH"))
            throw DvError("Unbekannte Anmeldeart \"" + sixthArgument + "\".");
        if (loginOptions_ != 1)
            throw DvError("Die Anmeldeoptionen sind nicht gesetzt.");
        if (!IsDirectory(context_->root))
            throw DvError("Der Ordner der David-Ablage wurde nicht gefunden: " +
                          context_->root.string());
        const auto archive = FindChildNoCase(context_->root, kArchiveFolder);
        if (!archive || !IsDirectory(*archive))
            throw DvError("Das David-Archiv wurde nicht gefunden: " +
                          (context_->root / kArchiveFolder).string());
        // Written into the shared context; from now on every account and archive of this backend
        // resolves paths below it.
        context_->archiveRoot = *archive;
        return std::make_shared<StoreAccount>(context_);
    }

private:
    std::shared_ptr<StoreContext> context_;
    std::int32_t loginOptions_ = 0;
};

class StoreBackend : public DvBackend {
public:
    explicit StoreBackend(const DvStoreOptions& options)
        : context_(std::make_shared<StoreContext>()) {
        context_->root = options.root;
        // An empty account falls back to the login name, and an empty export folder to the system
        // temp directory.
        context_->account = options.account.empty() ? platform::LoginName() : options.account;
        context_->exportFolder = options.exportFolder.empty() ? fs::temp_directory_path()
                                                              : fs::path(options.exportFolder);
        context_->readOnly = options.readOnly;
    }

    std::shared_ptr<IDvApplication> CreateApplication() override {
        return std::make_shared<StoreApplication>(context_);
    }

    bool LoadClientLibrary(std::string& lastError) override {
        // Nothing is loaded; success means only that Clients/Windows exists below the root,
        // matched case-insensitively.
        const auto client = ResolveNoCase(context_->root, kClientFolder);
        if (client && IsDirectory(*client))
            return true;
        lastError = "Der David-Client wurde nicht gefunden (es fehlt der Ordner " +
                    (context_->root / "Clients" / "Windows").string() + ").";
        return false;
    }

    void UnloadClientLibrary() override {}

    std::unique_ptr<IDvMailExporter> CreateMailExporter() override {
        // The exporter gets the same shared context as the archives.
        return MakeStoreMailExporter(context_);
    }

private:
    std::shared_ptr<StoreContext> context_;
};

} // namespace

ElementKind KindOfFile(const std::string& fileName) {
    // Only the text after the last dot counts, and it is case-folded: "A.EML" is an e-mail,
    // "b.tar.001" is a fax, and a name without a dot is Other.
    const auto dot = fileName.rfind('.');
    const std::string ext =
        dot == std::string::npos ? std::string() : FoldCase(fileName.substr(dot));
    if (ext == ".eml")
        return ElementKind::EMail;
    if (ext == ".001")
        return ElementKind::Fax;
    if (ext == kSidecarSuffix)
        return ElementKind::SidecarOnly;
    return ElementKind::Other;
}

std::int32_t DefaultType(ElementKind kind) {
    switch (kind) {
    case ElementKind::EMail:
        return kDvTypeEMail;
    case ElementKind::Fax:
        return kDvTypeFax;
    default:
        // Sidecar-only and other files get type 0, which FilterBitOf puts under the "other" bit.
        return 0;
    }
}

StoreArchive::StoreArchive(std::shared_ptr<StoreContext> context, std::vector<std::string> parts,
                           platform::FileState opened)
    : context_(std::move(context)), parts_(std::move(parts)), folder_(context_->archiveRoot),
      opened_(opened) {
    // The folder path is built once from the archive root and the on-disk names.
    for (const auto& part : parts_)
        folder_ /= part;
}

std::string StoreArchive::FolderIdentity() const {
    // An archive opened through Open reuses the state captured then; the others (root, or children
    // from Archives) look at the folder on each call.
    return opened_.kind == platform::EntryKind::Directory
               ? opened_.Identity()
               : platform::StateOfEntry(folder_.string()).Identity();
}

std::string StoreArchive::FullPath() {
    // The root gives the placeholder; otherwise the parts are joined with "/", e.g. {"a","b"}
    // gives "a/b".
    if (parts_.empty())
        return std::string(kArchiveRootPlaceholder);
    std::string path;
    for (const auto& part : parts_)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

std::string StoreArchive::DisplayName() {
    return parts_.empty() ? std::string("Archiv") : parts_.back();
}

std::shared_ptr<IDvArchives> StoreArchive::Archives() {
    std::vector<std::string> names;
    std::error_code ec;
    // The loop stops at the first error, which is then thrown below; no partial list is returned.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // KindOfListed does not follow links, so a link to a folder is not offered as a
        // sub-archive.
        if (!IsHidden(name) && KindOfListed(*it) == platform::EntryKind::Directory)
            names.push_back(name);
    }
    if (ec)
        throw DvError("Der Ordner " + folder_.string() +
                      " kann nicht gelesen werden: " + ErrorText(ec));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ka = FoldCase(a);
        const std::string kb = FoldCase(b);
        // Sorted by folded name, with exact byte order breaking ties: "b","a","A" gives
        // "A","a","b".
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<std::shared_ptr<IDvArchive>> archives;
    for (const auto& name : names) {
        auto parts = parts_;
        parts.push_back(name);
        archives.push_back(std::make_shared<StoreArchive>(context_, std::move(parts)));
    }
    return std::make_shared<VectorCollection<IDvArchive>>(std::move(archives));
}

std::shared_ptr<Listing> StoreArchive::List(std::int32_t filter) const {
    auto listing = std::make_shared<Listing>();
    listing->folders.push_back(folder_);
    FolderFiles files = ReadFolder();
    // A read-only store only reports interrupted changes. Otherwise they are repaired and the
    // folder is read again, so the listing reflects the repaired state.
    if (!files.interrupted.empty() && context_->readOnly) {
        for (const auto& name : files.interrupted)
            listing->notes.push_back(InterruptedLine(folder_ / name));
    } else if (!files.interrupted.empty()) {
        // A move or delete cut short: made whole first, then read again.
        listing->notes =
            RepairInterruptedChanges(context_->archiveRoot, folder_, files.interrupted);
        files = ReadFolder();
    }
    // ReadFolder sorts these, which the binary searches below rely on.
    std::vector<std::string>& names = files.regular;
    const std::map<std::string, platform::EntryKind>& others = files.others;

    // Such an entry is left to the loop below, which reports it as a bad sidecar; this keeps it
    // from being reported twice.
    const auto isSidecarOfAFile = [&](const std::string& name) {
        return KindOfFile(name) == ElementKind::SidecarOnly &&
               std::binary_search(names.begin(), names.end(),
                                  name.substr(0, name.size() - kSidecarSuffix.size()));
    };
    // Folders are never reported; they are sub-archives.
    for (const auto& [name, kind] : others)
        if (kind != platform::EntryKind::Directory && !isSidecarOfAFile(name))
            listing->notes.push_back(SkippedLine(folder_ / name, kind));
    // Any non-folder entry counts as an element file here, including a link or pipe that is itself
    // only reported.
    const auto isElementFile = [&](const std::string& name) {
        const auto other = others.find(name);
        return std::binary_search(names.begin(), names.end(), name) ||
               (other != others.end() && other->second != platform::EntryKind::Directory);
    };
    listing->entries.reserve(names.size());
    for (const auto& name : names) {
        const ElementKind kind = KindOfFile(name);
        bool hasSidecar = false;
        // A sidecar whose base file exists is folded into that entry: "a.eml" together with its
        // sidecar gives one entry, "a.eml". A sidecar without a base file becomes an entry of its
        // own.
        if (kind == ElementKind::SidecarOnly) {
            // A sidecar belongs to the file it is named after, when that exists.
            if (isElementFile(name.substr(0, name.size() - kSidecarSuffix.size())))
                continue;
        } else {
            const std::string sidecarName = name + std::string(kSidecarSuffix);
            // The sidecar's name exists but is not a regular file.
            if (const auto other = others.find(sidecarName); other != others.end()) {
                // Its fields cannot be read: the element stays as it is.
                listing->notes.push_back(
                    SkippedSidecarLine(folder_ / name, folder_ / sidecarName, other->second));
                continue;
            }
            hasSidecar = std::binary_search(names.begin(), names.end(), sidecarName);
        }
        std::int32_t type = DefaultType(kind);
        EntryRecord record;
        record.fileName = name;
        record.kind = kind;
        // A malformed sidecar leaves the default type and marks the SymNumber empty. Otherwise a
        // missing Type keeps the default, and a missing SymNumber gives 0.
        if (hasSidecar || kind == ElementKind::SidecarOnly) {
            const fs::path sidecarPath =
                folder_ / (hasSidecar ? name + std::string(kSidecarSuffix) : name);
            const Sidecar sidecar = ReadSidecar(sidecarPath.string());
            if (sidecar.Malformed()) {
                record.symNumberEmpty = true;
            } else {
                type = static_cast<std::int32_t>(
                    sidecar.Find("Type").value_or(DvVariant(type)).AsInteger());
                record.symNumber = sidecar.Find("SymNumber").value_or(DvVariant(0)).AsInteger();
            }
        }
        // The filter is applied after the sidecar is read, because the sidecar can change the
        // type.
        if ((FilterBitOf(type) & filter) == 0)
            continue;
        // The file's state is read now; if it vanished since the folder was read, FileKey::Of
        // gives an empty key.
        record.listedKey = FileKey::Of(platform::StateOfEntry((folder_ / name).string()));
        record.key = record.listedKey;
        listing->entries.push_back(std::move(record));
    }
    listing->entries.shrink_to_fit();
    // byKey holds the entry positions sorted by key, which FindListed searches.
    listing->byKey.resize(listing->entries.size());
    for (std::uint32_t i = 0; i < listing->byKey.size(); ++i)
        listing->byKey[i] = i;
    // Stable: of two names of one file, the first listed is found.
    std::stable_sort(listing->byKey.begin(), listing->byKey.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         return listing->entries[a].listedKey < listing->entries[b].listedKey;
                     });
    // Sorted so that the notes come out in one order whatever the order in which they arose.
    std::sort(listing->notes.begin(), listing->notes.end());
    return listing;
}

StoreArchive::FolderFiles StoreArchive::ReadFolder() const {
    // Regular files are elements; links, pipes, sockets and devices are
    // never read (their kind comes from the entry itself, not what it points to).
    FolderFiles files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsHidden(name)) {
            // Other dot names are dropped without a trace.
            if (IsInterruptedChange(name))
                files.interrupted.push_back(std::move(name));
            continue;
        }
        const platform::EntryKind kind = KindOfListed(*it);
        if (kind == platform::EntryKind::Regular)
            files.regular.push_back(std::move(name));
        else
            files.others.emplace(std::move(name), kind);
    }
    if (ec)
        throw DvError("Der Ordner " + folder_.string() +
                      " kann nicht gelesen werden: " + ErrorText(ec));
    // `others` is a map and so already ordered; only the vectors need sorting.
    std::sort(files.regular.begin(), files.regular.end());
    std::sort(files.interrupted.begin(), files.interrupted.end());
    return files;
}

std::shared_ptr<IDvEntries> StoreArchive::GetArchiveEntries(std::int32_t filter) {
    // Replaced on each call. ListingNotes and the first lookup in ItemFromID use the most recent
    // listing, whatever its filter.
    lastListing_ = List(filter);
    return std::make_shared<StoreEntries>(context_, lastListing_);
}

std::vector<std::string> StoreArchive::ListingNotes() {
    return lastListing_ ? lastListing_->notes : std::vector<std::string>{};
}

std::shared_ptr<IDvElement> StoreArchive::ItemFromID(const DvVariant& id, std::int32_t /*flags*/) {
    // The flags are ignored. A text that is not an exact key spelling makes both lookups fail,
    // which leads to the error below.
    const std::string wanted = id.AsText();
    const auto key = FileKey::FromText(wanted);
    const auto find = [&](const std::shared_ptr<Listing>& listing) -> std::shared_ptr<IDvElement> {
        const auto position = key ? listing->FindListed(*key) : std::nullopt;
        if (!position)
            return nullptr;
        const EntryRecord& record = listing->entries[*position];
        // The key alone is not trusted: the file at that name must still give the same id.
        if (FileId(folder_ / record.fileName) != wanted)
            return nullptr;
        return std::make_shared<StoreElement>(context_, listing, *position);
    };
    if (lastListing_)
        if (auto element = find(lastListing_))
            return element;
    // The element may have arrived after the last listing, or been renamed.
    if (auto element = find(List(-1)))
        return element;
    throw DvError("Das Element " + wanted + " wurde im Ordner \"" + FullPath() +
                  "\" nicht gefunden.");
}

FileKey FileKey::Of(const platform::FileState& state) {
    // A missing entry gives an empty key, whose Text is "".
    if (state.kind == platform::EntryKind::Missing)
        return {};
    return {state.device, state.inode};
}

std::optional<FileKey> FileKey::FromText(std::string_view text) {
    if (text.empty())
        return FileKey{};
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto device = ParseInteger<std::uint64_t>(text.substr(0, colon));
    const auto inode = ParseInteger<std::uint64_t>(text.substr(colon + 1));
    if (!device || !inode)
        return std::nullopt;
    FileKey key{*device, *inode};
    // Only the spelling FileIdentity gives names a file.
    if (key.Text() != text)
        return std::nullopt;
    return key;
}

std::string FileKey::Text() const {
    return Present() ? std::to_string(device) + ":" + std::to_string(inode) : std::string();
}

std::uint32_t Listing::FolderIndex(const fs::path& folder) {
    // Index 0 is always the listing's own folder, which List adds before anything else.
    const auto found = std::find(folders.begin(), folders.end(), folder);
    if (found != folders.end())
        return static_cast<std::uint32_t>(found - folders.begin());
    folders.push_back(folder);
    return static_cast<std::uint32_t>(folders.size() - 1);
}

std::optional<std::uint32_t> Listing::FindListed(const FileKey& key) const {
    const auto at = std::lower_bound(
        byKey.begin(), byKey.end(), key,
        [&](std::uint32_t position, const FileKey& k) { return entries[position].listedKey < k; });
    if (at == byKey.end() || entries[*at].listedKey != key)
        return std::nullopt;
    const EntryRecord& record = entries[*at];
    // Only a live record still in the listed folder counts.
    if (record.deleted || record.folder != 0)
        return std::nullopt;
    return *at;
}

} // namespace dvstore

std::unique_ptr<DvBackend> MakeDvStoreBackend(const DvStoreOptions& options) {
    return std::make_unique<dvstore::StoreBackend>(options);
}

DvBackendFactory DvStoreBackendFactory(DvStoreOptions options) {
    // The options are captured by value; each call makes a new backend with a context of its own.
    return [options = std::move(options)] { return MakeDvStoreBackend(options); };
}

} // namespace qv
