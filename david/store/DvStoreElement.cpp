/*
 * Implements the store's elements: each StoreElement is a position in a shared Listing, and it
 * answers requests for fields, subject, type, attachments, export, delete and move by reading its
 * file and optional sidecar through caches held in the shared StoreContext. Most reads first take
 * an ElementState snapshot of the file and sidecar, and the sidecar and mail caches are keyed by
 * path and that state, so a changed file is parsed again. A sidecar value takes precedence over a
 * value derived from the mail or file, except for "filename". Delete and Transfer drop the cached
 * mail, change the files, then update the listing record so later calls see the element as deleted
 * or at its new place.
 */
#include "common/Sha256.h"
#include "common/TextCase.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "common/platform/FileNames.h"
#include "common/platform/RegularFile.h"
#include "david/DvFiles.h"
#include "david/store/DvStoreImpl.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

namespace qv::dvstore {

namespace {

// Fields whose value comes from the element's files; a sidecar cannot set them.
constexpr std::string_view kFilenameField = "filename";

// A single field, looked up by name only when Value() is called, against the state captured when
// its collection was made; it keeps the element alive through the shared pointer.
class StoreField : public IDvField {
public:
    StoreField(std::shared_ptr<StoreElement> element, ElementState state, std::string name)
        : element_(std::move(element)), state_(state), name_(std::move(name)) {}
    DvVariant Value() override { return element_->FieldValue(name_, state_); }

private:
    std::shared_ptr<StoreElement> element_;
    ElementState state_;
    std::string name_;
};

// All fields of one collection are read as the files were when it was made.
class StoreFields : public IDvFields {
public:
    StoreFields(std::shared_ptr<StoreElement> element, ElementState state)
        : element_(std::move(element)), state_(state) {}
    // Each call makes a new field object; no name is checked here, so an unknown name only shows
    // when its value is read.
    std::shared_ptr<IDvField> Item(const std::string& name) override {
        return std::make_shared<StoreField>(element_, state_, name);
    }
    std::string ContentKey() override { return element_->ContentKey(state_); }

private:
    std::shared_ptr<StoreElement> element_;
    ElementState state_;
};

// A file time (nanoseconds since 1970 UTC) in local time.
LocalDateTime LocalTimeOf(std::int64_t nanoseconds) {
    // The nanosecond count is cast to DateTime's duration, so precision finer than that duration
    // is dropped before the conversion to local time.
    const std::chrono::sys_time<std::chrono::nanoseconds> time{
        std::chrono::nanoseconds(nanoseconds)};
    return ToLocal(std::chrono::time_point_cast<DateTime::duration>(time));
}

// The SHA-256 of the file's bytes, read without following a link.
std::string HashOfFile(platform::RegularFile& file) {
    Sha256 hash;
    constexpr std::size_t kBufferBytes = 64 * 1024;
    // The buffer is left uninitialised; only the first `got` bytes of each read are hashed.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    for (;;) {
        // A negative count is a read error and zero is the end of the file; any other value is the
        // number of bytes just read.
        const std::int64_t got = file.ReadSome(buffer.get(), kBufferBytes);
        if (got < 0)
            throw DvError(file.Error());
        if (got == 0)
            return ToHex(hash.Final());
        hash.Update(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
}

class StoreAttachment : public IDvAttachment {
public:
    // Sharing the parsed mail keeps attachments readable after the element's cache entry is
    // dropped by Delete or Transfer.
    StoreAttachment(std::shared_ptr<const ParsedMail> mail, std::size_t index)
        : mail_(std::move(mail)), index_(index) {}
    std::string FileName() override { return mail_->AttachmentName(index_); }
    void CopyOut(const std::string& folder, const std::string& fileName) override {
        mail_->WriteAttachment(index_, ConfinedPath(folder, fileName));
    }

private:
    std::shared_ptr<const ParsedMail> mail_;
    std::size_t index_;
};

class StoreAttachments : public IDvAttachments {
public:
    explicit StoreAttachments(std::shared_ptr<const ParsedMail> mail) : mail_(std::move(mail)) {}
    std::int32_t Count() override {
        // No parsed mail means the element is not an e-mail, so it has no attachments.
        return mail_ ? static_cast<std::int32_t>(mail_->AttachmentCount()) : 0;
    }
    std::shared_ptr<IDvAttachment> Item(std::int32_t index) override {
        // Valid indexes run from 0 to Count()-1; with no mail, every index is rejected.
        if (index < 0 || index >= Count())
            throw DvError("Ungültiger Index " + std::to_string(index) + " in der Auflistung.");
        return std::make_shared<StoreAttachment>(mail_, static_cast<std::size_t>(index));
    }

private:
    std::shared_ptr<const ParsedMail> mail_;
};

// The store's e-mail export: a byte-for-byte copy of the stored message, so
// signatures and every header survive. The export file is readable by its
// owner only, also in a shared temporary folder, and is removed when the copy
// fails.
class StoreMailExporter : public IDvMailExporter {
public:
    explicit StoreMailExporter(std::shared_ptr<StoreContext> context)
        : context_(std::move(context)) {}

    std::string SaveAsEml(IDvElement& item) override {
        // Only elements of this store know their message file; an element from another backend is
        // refused.
        auto* element = dynamic_cast<StoreElement*>(&item);
        if (!element)
            throw DvError("Das Element gehört nicht zu diesem David-Archiv.");
        const fs::path source = element->MessageFile();
        // The file is made for the owner only and removed when the copy fails.
        const platform::UniqueCopy exported = platform::CopyToUniqueFile(
            source.string(), context_->exportFolder.string(), "qv_export_", ".eml");
        // createError is set only when the export file could not be made, so it is checked before
        // the copy's own result.
        if (exported.createError != 0)
            throw DvError(
                "Die Exportdatei in " + context_->exportFolder.string() +
                " kann nicht angelegt werden: " + platform::SystemErrorText(exported.createError));
        // Opening the message tells an element removed meanwhile.
        if (exported.copy.error == ENOENT)
            throw element->GoneError();
        if (!exported.copy.Ok())
            throw DvError(exported.copy.text);
        return exported.path;
    }

private:
    std::shared_ptr<StoreContext> context_;
};

} // namespace

// The element holds no data of its own beyond its position; name, folder, key and deleted flag
// come from the listing record through Record().
StoreElement::StoreElement(std::shared_ptr<StoreContext> context, std::shared_ptr<Listing> listing,
                           std::uint32_t position)
    : context_(std::move(context)), listing_(std::move(listing)), position_(position) {}

fs::path StoreElement::SidecarPath() const {
    return SidecarOf(Folder(), FileName(), Kind());
}

void StoreElement::CheckNotDeleted() const {
    if (Record().deleted)
        throw DvError("Das Element " + FileName() + " wurde gelöscht.");
}

// The deleted flag is checked before the disk, so a deleted element reports that it was deleted
// rather than that it is gone.
platform::FileState StoreElement::CheckPresent() const {
    CheckNotDeleted();
    platform::FileState state = platform::StateOfEntry(PrimaryPath().string());
    if (state.kind == platform::EntryKind::Missing)
        throw GoneError();
    return state;
}

ElementState StoreElement::CurrentState() const {
    ElementState state{CheckPresent(), {}};
    // For a sidecar-only element the primary file is the sidecar, so its state is reused instead
    // of being queried a second time.
    state.sidecar = Kind() == ElementKind::SidecarOnly
                        ? state.file
                        : platform::StateOfEntry(SidecarPath().string());
    return state;
}

std::shared_ptr<const Sidecar> StoreElement::LoadSidecar(const ElementState& state) const {
    // No sidecar on disk gives no sidecar; callers then fall back to values derived from the
    // files.
    if (state.sidecar.kind == platform::EntryKind::Missing)
        return nullptr;
    const fs::path path = Kind() == ElementKind::SidecarOnly ? PrimaryPath() : SidecarPath();
    return context_->sidecars.Get(path, state.sidecar, [&]() -> std::shared_ptr<const Sidecar> {
        auto sidecar = std::make_shared<const Sidecar>(ReadSidecar(path.string()));
        // Removed after its state was taken: read as if it had been gone already.
        if (sidecar->Malformed() &&
            platform::KindOfEntry(path.string()) == platform::EntryKind::Missing) {
            // For a sidecar-only element the sidecar is the element itself, so its disappearance
            // means the element is gone.
            if (Kind() == ElementKind::SidecarOnly)
                throw DvError("Das Element " + path.string() + " existiert nicht mehr.");
            return nullptr;
        }
        return sidecar;
    });
}

std::shared_ptr<const ParsedMail> StoreElement::LoadMail(const platform::FileState& file) const {
    // Only e-mail elements are parsed; for any other kind, callers get null and skip the
    // mail-derived values.
    if (Kind() != ElementKind::EMail)
        return nullptr;
    const fs::path path = PrimaryPath();
    return context_->mails.Get(path, file, [&] {
        platform::RegularFile opened(path.string());
        // Removed after its state was taken: reported as if it had been gone already.
        if (opened.ErrorNumber() == ENOENT)
            throw GoneError();
        return std::make_shared<const ParsedMail>(opened, path.string());
    });
}

DvError StoreElement::GoneError() const {
    return DvError("Das Element " + PrimaryPath().string() + " existiert nicht mehr.");
}

fs::path StoreElement::MessageFile() const {
    CheckNotDeleted();
    if (Kind() != ElementKind::EMail)
        throw DvError("Das Element " + FileName() + " ist keine gespeicherte eMail.");
    return PrimaryPath();
}

std::shared_ptr<IDvFields> StoreElement::Fields() {
    // The state is taken once here, so every field of this collection reads the same snapshot.
    return std::make_shared<StoreFields>(shared_from_this(), CurrentState());
}

std::int32_t StoreElement::Type() {
    const auto sidecar = LoadSidecar(CurrentState());
    // A malformed sidecar is ignored here and the kind's default type is returned, whereas Subject
    // and FieldValue throw on it.
    if (sidecar && !sidecar->Malformed())
        if (const auto type = sidecar->Find("Type"))
            return static_cast<std::int32_t>(type->AsInteger());
    return DefaultType(Kind());
}

std::string StoreElement::Subject() {
    const ElementState state = CurrentState();
    const auto sidecar = LoadSidecar(state);
    if (sidecar && sidecar->Malformed())
        throw DvError(sidecar->error);
    if (sidecar)
        if (const auto subject = sidecar->Find("Subject"))
            return subject->AsText();
    // Falls back in order: the mail's Subject header, then the file name without extension for fax
    // and other files (for example "scan01.tif" gives "scan01"); a sidecar-only element without
    // Subject gives an empty text.
    switch (Kind()) {
    case ElementKind::EMail:
        return LoadMail(state.file)->Subject();
    case ElementKind::Fax:
    case ElementKind::Other:
        return fs::path(FileName()).stem().string();
    case ElementKind::SidecarOnly:
        break;
    }
    return {};
}

DvVariant StoreElement::ID() {
    return Record().key.Text();
}

DvVariant StoreElement::FieldValue(const std::string& name, const ElementState& state) {
    CheckNotDeleted();
    // Names are case-folded, so "Subject" and "SUBJECT" find the same sidecar entry and derived
    // value.
    const std::string folded = FoldCase(name);
    const auto sidecar = LoadSidecar(state);
    if (sidecar && sidecar->Malformed()) {
        // The marker filter reads every element; a broken sidecar must not end the listing.
        if (folded == "symnumber")
            return DvVariant();
        throw DvError(sidecar->error);
    }
    // The file name always comes from the element's files, even when the sidecar has an entry of
    // that name.
    if (sidecar && folded != kFilenameField)
        if (auto value = sidecar->Find(folded))
            return *value;
    return DerivedField(folded, state);
}

std::string StoreElement::ContentKey(const ElementState& state) {
    CheckNotDeleted();
    const auto sidecar = LoadSidecar(state);
    if (sidecar && sidecar->Malformed())
        throw DvError(sidecar->error);
    // A time of the element's own: its sidecar's, or its mail's Date header.
    if (sidecar && sidecar->Find("statustime"))
        return {};
    if (const auto mail = LoadMail(state.file); mail && mail->Date())
        return {};
    // Else "StatusTime" is the file's modification time, which a copy
    // changes: the element's bytes stand in for it.
    platform::RegularFile file(PrimaryPath().string());
    if (file.ErrorNumber() == ENOENT)
        throw GoneError();
    if (!file.Ok())
        throw DvError(file.Error());
    return HashOfFile(file);
}

DvVariant StoreElement::DerivedField(const std::string& foldedName, const ElementState& state) {
    // These two always read 0 when no sidecar supplies them.
    if (foldedName == "symnumber" || foldedName == "errorno")
        return DvVariant(0);
    // Only a fax has a file name field: its folder joined with the stem, so "f.tif" in folder "x"
    // gives "x/f".
    if (foldedName == kFilenameField)
        return Kind() == ElementKind::Fax
                   ? DvVariant((Folder() / fs::path(FileName()).stem()).string())
                   : DvVariant();
    if (const auto mail = LoadMail(state.file)) {
        if (foldedName == "srfrom")
            return mail->From();
        if (foldedName == "to")
            return mail->To();
        if (foldedName == "cc")
            return mail->Cc();
        if (foldedName == "bcc")
            return mail->Bcc();
        if (foldedName == "content")
            return mail->Content();
        if (foldedName == "statustime")
            return mail->Date() ? DvVariant(*mail->Date())
                                : DvVariant(LocalTimeOf(state.file.modified));
        // Any other name on a mail, and any unknown name on other kinds, yields an empty variant.
        return DvVariant();
    }
    if (foldedName == "statustime")
        return LocalTimeOf(state.file.modified);
    return DvVariant();
}

std::shared_ptr<IDvAttachments> StoreElement::Attachments() {
    // CheckPresent's state is handed to LoadMail, so a removed element throws instead of showing
    // no attachments.
    return std::make_shared<StoreAttachments>(LoadMail(CheckPresent()));
}

void StoreElement::Delete() {
    CheckPresent();
    // The cached mail is dropped before its file is removed, so a new file that later takes the
    // same path is not served the old parse.
    context_->mails.Forget(PrimaryPath());
    DeleteElementFiles(Folder(), FileName(), Kind());
    // The flag is set only after the files are gone; from then on CheckNotDeleted makes every
    // further call throw.
    Record().deleted = true;
}

void StoreElement::Transfer(IDvArchive& target) {
    const platform::FileState before = CheckPresent();
    auto* archive = dynamic_cast<StoreArchive*>(&target);
    if (!archive)
        throw DvError("Der Zielordner gehört nicht zu diesem David-Archiv.");
    const std::string targetId = archive->FolderIdentity();
    // The target counts as the same folder when its path matches or, where it has an identity,
    // when its file identity matches; moving there changes nothing.
    if (Folder() == archive->Folder() ||
        (!targetId.empty() && platform::FileIdentity(Folder().string()) == targetId))
        return;
    context_->mails.Forget(PrimaryPath());
    const MovedElement moved =
        MoveElementFiles(context_->archiveRoot, Folder(), FileName(), Kind(), archive->Folder());
    EntryRecord& record = Record();
    // The moved name can differ from the old one when the target already holds the name; for
    // example "a.eml" may arrive as "a_1.eml".
    record.fileName = moved.fileName;
    record.folder = listing_->FolderIndex(archive->Folder());
    // A rename keeps the identifier; a copy to another file system gives a new one.
    record.key = moved.copied ? FileKey::Of(platform::StateOfEntry(PrimaryPath().string()))
                              : FileKey::Of(before);
}

std::unique_ptr<IDvMailExporter> MakeStoreMailExporter(std::shared_ptr<StoreContext> context) {
    return std::make_unique<StoreMailExporter>(std::move(context));
}

} // namespace qv::dvstore
