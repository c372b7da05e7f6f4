// The David double: application, account, archives (folders), collections,
// elements, fields and attachments over the archive of QV_DAVID_DOUBLE (see
// tests/support/DavidDoubleArchive.h). Delete and Transfer write the file
// back at once.

#include "common/platform/AtomicFile.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/platform/windows/doubles/Dispatch.h"
#include "tests/support/platform/windows/doubles/Doubles.h"

#include <algorithm>
#include <memory>

namespace qv::test::doubles {
namespace {

// State shared through SharedState by every object of one application: the archive read into
// memory, the file it came from, and the text of a failed read. Objects keep a folder path and an
// element id rather than pointers, and look them up on each call through Folder and FindElement. A
// change to one folder's vectors therefore leaves no other object dangling.
struct DavidState {
    std::string fileName;
    DavidArchive archive;
    std::string loadError; // why the archive could not be read

    // Rewrites the whole archive file from the in-memory archive.
    void Save() const { WriteArchiveFile(fileName, archive); }

    // Turns a path that FindFolder does not resolve into a RaisedError naming it, so members that
    // go through here report such a path instead of returning nothing.
    DavidFolder& Folder(const std::string& fullPath) {
        DavidFolder* folder = archive.FindFolder(fullPath);
        if (!folder)
            throw RaisedError("Der Ordner \"" + fullPath + "\" ist unbekannt.");
        return *folder;
    }
};
using SharedState = std::shared_ptr<DavidState>;

using ElementIt = std::vector<DavidElement>::iterator;

// Linear search by id. The iterator stays valid only until the folder's element vector changes,
// and a missing id throws a RaisedError naming the id and the folder.
ElementIt FindElement(DavidFolder& folder, const DavidId& id) {
    const auto found = std::find_if(folder.elements.begin(), folder.elements.end(),
                                    [&](const DavidElement& element) { return element.id == id; });
    if (found == folder.elements.end())
        throw RaisedError("Das Element " + TextOfId(id) + " ist nicht im Ordner \"" +
                          folder.fullPath + "\".");
    return found;
}

// A text id becomes a BSTR and a numeric id a VT_I4, so each id keeps the kind it has in the
// archive.
Variant VariantOfId(const DavidId& id) {
    return std::holds_alternative<std::string>(id) ? VariantOfText(std::get<std::string>(id))
                                                   : VariantOfI4(std::get<std::int32_t>(id));
}

// An empty field value becomes VT_NULL, unlike a field the element lacks, which Field::Value gives
// as VT_EMPTY. A date passes its day count as VT_DATE, and a text list becomes a SAFEARRAY of BSTR
// variants.
Variant VariantOfField(const DavidFieldValue& value) {
    struct Visitor {
        Variant operator()(std::monostate) const { return VariantOfNull(); }
        Variant operator()(const std::string& text) const { return VariantOfText(text); }
        Variant operator()(std::int32_t number) const { return VariantOfI4(number); }
        Variant operator()(OleDate date) const { return VariantOfDate(date.days); }
        Variant operator()(const std::vector<std::string>& texts) const {
            return VariantOfTexts(texts);
        }
    };
    return std::visit(Visitor{}, value);
}

// Records to QV_DAVID_DOUBLE_CALLS, fails on QV_DAVID_DOUBLE_FAIL.
class DavidObject : public DispatchObject {
protected:
    // The environment is read on every call, so the record file and the failing members can change
    // while objects are alive.
    std::string RecordFile() const override { return EnvironmentText(L"QV_DAVID_DOUBLE_CALLS"); }
    bool FailRequested(const std::string& subjectMember) const override {
        return ListHolds(EnvironmentText(L"QV_DAVID_DOUBLE_FAIL"), subjectMember);
    }
};

// Holds the items it was built with as a fixed snapshot: later changes to the archive do not add
// or remove items.
class Collection final : public DavidObject {
public:
    explicit Collection(std::vector<ComRef<IDispatch>> items) : items_(std::move(items)) {}
    std::string Subject() const override { return "Collection"; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Collection>(L"Count", Access::Get, {}, &Collection::Count),
            MemberOf<Collection>(L"Item", Access::Method, {ArgKind::I4}, &Collection::Item),
        };
        return kMembers;
    }
    void Count(const Call& call) { call.Result(VariantOfI4(static_cast<LONG>(items_.size()))); }
    void Item(const Call& call) {
        // Positions are zero-based: with three items, 0 to 2 are valid, and 3 or -1 throws.
        const std::int32_t position = call.I4(0);
        if (position < 0 || static_cast<std::size_t>(position) >= items_.size())
            throw RaisedError("Die Position " + std::to_string(position) + " gibt es nicht.");
        call.Result(VariantOfDispatch(items_[static_cast<std::size_t>(position)]));
    }

    const std::vector<ComRef<IDispatch>> items_;
};

// Keeps its own copy of the attachment, so it still answers after its element is deleted or moved.
class Attachment final : public DavidObject {
public:
    explicit Attachment(DavidAttachment attachment) : attachment_(std::move(attachment)) {}
    std::string Subject() const override { return "Attachment"; }
    std::string Label() const override {
        return "Attachment " + QuoteForRecord(attachment_.fileName);
    }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Attachment>(L"FileName", Access::Get, {}, &Attachment::FileName),
            MemberOf<Attachment>(L"CopyOut", Access::Method, {ArgKind::Text, ArgKind::Text},
                                 &Attachment::CopyOut),
        };
        return kMembers;
    }
    void FileName(const Call& call) { call.Result(VariantOfText(attachment_.fileName)); }
    void CopyOut(const Call& call) {
        // When a content file is named, its content replaces the inline content, and a failed read
        // is reported with the system's error text.
        std::string content = attachment_.content;
        if (!attachment_.contentFile.empty()) {
            if (const int error = platform::ReadWholeFile(attachment_.contentFile, content))
                throw RaisedError("Die Anlage \"" + attachment_.fileName +
                                  "\" ist nicht zu lesen: " + platform::SystemErrorText(error));
        }
        std::string target = call.Text(0);
        // Joins folder and name with a backslash unless the folder already ends in a separator.
        // For example, "C:\out" and "a.txt" give "C:\out\a.txt", and an empty folder leaves just
        // the name.
        if (!target.empty() && target.back() != '\\' && target.back() != '/')
            target += '\\';
        target += call.Text(1);
        // ReplaceFileAtomically returns a nonzero error instead of throwing, and that error is
        // turned into a RaisedError naming the target.
        if (const int error =
                platform::ReplaceFileAtomically(target, content, platform::NewFileAccess::Readable))
            throw RaisedError("Die Anlage ist nicht nach \"" + target +
                              "\" zu schreiben: " + platform::SystemErrorText(error));
    }

    const DavidAttachment attachment_;
};

// A snapshot of one named field, taken when FieldSet::Item made it; later changes to the element
// do not reach it.
class Field final : public DavidObject {
public:
    Field(std::string name, std::optional<DavidFieldValue> value)
        : name_(std::move(name)), value_(std::move(value)) {}
    std::string Subject() const override { return "Field"; }
    std::string Label() const override { return "Field " + QuoteForRecord(name_); }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Field>(L"Value", Access::Get, {}, &Field::Value),
        };
        return kMembers;
    }
    // A field the element does not have reads as VT_EMPTY.
    void Value(const Call& call) { call.Result(value_ ? VariantOfField(*value_) : Variant()); }

    const std::string name_;
    const std::optional<DavidFieldValue> value_;
};

class Archive;

// Stands for one element by folder path and id. Transfer changes the path, so the object follows
// the element to its new folder.
class Element final : public DavidObject {
public:
    Element(SharedState state, std::string folderPath, DavidId id)
        : state_(std::move(state)), folderPath_(std::move(folderPath)), id_(std::move(id)) {}
    std::string Subject() const override { return "Element"; }
    std::string Label() const override { return "Element " + TextOfId(id_); }
    // Unlike Data, it never throws: a folder or element that is gone gives nullopt.
    std::optional<std::string> EmlText() const override {
        DavidFolder* folder = state_->archive.FindFolder(folderPath_);
        if (!folder)
            return std::nullopt;
        const auto found =
            std::find_if(folder->elements.begin(), folder->elements.end(),
                         [&](const DavidElement& element) { return element.id == id_; });
        return found == folder->elements.end() ? std::nullopt : std::optional(found->eml);
    }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Element>(L"Fields", Access::Get, {}, &Element::Fields),
            MemberOf<Element>(L"Type", Access::Get, {}, &Element::Type),
            MemberOf<Element>(L"Subject", Access::Get, {}, &Element::SubjectText),
            MemberOf<Element>(L"_ID", Access::Get, {}, &Element::Id),
            MemberOf<Element>(L"Attachments", Access::Get, {}, &Element::Attachments),
            MemberOf<Element>(L"Delete", Access::Method, {}, &Element::Delete),
            MemberOf<Element>(L"Transfer", Access::Method, {ArgKind::VariantRefDispatch},
                              &Element::Transfer),
        };
        return kMembers;
    }
    // Looked up afresh on each call, so a member of a deleted element, or of one moved by another
    // Element object, throws.
    DavidElement& Data() { return *FindElement(state_->Folder(folderPath_), id_); }

    void Fields(const Call& call);
    void Type(const Call& call) { call.Result(VariantOfI4(Data().type)); }
    void SubjectText(const Call& call) { call.Result(VariantOfText(Data().subject)); }
    void Id(const Call& call) { call.Result(VariantOfId(Data().id)); }
    void Attachments(const Call& call) {
        std::vector<ComRef<IDispatch>> items;
        for (const DavidAttachment& attachment : Data().attachments)
            items.push_back(NewObject<Attachment>(attachment));
        // Each call builds new Attachment objects from the element's attachments as they are at
        // that moment.
        call.Result(VariantOfDispatch(NewObject<Collection>(std::move(items))));
    }
    void Delete(const Call&) {
        DavidFolder& folder = state_->Folder(folderPath_);
        // After the erase, this object's Data throws, since the id is no longer in the folder.
        folder.elements.erase(FindElement(folder, id_));
        state_->Save();
    }
    void Transfer(const Call& call);

    const SharedState state_;
    // Not const, because Transfer points it at the target folder.
    std::string folderPath_;
    const DavidId id_;
};

// Gives the fields of one element by name, looking the element up again on each Item call.
class FieldSet final : public DavidObject {
public:
    FieldSet(SharedState state, std::string folderPath, DavidId id)
        : state_(std::move(state)), folderPath_(std::move(folderPath)), id_(std::move(id)) {}
    std::string Subject() const override { return "Fields"; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<FieldSet>(L"Item", Access::Method, {ArgKind::Text}, &FieldSet::Item),
        };
        return kMembers;
    }
    void Item(const Call& call) {
        const DavidElement& element = *FindElement(state_->Folder(folderPath_), id_);
        const std::string name = call.Text(0);
        const auto found = element.fields.find(name);
        // A name the element lacks still yields a Field, whose value is then empty.
        call.Result(VariantOfDispatch(NewObject<Field>(
            name, found == element.fields.end() ? std::nullopt : std::optional(found->second))));
    }

    const SharedState state_;
    const std::string folderPath_;
    const DavidId id_;
};

void Element::Fields(const Call& call) {
    // Called only so that a deleted element throws here rather than on a later Item call.
    Data();
    call.Result(VariantOfDispatch(NewObject<FieldSet>(state_, folderPath_, id_)));
}

// One folder of the archive, kept by full path. Every member except Label resolves it through
// Folder, so each of them throws once the path is unknown.
class Archive final : public DavidObject {
public:
    Archive(SharedState state, std::string fullPath)
        : state_(std::move(state)), fullPath_(std::move(fullPath)) {}
    std::string Subject() const override { return "Archive"; }
    std::string Label() const override {
        const DavidFolder* folder = state_->archive.FindFolder(fullPath_);
        // Falls back to the path when the folder cannot be found, so labelling never throws.
        return "Archive " + QuoteForRecord(folder ? folder->displayName : fullPath_);
    }
    // Read by Element::Transfer to find the target folder.
    const std::string& FullPathText() const { return fullPath_; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Archive>(L"GetArchiveEntries", Access::Method, {ArgKind::I4},
                              &Archive::GetArchiveEntries),
            MemberOf<Archive>(L"ItemFromID", Access::Method, {ArgKind::TextOrI4, ArgKind::I4},
                              &Archive::ItemFromId),
            MemberOf<Archive>(L"Archives", Access::Get, {}, &Archive::Archives),
            MemberOf<Archive>(L"FullPath", Access::Get, {}, &Archive::FullPath),
            MemberOf<Archive>(L"DisplayName", Access::Get, {}, &Archive::DisplayName),
        };
        return kMembers;
    }
    // The entry filter is read as the directory store reads it: bit 0x200
    // e-mails, 0x800 faxes, 0x8000 every other kind.
    static std::int32_t FilterBitOf(std::int32_t type) {
        // For a filter of 0xA00 (0x200 | 0x800), elements of type 2 and 3 are listed, while a
        // type-7 element is not, since its bit 0x8000 is not set.
        return type == 2 ? 0x200 : type == 3 ? 0x800 : 0x8000;
    }
    void GetArchiveEntries(const Call& call) {
        const std::int32_t filter = call.I4(0);
        std::vector<ComRef<IDispatch>> items;
        // Items keep archive order, and each Element receives the folder path and id rather than
        // the element itself.
        for (const DavidElement& element : state_->Folder(fullPath_).elements)
            if (FilterBitOf(element.type) & filter)
                items.push_back(NewObject<Element>(state_, fullPath_, element.id));
        call.Result(VariantOfDispatch(NewObject<Collection>(std::move(items))));
    }
    void ItemFromId(const Call& call) {
        // The second argument must be the number 34; any other value is rejected before the id is
        // looked at.
        if (call.I4(1) != 34)
            throw RaisedError("ItemFromID erwartet als zweites Argument 34, nicht " +
                              std::to_string(call.I4(1)) + ".");
        const VARIANT& given = call.Arg(0);
        // A VT_I4 argument is a numeric id and anything else is read as text, so 17 and "17" name
        // different elements.
        const DavidId id = given.vt == VT_I4 ? DavidId(given.lVal) : DavidId(call.Text(0));
        // Checked here so that an unknown id fails at this call, not on the first member of the
        // returned Element.
        FindElement(state_->Folder(fullPath_), id);
        call.Result(VariantOfDispatch(NewObject<Element>(state_, fullPath_, id)));
    }
    void Archives(const Call& call) {
        std::vector<ComRef<IDispatch>> items;
        // Each child folder gets its own Archive, built from the child's full path.
        for (const DavidFolder& folder : state_->Folder(fullPath_).folders)
            items.push_back(NewObject<Archive>(state_, folder.fullPath));
        call.Result(VariantOfDispatch(NewObject<Collection>(std::move(items))));
    }
    void FullPath(const Call& call) {
        call.Result(VariantOfText(state_->Folder(fullPath_).fullPath));
    }
    void DisplayName(const Call& call) {
        call.Result(VariantOfText(state_->Folder(fullPath_).displayName));
    }

    const SharedState state_;
    const std::string fullPath_;
};

// Only an Archive of this double can be a target; any other object, or none, raises an error.
void Element::Transfer(const Call& call) {
    const auto* target = dynamic_cast<const Archive*>(call.ObjectRef(0));
    if (!target)
        throw RaisedError("Das Ziel der Übertragung ist kein David-Ordner.");
    // Both folders and the element are resolved before anything changes, so an unknown folder or
    // element leaves the archive untouched.
    DavidFolder& targetFolder = state_->Folder(target->FullPathText());
    DavidFolder& folder = state_->Folder(folderPath_);
    const ElementIt element = FindElement(folder, id_);
    DavidElement moved = std::move(*element);
    folder.elements.erase(element);
    // The element is appended at the end of the target, so a transfer into its own folder moves it
    // to the end.
    targetFolder.elements.push_back(std::move(moved));
    // This object now follows the element; other Element objects still holding the old path throw
    // on their next member.
    folderPath_ = targetFolder.fullPath;
    state_->Save();
}

// Reached only through a successful Logon; it hands out folders by path or by special number.
class Account final : public DavidObject {
public:
    explicit Account(SharedState state) : state_(std::move(state)) {}
    std::string Subject() const override { return "Account"; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Account>(L"DavidRoot", Access::Get, {}, &Account::DavidRoot),
            MemberOf<Account>(L"GetArchive", Access::Method, {ArgKind::Text}, &Account::GetArchive),
            MemberOf<Account>(L"GetSpecialArchive", Access::Method, {ArgKind::I4ByRef},
                              &Account::GetSpecialArchive),
            MemberOf<Account>(L"Logoff", Access::Method, {}, &Account::Logoff),
        };
        return kMembers;
    }
    void DavidRoot(const Call& call) { call.Result(VariantOfText(state_->archive.davidRoot)); }
    void GetArchive(const Call& call) {
        std::string path = call.Text(0);
        // The caller may end the path with one NUL character.
        if (!path.empty() && path.back() == '\0')
            path.pop_back();
        // A path given as "Inbox\0" is looked up as "Inbox", and the Archive keeps the path stored
        // in the folder rather than the caller's text.
        const DavidFolder& folder = state_->Folder(path);
        call.Result(VariantOfDispatch(NewObject<Archive>(state_, folder.fullPath)));
    }
    void GetSpecialArchive(const Call& call) {
        // The number arrives by reference and maps through the archive's special table to a folder
        // path.
        const LONG number = call.I4Ref(0);
        const auto found = state_->archive.special.find(number);
        if (found == state_->archive.special.end())
            throw RaisedError("Das Sonderarchiv " + std::to_string(number) + " ist unbekannt.");
        const DavidFolder& folder = state_->Folder(found->second);
        call.Result(VariantOfDispatch(NewObject<Archive>(state_, folder.fullPath)));
    }
    // Logging off changes nothing, and the account stays usable.
    void Logoff(const Call&) {}

    const SharedState state_;
};

class Application final : public DavidObject {
public:
    explicit Application(SharedState state) : state_(std::move(state)) {}
    std::string Subject() const override { return "Application"; }

private:
    const std::vector<Member>& Members() const override {
        static const std::vector<Member> kMembers = {
            MemberOf<Application>(L"LoginOptions", Access::Put, {ArgKind::I4},
                                  &Application::LoginOptions),
            MemberOf<Application>(L"Logon", Access::Method,
                                  {ArgKind::Missing, ArgKind::Missing, ArgKind::Missing,
                                   ArgKind::Missing, ArgKind::Missing, ArgKind::Text},
                                  &Application::Logon),
        };
        return kMembers;
    }
    // The login options are accepted and ignored.
    void LoginOptions(const Call&) {}
    void Logon(const Call& call) {
        // A failed or missing archive read surfaces here, at Logon, with the text stored when the
        // application was made.
        if (!state_->loadError.empty())
            throw RaisedError(state_->loadError);
        // Only the sixth argument is checked, and it must be exactly "AUTH".
        if (call.Text(5) != "AUTH")
            throw RaisedError("Die Anmeldung an David ist fehlgeschlagen.");
        call.Result(VariantOfDispatch(NewObject<Account>(state_)));
    }

    const SharedState state_;
};

} // namespace

ComRef<IDispatch> NewDavidApplication() {
    // Each application gets its own state, so objects of two applications do not see each other's
    // changes in memory, though both write the same file when QV_DAVID_DOUBLE names one.
    auto state = std::make_shared<DavidState>();
    state->fileName = EnvironmentText(L"QV_DAVID_DOUBLE");
    if (state->fileName.empty()) {
        state->loadError = "QV_DAVID_DOUBLE nennt kein Archiv.";
    } else {
        // Any std::exception from reading is kept as loadError rather than thrown, so creating the
        // application succeeds even with a bad archive.
        try {
            state->archive = ReadArchiveFile(state->fileName);
        } catch (const std::exception& error) {
            state->loadError = error.what();
        }
    }
    return NewObject<Application>(std::move(state));
}

} // namespace qv::test::doubles
