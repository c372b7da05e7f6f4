#pragma once
// Internal to qv_david_store: objects of the directory store. One StoreContext is shared by all
// objects of one session; it holds the paths and small caches of parsed files.

#include "common/platform/FileNames.h"
#include "common/platform/RegularFile.h"
#include "david/DvObjects.h"
#include "david/store/DvStore.h"
#include "david/store/DvStoreMime.h"
#include "david/store/DvStoreSidecar.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dvstore {

namespace fs = std::filesystem;

// What a file in an archive folder is.
enum class ElementKind : std::uint8_t { EMail, Fax, Other, SidecarOnly };

// A small cache of the files parsed last, keyed by path and file state, so
// that reading the fields of one element parses its files once while memory
// stays bounded however many elements a folder holds. The caller takes the
// state: a file written, replaced or renamed since has another and is parsed anew.
template <class Value> class RecentFiles {
public:
    explicit RecentFiles(std::size_t capacity) : capacity_(capacity) {}

    template <class Load>
    std::shared_ptr<const Value> Get(const fs::path& path, const platform::FileState& state,
                                     Load&& load);
    void Forget(const fs::path& path);

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Value> value;
    };
    std::size_t capacity_;
    std::list<Entry> entries_;
};

struct StoreContext {
    fs::path root;
    fs::path archiveRoot;
    std::string account;
    fs::path exportFolder;
    bool readOnly = false;
    RecentFiles<ParsedMail> mails{4};
    RecentFiles<Sidecar> sidecars{8};
};

// Who a file is: device and inode, which a rename keeps; the element's
// identifier as FileIdentity spells it. Kept as numbers, as a folder may list
// many elements. Both 0 when no file was there (no file has inode 0).
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    static FileKey Of(const platform::FileState& state);
    bool Present() const { return device != 0 || inode != 0; }
    // Nothing for a text that no file's identifier is.
    static std::optional<FileKey> FromText(std::string_view text);
    std::string Text() const;
    auto operator<=>(const FileKey&) const = default;
};

// One element of a folder listing, kept small: a folder may hold a backlog of
// many thousand elements. What a move or delete changes is kept here too, so
// that every element object of the entry sees it.
struct EntryRecord {
    // The name now, in the folder `folder` of the listing.
    std::string fileName;
    // The identifier when listed, by which ItemFromID finds the entry.
    FileKey listedKey;
    // The identifier now: a copy to another file system gives a new one.
    FileKey key;
    // The field "SymNumber" as the listing read it: from the sidecar, else 0;
    // empty for a sidecar that cannot be read.
    std::int64_t symNumber = 0;
    bool symNumberEmpty = false;
    ElementKind kind = ElementKind::Other;
    bool deleted = false;
    std::uint32_t folder = 0;
};

struct Listing {
    // The folder listed first, then the folders its elements were moved to.
    std::vector<fs::path> folders;
    std::vector<EntryRecord> entries;
    // Positions of the entries ordered by their key when listed.
    std::vector<std::uint32_t> byKey;
    // Files left out because they are no regular files, and elements whose
    // interrupted move or delete was repaired; one German line each.
    std::vector<std::string> notes;

    // The position of `folder` in `folders`, added when it is new.
    std::uint32_t FolderIndex(const fs::path& folder);
    // The entry listed under `key` that is still in the folder listed first
    // and not deleted; nothing else.
    std::optional<std::uint32_t> FindListed(const FileKey& key) const;
};

// The identifier of a file: device and inode, which a rename keeps.
inline std::string FileId(const fs::path& path) {
    return platform::FileIdentity(path.string());
}

ElementKind KindOfFile(const std::string& fileName);
std::int32_t DefaultType(ElementKind kind);

class StoreArchive : public IDvArchive, public std::enable_shared_from_this<StoreArchive> {
public:
    // `parts` are the folder names from the archive root, as spelled on disk;
    // `opened` is the folder's state when its name was looked up, if it was.
    StoreArchive(std::shared_ptr<StoreContext> context, std::vector<std::string> parts,
                 platform::FileState opened = {});

    std::shared_ptr<IDvEntries> GetArchiveEntries(std::int32_t filter) override;
    std::vector<std::string> ListingNotes() override;
    std::shared_ptr<IDvElement> ItemFromID(const DvVariant& id, std::int32_t flags) override;
    std::shared_ptr<IDvArchives> Archives() override;
    std::string FullPath() override;
    std::string DisplayName() override;

    const fs::path& Folder() const { return folder_; }
    // Device and inode of the folder, as found when it was opened; empty when it is gone.
    std::string FolderIdentity() const;

private:
    // The folder's entries by kind, names sorted.
    struct FolderFiles {
        std::vector<std::string> regular;
        std::map<std::string, platform::EntryKind> others;
        // Hidden leftovers of a move or delete cut short.
        std::vector<std::string> interrupted;
    };
    FolderFiles ReadFolder() const;
    std::shared_ptr<Listing> List(std::int32_t filter) const;

    std::shared_ptr<StoreContext> context_;
    std::vector<std::string> parts_;
    fs::path folder_;
    platform::FileState opened_;
    std::shared_ptr<Listing> lastListing_;
};

// The element's files as seen at one moment: what one collection of fields
// reads, so that its values come from one look at the disk.
struct ElementState {
    platform::FileState file;
    // Missing when the element has no sidecar; the file itself for a lone sidecar.
    platform::FileState sidecar;
};

// An element: one entry of a listing, with which it shares its state.
class StoreElement : public IDvElement, public std::enable_shared_from_this<StoreElement> {
public:
    StoreElement(std::shared_ptr<StoreContext> context, std::shared_ptr<Listing> listing,
                 std::uint32_t position);

    std::shared_ptr<IDvFields> Fields() override;
    std::int32_t Type() override;
    std::string Subject() override;
    DvVariant ID() override;
    std::shared_ptr<IDvAttachments> Attachments() override;
    void Delete() override;
    void Transfer(IDvArchive& target) override;

    // The field `name` as the files were in `state`.
    DvVariant FieldValue(const std::string& name, const ElementState& state);
    // The SHA-256 of the element's file when its "StatusTime" is the file's
    // modification time; empty when the sidecar or the Date header gives it.
    std::string ContentKey(const ElementState& state);
    // The .eml file of an e-mail element; throws when it has none. Whether
    // the file is still there tells the open of whoever reads it.
    fs::path MessageFile() const;
    // The error for an element whose file is gone.
    DvError GoneError() const;

private:
    EntryRecord& Record() const { return listing_->entries[position_]; }
    ElementKind Kind() const { return Record().kind; }
    const std::string& FileName() const { return Record().fileName; }
    const fs::path& Folder() const { return listing_->folders[Record().folder]; }
    fs::path PrimaryPath() const { return Folder() / FileName(); }
    fs::path SidecarPath() const;
    void CheckNotDeleted() const;
    // The state of the element's file; throws when it is gone.
    platform::FileState CheckPresent() const;
    // CheckPresent plus the sidecar's state.
    ElementState CurrentState() const;
    // The sidecar, nothing when the element has none.
    std::shared_ptr<const Sidecar> LoadSidecar(const ElementState& state) const;
    std::shared_ptr<const ParsedMail> LoadMail(const platform::FileState& file) const;
    DvVariant DerivedField(const std::string& foldedName, const ElementState& state);

    std::shared_ptr<StoreContext> context_;
    std::shared_ptr<Listing> listing_;
    std::uint32_t position_;
};

// The sidecar of the element `fileName` in `folder`; empty for an element
// that is only a sidecar.
fs::path SidecarOf(const fs::path& folder, const std::string& fileName, ElementKind kind);

struct MovedElement {
    std::string fileName;
    // True when the files were copied to another file system, which gives them new identities.
    bool copied = false;
};

// Moves the element's files into `targetFolder`. An element with a sidecar
// leaves a hidden note in `folder` until both files have arrived.
MovedElement MoveElementFiles(const fs::path& archiveRoot, const fs::path& folder,
                              const std::string& fileName, ElementKind kind,
                              const fs::path& targetFolder);
// Deletes the element's file and its sidecar.
void DeleteElementFiles(const fs::path& folder, const std::string& fileName, ElementKind kind);

// True for the hidden names that a move or delete cut short leaves behind.
bool IsInterruptedChange(const std::string& name);
// Finishes or undoes what the `leftovers` (hidden names in `folder`) show;
// one German line for each element repaired or that cannot be repaired.
std::vector<std::string> RepairInterruptedChanges(const fs::path& archiveRoot,
                                                  const fs::path& folder,
                                                  const std::vector<std::string>& leftovers);

std::unique_ptr<IDvMailExporter> MakeStoreMailExporter(std::shared_ptr<StoreContext> context);

template <class Value>
template <class Load>
std::shared_ptr<const Value>
RecentFiles<Value>::Get(const fs::path& path, const platform::FileState& state, Load&& load) {
    const std::string key = path.string() + '\n' + state.Identity() + '\n' +
                            std::to_string(state.size) + '\n' + std::to_string(state.modified) +
                            '\n' + std::to_string(state.changed);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().value;
        }
    }
    std::shared_ptr<const Value> value = load();
    entries_.push_front({key, value});
    if (entries_.size() > capacity_)
        entries_.pop_back();
    return value;
}

template <class Value> void RecentFiles<Value>::Forget(const fs::path& path) {
    const std::string prefix = path.string() + '\n';
    entries_.remove_if([&](const Entry& e) { return e.key.starts_with(prefix); });
}

} // namespace qv::dvstore
