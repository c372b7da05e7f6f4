#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "david/U_DvFiles.h"
#include "david/U_DvText.h"
#include "david/store/DvStoreImpl.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qv::dvstore {

namespace {

// Fields whose value comes from the element's files; a sidecar cannot set them.
const std::string kFilenameField = "filename";

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

fs::path sidecarOf(const fs::path& folder, const std::string& fileName, ElementKind kind) {
    return kind == ElementKind::SidecarOnly ? fs::path()
                                            : folder / (fileName + std::string(kSidecarSuffix));
}

std::string errnoText() {
    return platform::SystemErrorText(errno);
}

enum class MoveResult { Done, TargetExists, CrossDevice };

// Renames without replacing an existing target.
MoveResult renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Done;
    if (errno == EEXIST)
        return MoveResult::TargetExists;
    if (errno == EXDEV)
        return MoveResult::CrossDevice;
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the no-replace rename: a hard link cannot replace either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return MoveResult::Done;
        }
        if (errno == EEXIST)
            return MoveResult::TargetExists;
        if (errno == EXDEV)
            return MoveResult::CrossDevice;
    }
    throw DvError("Die Datei " + from.string() + " kann nicht nach " + to.string() +
                  " verschoben werden: " + errnoText());
}

// Makes the names in `folder` durable, so that a copy put in place there
// survives a crash before its source is removed.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Copies `from` under a hidden name into the target folder, verified and
// flushed, and links it to `to` without replacing; the source stays. A failed
// copy leaves nothing in the target folder.
MoveResult copyNoReplace(const fs::path& from, const fs::path& to) {
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".part");
    const auto copied =
        platform::CopyFileVerified(from.string(), partial.string(), platform::CopyAccess::AsSource,
                                   platform::CopyDurability::Durable);
    if (!copied.Ok())
        throw DvError(copied.text);
    const int rc = ::link(partial.c_str(), to.c_str());
    const int linkErrno = errno;
    std::error_code ec;
    fs::remove(partial, ec);
    if (rc == 0) {
        syncFolder(to.parent_path());
        return MoveResult::Done;
    }
    if (linkErrno == EEXIST)
        return MoveResult::TargetExists;
    throw DvError("Die Datei " + to.string() +
                  " kann nicht angelegt werden: " + platform::SystemErrorText(linkErrno));
}

MoveResult moveOrCopy(const fs::path& from, const fs::path& to, bool& copied) {
    const MoveResult result = renameNoReplace(from, to);
    if (result != MoveResult::CrossDevice)
        return result;
    copied = true;
    return copyNoReplace(from, to);
}

// Candidate names in the target folder: the name itself, then stem_1.ext, stem_2.ext, ...
std::string candidateName(const std::string& fileName, int n) {
    if (n == 0)
        return fileName;
    const auto dot = fileName.rfind('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string ext =
        dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
    return stem + "_" + std::to_string(n) + ext;
}

// True when an element named `name` would meet another one in `folder`.
bool nameTaken(const fs::path& folder, const std::string& name, ElementKind kind) {
    if (pathExists(folder / name) || pathExists(folder / (name + std::string(kSidecarSuffix))))
        return true;
    // A lone sidecar must not become the sidecar of a file of the same name.
    return kind == ElementKind::SidecarOnly &&
           pathExists(folder / name.substr(0, name.size() - kSidecarSuffix.size()));
}

class StoreField : public IDvField {
public:
    StoreField(std::shared_ptr<StoreElement> element, std::string name)
        : element_(std::move(element)), name_(std::move(name)) {}
    DvVariant Value() override { return element_->FieldValue(name_); }

private:
    std::shared_ptr<StoreElement> element_;
    std::string name_;
};

class StoreFields : public IDvFields {
public:
    explicit StoreFields(std::shared_ptr<StoreElement> element) : element_(std::move(element)) {}
    std::shared_ptr<IDvField> Item(const std::string& name) override {
        return std::make_shared<StoreField>(element_, name);
    }

private:
    std::shared_ptr<StoreElement> element_;
};

class StoreAttachment : public IDvAttachment {
public:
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
        return mail_ ? static_cast<std::int32_t>(mail_->AttachmentCount()) : 0;
    }
    std::shared_ptr<IDvAttachment> Item(std::int32_t index) override {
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
        auto* element = dynamic_cast<StoreElement*>(&item);
        if (!element)
            throw DvError("Das Element gehört nicht zu diesem David-Archiv.");
        const fs::path source = element->MessageFile();
        // mkstemps creates the file for the owner only; the copy keeps it so.
        std::string pattern = (context_->exportFolder / "qv_export_XXXXXX.eml").string();
        const int fd = ::mkstemps(pattern.data(), 4);
        if (fd < 0)
            throw DvError("Die Exportdatei in " + context_->exportFolder.string() +
                          " kann nicht angelegt werden: " + errnoText());
        ::close(fd);
        const auto copied =
            platform::CopyFileVerified(source.string(), pattern, platform::CopyAccess::OwnerOnly,
                                       platform::CopyDurability::Scratch);
        if (!copied.Ok()) {
            std::error_code ec;
            fs::remove(pattern, ec);
            throw DvError(copied.text);
        }
        return pattern;
    }

private:
    std::shared_ptr<StoreContext> context_;
};

} // namespace

StoreElement::StoreElement(std::shared_ptr<StoreContext> context, fs::path folder,
                           const EntryRecord& record)
    : context_(std::move(context)), folder_(std::move(folder)), fileName_(record.fileName),
      kind_(record.kind), id_(record.id) {}

fs::path StoreElement::SidecarPath() const {
    return sidecarOf(folder_, fileName_, kind_);
}

void StoreElement::CheckPresent() const {
    if (deleted_)
        throw DvError("Das Element " + fileName_ + " wurde gelöscht.");
    if (!pathExists(PrimaryPath()))
        throw DvError("Das Element " + PrimaryPath().string() + " existiert nicht mehr.");
}

std::shared_ptr<const Sidecar> StoreElement::LoadSidecar() const {
    const fs::path path = kind_ == ElementKind::SidecarOnly ? PrimaryPath() : SidecarPath();
    if (!pathExists(path))
        return nullptr;
    return context_->sidecars.Get(
        path, [&] { return std::make_shared<const Sidecar>(ReadSidecar(path.string())); });
}

std::shared_ptr<const ParsedMail> StoreElement::LoadMail() const {
    if (kind_ != ElementKind::EMail)
        return nullptr;
    const fs::path path = PrimaryPath();
    return context_->mails.Get(path,
                               [&] { return std::make_shared<const ParsedMail>(path.string()); });
}

fs::path StoreElement::MessageFile() const {
    CheckPresent();
    if (kind_ != ElementKind::EMail)
        throw DvError("Das Element " + fileName_ + " ist keine gespeicherte eMail.");
    return PrimaryPath();
}

LocalDateTime StoreElement::FileTime() const {
    std::error_code ec;
    const auto written = fs::last_write_time(PrimaryPath(), ec);
    if (ec)
        throw DvError("Die Datei " + PrimaryPath().string() +
                      " kann nicht gelesen werden: " + ec.message());
    return ToLocal(
        std::chrono::time_point_cast<DateTime::duration>(std::chrono::file_clock::to_sys(written)));
}

std::shared_ptr<IDvFields> StoreElement::Fields() {
    CheckPresent();
    return std::make_shared<StoreFields>(shared_from_this());
}

std::int32_t StoreElement::Type() {
    CheckPresent();
    const auto sidecar = LoadSidecar();
    if (sidecar && !sidecar->Malformed())
        if (const auto type = sidecar->Find("Type"))
            return static_cast<std::int32_t>(type->AsInteger());
    return DefaultType(kind_);
}

std::string StoreElement::Subject() {
    CheckPresent();
    const auto sidecar = LoadSidecar();
    if (sidecar && sidecar->Malformed())
        throw DvError(sidecar->error);
    if (sidecar)
        if (const auto subject = sidecar->Find("Subject"))
            return subject->AsText();
    switch (kind_) {
    case ElementKind::EMail:
        return LoadMail()->Subject();
    case ElementKind::Fax:
    case ElementKind::Other:
        return fs::path(fileName_).stem().string();
    case ElementKind::SidecarOnly:
        break;
    }
    return {};
}

DvVariant StoreElement::ID() {
    return id_;
}

DvVariant StoreElement::FieldValue(const std::string& name) {
    CheckPresent();
    const std::string folded = CaseFoldKey(name);
    const auto sidecar = LoadSidecar();
    if (sidecar && sidecar->Malformed()) {
        // The marker filter reads every element; a broken sidecar must not end the listing.
        if (folded == "symnumber")
            return DvVariant();
        throw DvError(sidecar->error);
    }
    if (sidecar && folded != kFilenameField)
        if (auto value = sidecar->Find(folded))
            return *value;
    return DerivedField(folded);
}

DvVariant StoreElement::DerivedField(const std::string& foldedName) {
    if (foldedName == "symnumber" || foldedName == "errorno")
        return DvVariant(0);
    if (foldedName == kFilenameField)
        return kind_ == ElementKind::Fax
                   ? DvVariant((folder_ / fs::path(fileName_).stem()).string())
                   : DvVariant();
    if (const auto mail = LoadMail()) {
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
            return mail->Date() ? DvVariant(*mail->Date()) : DvVariant(FileTime());
        return DvVariant();
    }
    if (foldedName == "statustime")
        return FileTime();
    return DvVariant();
}

std::shared_ptr<IDvAttachments> StoreElement::Attachments() {
    CheckPresent();
    return std::make_shared<StoreAttachments>(LoadMail());
}

void StoreElement::Delete() {
    CheckPresent();
    context_->mails.Forget(PrimaryPath());
    DeleteElementFiles(folder_, fileName_, kind_);
    deleted_ = true;
}

void StoreElement::Transfer(IDvArchive& target) {
    CheckPresent();
    auto* archive = dynamic_cast<StoreArchive*>(&target);
    if (!archive)
        throw DvError("Der Zielordner gehört nicht zu diesem David-Archiv.");
    std::error_code ec;
    if (fs::equivalent(folder_, archive->Folder(), ec))
        return;
    context_->mails.Forget(PrimaryPath());
    fileName_ = MoveElementFiles(folder_, fileName_, kind_, archive->Folder());
    folder_ = archive->Folder();
    // A rename keeps the identifier; a copy to another file system gives a new one.
    id_ = FileId(PrimaryPath());
}

std::string MoveElementFiles(const fs::path& folder, const std::string& fileName, ElementKind kind,
                             const fs::path& targetFolder) {
    const fs::path primary = folder / fileName;
    const fs::path sidecar = sidecarOf(folder, fileName, kind);
    const bool hasSidecar = !sidecar.empty() && pathExists(sidecar);
    for (int n = 0;; ++n) {
        const std::string name = candidateName(fileName, n);
        if (nameTaken(targetFolder, name, kind))
            continue;
        bool copied = false;
        const fs::path targetPrimary = targetFolder / name;
        if (moveOrCopy(primary, targetPrimary, copied) == MoveResult::TargetExists)
            continue;
        if (hasSidecar) {
            const fs::path targetSidecar = targetFolder / (name + std::string(kSidecarSuffix));
            MoveResult sidecarResult = MoveResult::TargetExists;
            std::string failure;
            try {
                sidecarResult = moveOrCopy(sidecar, targetSidecar, copied);
            } catch (const DvError& e) {
                failure = e.what();
            }
            if (sidecarResult != MoveResult::Done) {
                // Undo the first half, so the element stays whole where it was.
                std::error_code ec;
                if (copied)
                    fs::remove(targetPrimary, ec);
                else
                    renameNoReplace(targetPrimary, primary);
                if (!failure.empty())
                    throw DvError(failure);
                continue;
            }
            if (copied)
                fs::remove(sidecar);
        }
        if (copied)
            fs::remove(primary);
        return name;
    }
}

void DeleteElementFiles(const fs::path& folder, const std::string& fileName, ElementKind kind) {
    const fs::path primary = folder / fileName;
    const fs::path sidecar = sidecarOf(folder, fileName, kind);
    // The sidecar is set aside first, so that a file that cannot be deleted
    // keeps its fields.
    fs::path parked;
    if (!sidecar.empty() && pathExists(sidecar)) {
        parked = folder / ("." + fileName + std::string(kSidecarSuffix) + ".deleting");
        if (::rename(sidecar.c_str(), parked.c_str()) != 0)
            throw DvError("Die Datei " + sidecar.string() +
                          " kann nicht gelöscht werden: " + errnoText());
    }
    if (::unlink(primary.c_str()) != 0) {
        const std::string reason = errnoText();
        if (!parked.empty())
            ::rename(parked.c_str(), sidecar.c_str());
        throw DvError("Die Datei " + primary.string() + " kann nicht gelöscht werden: " + reason);
    }
    if (!parked.empty())
        ::unlink(parked.c_str());
}

std::unique_ptr<IDvMailExporter> MakeStoreMailExporter(std::shared_ptr<StoreContext> context) {
    return std::make_unique<StoreMailExporter>(std::move(context));
}

} // namespace qv::dvstore
