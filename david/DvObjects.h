#pragma once
// The David object model: typed interfaces for the members of the David
// automation objects that the system calls. Each method stands for exactly one
// member call of the David automation interface (a COM backend maps it to one
// late-bound call); a backend reports every failure by throwing DvError (or any
// std::exception), which the session catches.
//
// Objects are shared: a collection hands out members that stay valid after the
// collection is gone, as reference-counted automation objects do.

#include "david/DvError.h"
#include "david/DvVariant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class IDvArchive;
class IDvElement;
class IDvAttachment;

// A collection indexed from 0 (`Count`, `Item`).
template <class Member> class IDvCollection {
public:
    virtual ~IDvCollection() = default;
    virtual std::int32_t Count() = 0;
    virtual std::shared_ptr<Member> Item(std::int32_t index) = 0;
};

using IDvArchives = IDvCollection<IDvArchive>;
using IDvAttachments = IDvCollection<IDvAttachment>;

// The elements of a folder listing. Besides David's members it may tell what
// a listing of many elements needs, so that a session does not have to hold
// an object per element.
class IDvEntries : public IDvCollection<IDvElement> {
public:
    // No David member: true when `Item` gives the same element whenever it is
    // asked, also after elements were moved or deleted (the listing is a
    // snapshot and the element objects of one entry share its state); a
    // session may then fetch an element when it needs it.
    virtual bool ItemsStayPut() { return false; }
    // No David member: the field "SymNumber" of entry `index` as the listing
    // read it; nothing when only the element itself can tell (then it is read
    // through `Item`).
    virtual std::optional<DvVariant> ListedSymNumber(std::int32_t /*index*/) {
        return std::nullopt;
    }
};

class IDvField {
public:
    virtual ~IDvField() = default;
    virtual DvVariant Value() = 0;
};

class IDvFields {
public:
    virtual ~IDvFields() = default;
    // The field of that name.
    virtual std::shared_ptr<IDvField> Item(const std::string& name) = 0;
    // No David member: a key from the element's bytes, for a backend whose
    // "StatusTime" is no lasting property of the element (the directory store
    // takes it from the file's modification time, which a copy changes);
    // empty where "StatusTime" is the element's own, as David keeps it.
    virtual std::string ContentKey() { return {}; }
};

class IDvAttachment {
public:
    virtual ~IDvAttachment() = default;
    virtual std::string FileName() = 0;
    // Writes the attachment as file `fileName` into `folder`.
    virtual void CopyOut(const std::string& folder, const std::string& fileName) = 0;
};

// Element kinds reported by `Type`.
inline constexpr std::int32_t kDvTypeEMail = 2;
inline constexpr std::int32_t kDvTypeFax = 3;

class IDvElement {
public:
    virtual ~IDvElement() = default;
    virtual std::shared_ptr<IDvFields> Fields() = 0;
    virtual std::int32_t Type() = 0;
    virtual std::string Subject() = 0;
    // The member `_ID`: the identifier that `ItemFromID` takes.
    virtual DvVariant ID() = 0;
    virtual std::shared_ptr<IDvAttachments> Attachments() = 0;
    virtual void Delete() = 0;
    // Moves the element into `target`.
    virtual void Transfer(IDvArchive& target) = 0;
};

class IDvArchive {
public:
    virtual ~IDvArchive() = default;
    // The folder's elements selected by the entry filter.
    virtual std::shared_ptr<IDvEntries> GetArchiveEntries(std::int32_t filter) = 0;
    // What the last GetArchiveEntries left out and why, and what it found
    // half moved or deleted and repaired; one German line each.
    virtual std::vector<std::string> ListingNotes() { return {}; }
    // The element with this `_ID`, fetched afresh; `flags` is 34 for the system's use.
    virtual std::shared_ptr<IDvElement> ItemFromID(const DvVariant& id, std::int32_t flags) = 0;
    // The sub-folders.
    virtual std::shared_ptr<IDvArchives> Archives() = 0;
    virtual std::string FullPath() = 0;
    virtual std::string DisplayName() = 0;
};

class IDvAccount {
public:
    virtual ~IDvAccount() = default;
    // The David installation folder.
    virtual std::string DavidRoot() = 0;
    // The folder named by `path`; nullptr or DvError when there is none.
    virtual std::shared_ptr<IDvArchive> GetArchive(const std::string& path) = 0;
    // A special folder by number (0 the top of the archive, 100 the user folder).
    virtual std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t& number) = 0;
    virtual void Logoff() = 0;
};

// The application object (ProgID "DVOBJAPILib.DvISEApi").
class IDvApplication {
public:
    virtual ~IDvApplication() = default;
    virtual void SetLoginOptions(std::int32_t options) = 0;
    // The member `Logon` with its first five arguments left out and
    // `sixthArgument` as the sixth; returns the account.
    virtual std::shared_ptr<IDvAccount> Logon(const std::string& sixthArgument) = 0;
};

// The e-mail export component: writes a David mail item as an .eml file in a
// folder of its own choosing.
class IDvMailExporter {
public:
    virtual ~IDvMailExporter() = default;
    // Writes `item` and returns the full path of the file written.
    virtual std::string SaveAsEml(IDvElement& item) = 0;
};

} // namespace qv
