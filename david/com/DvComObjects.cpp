/*
 * Implements the David interfaces over late-bound automation objects: each wrapper holds its
 * automation object and an IdMemory, reads properties and calls methods by name, and wraps
 * returned objects in the matching wrapper type. MakeApplication starts with a fresh IdMemory;
 * ComElement::ID stores each raw ID there, and ComArchive::ItemFromID sends that raw value back,
 * converting a DvVariant itself only for IDs never received. ElementObject and Transfer reach the
 * raw object behind an interface and refuse objects of other backends.
 */
#include "david/com/DvComObjects.h"

#include "david/DvError.h"

namespace qv::dvcom {

namespace {

using platform::AutomationArgument;
using platform::AutomationArguments;
using platform::AutomationMissing;
using platform::AutomationObject;
using platform::AutomationValue;

template <class... Values> AutomationArguments ByValue(Values... values) {
    // Every argument goes by value (the false flag); Transfer and GetSpecialArchive build their
    // lists by hand to pass one by reference.
    return {AutomationArgument{AutomationValue(std::move(values)), false}...};
}

// A key that tells every field value apart, the kind included.
std::string IdKey(const DvVariant& id) {
    // Each kind has its own prefix, so integer 5 ("i5") and text "5" ("t5") never share an entry;
    // all other kinds share the key "e".
    if (id.IsInteger())
        return "i" + std::to_string(id.AsInteger());
    if (id.IsText())
        return "t" + id.AsText();
    if (id.IsDateTime())
        return "d" + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", id.AsDateTime());
    if (id.IsArray()) {
        std::string key = "a";
        // Each member is followed by the 0x1F separator, so ["ab","c"] and ["a","bc"] give
        // different keys.
        for (const auto& member : id.AsArray())
            key += member + '\x1f';
        return key;
    }
    return "e";
}

class ComField final : public ComObject, public IDvField {
public:
    using ComObject::ComObject;
    DvVariant Value() override { return Read<DvVariant>("Value"); }
};

class ComFields final : public ComObject, public IDvFields {
public:
    using ComObject::ComObject;
    std::shared_ptr<IDvField> Item(const std::string& name) override {
        return Invoke<ComField>("Item", ByValue(name));
    }
};

template <class Interface, class Member, class Base = IDvCollection<Interface>>
class ComCollection final : public ComObject, public Base {
public:
    using ComObject::ComObject;
    std::int32_t Count() override { return Read<std::int32_t>("Count"); }
    std::shared_ptr<Interface> Item(std::int32_t index) override {
        return Invoke<Member>("Item", ByValue(index));
    }
};

class ComAttachment final : public ComObject, public IDvAttachment {
public:
    using ComObject::ComObject;
    std::string FileName() override { return Read<std::string>("FileName"); }
    void CopyOut(const std::string& folder, const std::string& fileName) override {
        Invoke<void>("CopyOut", ByValue(folder, fileName));
    }
};

class ComElement final : public ComObject, public IDvElement {
public:
    using ComObject::ComObject;
    std::shared_ptr<IDvFields> Fields() override { return Read<ComFields>("Fields"); }
    std::int32_t Type() override { return Read<std::int32_t>("Type"); }
    std::string Subject() override { return Read<std::string>("Subject"); }
    DvVariant ID() override;
    std::shared_ptr<IDvAttachments> Attachments() override {
        return Read<ComCollection<IDvAttachment, ComAttachment>>("Attachments");
    }
    void Delete() override { Invoke<void>("Delete"); }
    void Transfer(IDvArchive& target) override;
};

class ComArchive final : public ComObject, public IDvArchive {
public:
    using ComObject::ComObject;
    std::shared_ptr<IDvEntries> GetArchiveEntries(std::int32_t filter) override {
        return Invoke<ComCollection<IDvElement, ComElement, IDvEntries>>("GetArchiveEntries",
                                                                         ByValue(filter));
    }
    std::shared_ptr<IDvElement> ItemFromID(const DvVariant& id, std::int32_t flags) override {
        return Invoke<ComElement>("ItemFromID", ByValue(Ids().Recall(id), flags));
    }
    std::shared_ptr<IDvArchives> Archives() override {
        return Read<ComCollection<IDvArchive, ComArchive>>("Archives");
    }
    std::string FullPath() override { return Read<std::string>("FullPath"); }
    std::string DisplayName() override { return Read<std::string>("DisplayName"); }
};

DvVariant ComElement::ID() {
    // Remembered under its IdKey, so ItemFromID sends David the value exactly as received instead
    // of converting the DvVariant back.
    const auto received = Object()->Get("_ID");
    auto id = ToDvVariant(received);
    Ids().Remember(id, received);
    return id;
}

void ComElement::Transfer(IDvArchive& target) {
    // Only an archive of this backend has a raw object to hand over; any other IDvArchive throws.
    const auto* archive = dynamic_cast<ComArchive*>(&target);
    if (!archive)
        throw DvError("Der Zielordner stammt nicht aus David.");
    // David takes the folder as a variant by reference.
    AutomationArguments arguments{{archive->Object(), true}};
    InvokeRaw("Transfer", arguments);
}

class ComAccount final : public ComObject, public IDvAccount {
public:
    using ComObject::ComObject;
    std::string DavidRoot() override { return Read<std::string>("DavidRoot"); }
    std::shared_ptr<IDvArchive> GetArchive(const std::string& path) override {
        auto arguments = ByValue(path);
        // An unknown folder may come back as no object at all.
        auto object = ObjectOrNull(InvokeRaw("GetArchive", arguments));
        return object ? Wrap<ComArchive>(std::move(object)) : nullptr;
    }
    std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t& number) override {
        AutomationArguments arguments{{number, true}};
        const auto archive = InvokeRaw("GetSpecialArchive", arguments);
        // David may rewrite the number passed by reference; it is read back into the caller's
        // variable before the result is converted.
        number = Int32Of("GetSpecialArchive", arguments.front().value);
        return Convert<ComArchive>("GetSpecialArchive", archive);
    }
    void Logoff() override { Invoke<void>("Logoff"); }
};

class ComApplication final : public ComObject, public IDvApplication {
public:
    using ComObject::ComObject;
    void SetLoginOptions(std::int32_t options) override { Object()->Put("LoginOptions", options); }
    std::shared_ptr<IDvAccount> Logon(const std::string& sixthArgument) override {
        // The first five arguments are sent as missing, so only the sixth carries a value.
        return Invoke<ComAccount>("Logon", ByValue(AutomationMissing{}, AutomationMissing{},
                                                   AutomationMissing{}, AutomationMissing{},
                                                   AutomationMissing{}, sixthArgument));
    }
};

} // namespace

void IdMemory::Remember(const DvVariant& id, const AutomationValue& received) {
    // A later ID with the same key replaces the earlier raw value.
    received_.insert_or_assign(IdKey(id), received);
}

AutomationValue IdMemory::Recall(const DvVariant& id) const {
    const auto found = received_.find(IdKey(id));
    // IDs never received from David fall back to a plain conversion.
    return found != received_.end() ? found->second : ToAutomationValue(id);
}

ComObject::ComObject(std::shared_ptr<AutomationObject> object, std::shared_ptr<IdMemory> ids)
    : object_(std::move(object)), ids_(std::move(ids)) {}

std::shared_ptr<AutomationObject> ComObject::ObjectOrNull(const AutomationValue& value) {
    // Unlike ObjectResult, a value that is no object yields nullptr instead of throwing.
    const auto* object = std::get_if<AutomationValue::Object>(&value.Get());
    return object ? *object : nullptr;
}

std::shared_ptr<AutomationObject> ObjectResult(const std::string& member,
                                               const AutomationValue& value) {
    // A null object counts as no object, so callers get a usable pointer or a DvError naming the
    // member.
    if (const auto* object = std::get_if<AutomationValue::Object>(&value.Get()); object && *object)
        return *object;
    throw DvError("David lieferte für " + member + " kein Objekt.");
}

std::shared_ptr<IDvApplication> MakeApplication(std::shared_ptr<AutomationObject> object) {
    return std::make_shared<ComApplication>(std::move(object), std::make_shared<IdMemory>());
}

AutomationObject& ElementObject(IDvElement& element) {
    // Elements of another backend throw, since only a ComElement has an automation object behind
    // it.
    const auto* com = dynamic_cast<ComElement*>(&element);
    if (!com)
        throw DvError("Das Element stammt nicht aus David.");
    return *com->Object();
}

} // namespace qv::dvcom
