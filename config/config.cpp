/*
 * Implements the bindings declared in config/config.h on top of Place. TXMLNode holds one Place
 * and sends every read through Find and every write through Make, so reads leave the document
 * untouched and the first write creates the element and its ancestors. Child getters return fresh
 * bindings that wrap a Child place. TXMLList adds the item operations for profiles, Mask and
 * ObjShort by collecting the item-tag children anew on each call. BindRoot wraps the document
 * element, and every other binding is reached from it.
 */
#include "config/config.h"

#include "config/XmlBinding.h"
#include "config/XmlPlace.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {

using detail::Place;
using detail::SettingId;
using detail::SettingOf;

bool IsYes(std::string_view text) {
    constexpr std::string_view kYes = "yes";
    if (text.size() != kYes.size())
        return false;
    // Each character is ORed with 0x20, which folds the capitals Y, E and S onto y, e and s. The
    // length must be exactly three, so "Yes" is on but "yes " or "y" is off.
    for (std::size_t i = 0; i < kYes.size(); ++i)
        if ((text[i] | 0x20) != kYes[i])
            return false;
    return true;
}

std::string YesNo(bool on) {
    // IsYes reads "yes" back as on and "no" as off.
    return on ? "yes" : "no";
}

namespace {

// The general operations and the value kinds, shared by every binding.
template <class Interface> class TXMLNode : public Interface {
public:
    // The place is the binding's only state; every call resolves the element through it again.
    explicit TXMLNode(std::shared_ptr<const Place> place) : place_(std::move(place)) {}

    // Exists, Text, Attribute and Node go through Find and never create anything; the setters go
    // through Make.
    bool Exists() const override { return static_cast<bool>(place_->Find()); }
    std::string Text() const override { return place_->Find().text().get(); }
    // Make creates the element and every missing ancestor before the text is replaced.
    void SetText(const std::string& value) override { place_->Make().text().set(value.c_str()); }
    std::string Attribute(const std::string& name) const override {
        return place_->Find().attribute(name.c_str()).value();
    }
    void SetAttribute(const std::string& name, const std::string& value) override {
        // A new attribute is placed by the settings table, or appended when the table does not
        // know the name; an existing one keeps its position.
        detail::AttributeForWrite(place_->Make(), name.c_str()).set_value(value.c_str());
    }
    // A null node when the element is missing; AddCopy checks for this.
    pugi::xml_node Node() const override { return place_->Find(); }

protected:
    // The value of a setting of this element: a child's text or an attribute.
    std::string Read(SettingId id) const {
        // Find may return a null node here, and SettingText then yields empty text or a text
        // setting's default.
        return detail::SettingText(place_->Find(), SettingOf(id));
    }
    void Write(SettingId id, const std::string& value) {
        detail::SetSettingText(place_->Make(), SettingOf(id), value);
    }
    std::int32_t ReadInteger(SettingId id) const {
        // The path is built on every call, so a ConfigError names this element's path followed by
        // the setting name.
        return detail::SettingInteger(place_->Find(), SettingOf(id), place_->Path());
    }
    // std::to_string writes plain decimal with a leading minus for negatives, which ParseDecimal
    // reads back as the same value.
    void WriteInteger(SettingId id, std::int32_t value) { Write(id, std::to_string(value)); }

    template <class Binding> std::shared_ptr<Binding> ChildBinding(SettingId id) const {
        // A fresh Child place is built per call, so nothing is cached and two bindings of the same
        // element reach the same node. The child need not exist.
        return std::make_shared<Binding>(Place::Child(place_, detail::NodeName(SettingOf(id))));
    }

    std::shared_ptr<const Place> place_;
};

// The collection operations of `profiles`, `Mask` and `ObjShort`: the items
// are the child elements named by the list's item tag; other children
// (unknown elements, comments) are left alone.
template <class Interface, class ItemInterface, class ItemBinding>
class TXMLList : public TXMLNode<Interface> {
public:
    // The item tag is looked up once from the settings table and used for every item operation.
    TXMLList(std::shared_ptr<const Place> place, SettingId item)
        : TXMLNode<Interface>(std::move(place)), itemTag_(detail::NodeName(SettingOf(item))) {}

    // Only children named by the item tag are counted.
    std::int32_t Count() const override { return static_cast<std::int32_t>(Items().size()); }

    void Clear() override {
        // Items are gathered into a vector before any removal, so removing does not disturb the
        // walk. For a missing list the vector is empty and nothing happens, and the list is not
        // created.
        pugi::xml_node list = this->place_->Find();
        for (const pugi::xml_node item : Items())
            list.remove_child(item);
    }

    void Delete(std::int32_t position) override {
        // ItemNode throws std::out_of_range before anything is removed. Because this uses Find
        // rather than Make, deleting from a missing list throws instead of creating it.
        this->place_->Find().remove_child(ItemNode(position));
    }

    std::shared_ptr<ItemInterface> Add() override {
        // The list is created if missing. The item goes after all of the list's children, non-item
        // ones included, and not in table order.
        return Bind(this->place_->Make().append_child(itemTag_));
    }

    std::shared_ptr<ItemInterface> Insert(std::int32_t position) override {
        // Position Count() appends; any other position must name an existing item or ItemNode
        // throws. With three items, Insert(0) goes before the first, Insert(3) appends and
        // Insert(4) throws.
        if (position == Count())
            return Add();
        const pugi::xml_node before = ItemNode(position);
        // Inserting before the item in its own parent places the new item directly ahead of it,
        // even when non-item children sit in between.
        return Bind(before.parent().insert_child_before(itemTag_, before));
    }

protected:
    std::shared_ptr<ItemInterface> ItemAt(std::int32_t position) const {
        // The binding holds the item node found now, so later inserts or deletes do not change
        // which element it refers to.
        return Bind(ItemNode(position));
    }

    std::shared_ptr<ItemInterface> Bind(pugi::xml_node item) const {
        // The item's place keeps the list's place as its parent, so its Path extends the list's
        // path with an indexed or named step.
        return std::make_shared<ItemBinding>(Place::Item(this->place_, item));
    }

private:
    std::vector<pugi::xml_node> Items() const {
        // Rebuilt on every call, so each Count, ItemAt, Delete or Insert walks the children again.
        std::vector<pugi::xml_node> items;
        for (const pugi::xml_node item : this->place_->Find().children(itemTag_))
            items.push_back(item);
        return items;
    }

    pugi::xml_node ItemNode(std::int32_t position) const {
        const auto items = Items();
        // Positions are 0-based; negatives are ruled out before the comparison is made in size_t.
        if (position < 0 || static_cast<std::size_t>(position) >= items.size())
            throw std::out_of_range("Listenposition " + std::to_string(position) +
                                    " außerhalb von " + this->place_->Path() + " (" +
                                    std::to_string(items.size()) + " Einträge)");
        return items[static_cast<std::size_t>(position)];
    }

    const char* itemTag_;
};

class TXMLIXType final : public TXMLNode<IXMLIXType> {
public:
    using TXMLNode::TXMLNode;

    // Integer getters go through ReadInteger, so whether a missing value throws or gives a default
    // depends only on the setting's kind in the table.
    std::string User() const override { return Read(SettingId::IxUser); }
    std::string Password() const override { return Read(SettingId::IxPassword); }
    std::string WSDL() const override { return Read(SettingId::IxWsdl); }
    std::string CAFile() const override { return Read(SettingId::IxCaFile); }
    std::string AcceptInvalidCertificates() const override {
        // A flag returned as text; callers test it with IsYes.
        return Read(SettingId::IxAcceptInvalidCertificates);
    }
    std::int32_t ConnectTimeoutSec() const override {
        return ReadInteger(SettingId::IxConnectTimeoutSec);
    }
    std::int32_t TimeoutSec() const override { return ReadInteger(SettingId::IxTimeoutSec); }
    std::string UserAgent() const override { return Read(SettingId::IxUserAgent); }
    std::int32_t Connections() const override { return ReadInteger(SettingId::IxConnections); }

    void SetUser(const std::string& value) override { Write(SettingId::IxUser, value); }
    void SetPassword(const std::string& value) override { Write(SettingId::IxPassword, value); }
    void SetWSDL(const std::string& value) override { Write(SettingId::IxWsdl, value); }
    void SetCAFile(const std::string& value) override { Write(SettingId::IxCaFile, value); }
    void SetAcceptInvalidCertificates(const std::string& value) override {
        Write(SettingId::IxAcceptInvalidCertificates, value);
    }
    void SetConnectTimeoutSec(std::int32_t value) override {
        WriteInteger(SettingId::IxConnectTimeoutSec, value);
    }
    void SetTimeoutSec(std::int32_t value) override {
        WriteInteger(SettingId::IxTimeoutSec, value);
    }
    void SetUserAgent(const std::string& value) override { Write(SettingId::IxUserAgent, value); }
    void SetConnections(std::int32_t value) override {
        WriteInteger(SettingId::IxConnections, value);
    }
};

// An item of a mask or of a short-name template; both name their position
// alike.
class TXMLIndexType final : public TXMLNode<IXMLIndexType> {
public:
    using TXMLNode::TXMLNode;

    // Mask items and short-name items both read their position from the MaskIndexName setting, so
    // one binding class serves both lists.
    std::int32_t name() const override { return ReadInteger(SettingId::MaskIndexName); }
    void SetName(std::int32_t value) override { WriteInteger(SettingId::MaskIndexName, value); }
};

class TXMLMaskType final : public TXMLList<IXMLMaskType, IXMLIndexType, TXMLIndexType> {
public:
    explicit TXMLMaskType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), SettingId::MaskIndex) {}

    std::shared_ptr<IXMLIndexType> index(std::int32_t position) const override {
        return ItemAt(position);
    }
    std::int32_t value() const override { return ReadInteger(SettingId::MaskValue); }
    std::string commentAsStickyNote() const override {
        return Read(SettingId::MaskCommentAsStickyNote);
    }
    std::string BodyTextAsAdditionaltext() const override {
        return Read(SettingId::MaskBodyTextAsAdditionaltext);
    }
    void SetValue(std::int32_t value) override { WriteInteger(SettingId::MaskValue, value); }
    void SetCommentAsStickyNote(const std::string& value) override {
        Write(SettingId::MaskCommentAsStickyNote, value);
    }
    void SetBodyTextAsAdditionaltext(const std::string& value) override {
        Write(SettingId::MaskBodyTextAsAdditionaltext, value);
    }
};

class TXMLObjShortType final : public TXMLList<IXMLObjShortType, IXMLIndexType, TXMLIndexType> {
public:
    explicit TXMLObjShortType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), SettingId::ObjShortIndex) {}

    std::shared_ptr<IXMLIndexType> index(std::int32_t position) const override {
        return ItemAt(position);
    }
};

class TXMLELOType final : public TXMLNode<IXMLELOType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLIXType> IX() const override {
        // Each child getter returns a new binding even when the element is missing, so a chain
        // such as IX()->User() reads empty text without creating anything.
        return ChildBinding<TXMLIXType>(SettingId::Ix);
    }
    std::int32_t DestinationObjId() const override {
        return ReadInteger(SettingId::EloDestinationObjId);
    }
    std::shared_ptr<IXMLMaskType> Mask() const override {
        return ChildBinding<TXMLMaskType>(SettingId::Mask);
    }
    std::shared_ptr<IXMLObjShortType> ObjShort() const override {
        return ChildBinding<TXMLObjShortType>(SettingId::ObjShort);
    }
    std::string ASScript() const override { return Read(SettingId::EloAsScript); }
    std::string ASURL() const override { return Read(SettingId::EloAsUrl); }
    void SetDestinationObjId(std::int32_t value) override {
        WriteInteger(SettingId::EloDestinationObjId, value);
    }
    void SetASScript(const std::string& value) override { Write(SettingId::EloAsScript, value); }
    void SetASURL(const std::string& value) override { Write(SettingId::EloAsUrl, value); }
};

class TXMLServiceType final : public TXMLNode<IXMLServiceType> {
public:
    using TXMLNode::TXMLNode;

    std::int32_t IntervalMin() const override { return ReadInteger(SettingId::ServiceIntervalMin); }
    std::int32_t JournalDays() const override { return ReadInteger(SettingId::ServiceJournalDays); }
    void SetIntervalMin(std::int32_t value) override {
        WriteInteger(SettingId::ServiceIntervalMin, value);
    }
    void SetJournalDays(std::int32_t value) override {
        WriteInteger(SettingId::ServiceJournalDays, value);
    }
};

class TXMLLogType final : public TXMLNode<IXMLLogType> {
public:
    using TXMLNode::TXMLNode;

    std::string Folder() const override { return Read(SettingId::LogFolder); }
    std::int32_t Level() const override { return ReadInteger(SettingId::LogLevel); }
    void SetFolder(const std::string& value) override { Write(SettingId::LogFolder, value); }
    void SetLevel(std::int32_t value) override { WriteInteger(SettingId::LogLevel, value); }
};

class TXMLDavidType final : public TXMLNode<IXMLDavidType> {
public:
    using TXMLNode::TXMLNode;

    std::string Root() const override { return Read(SettingId::DavidRoot); }
    void SetRoot(const std::string& value) override { Write(SettingId::DavidRoot, value); }
    std::string MailExportClassId() const override {
        return Read(SettingId::DavidMailExportClassId);
    }
    void SetMailExportClassId(const std::string& value) override {
        Write(SettingId::DavidMailExportClassId, value);
    }
    std::string MailExportInterfaceId() const override {
        return Read(SettingId::DavidMailExportInterfaceId);
    }
    void SetMailExportInterfaceId(const std::string& value) override {
        Write(SettingId::DavidMailExportInterfaceId, value);
    }
};

class TXMLGlobalType final : public TXMLNode<IXMLGlobalType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLELOType> ELO() const override {
        // Global's ELO is bound through GlobalElo and a profile's through ProfileElo; both use
        // TXMLELOType.
        return ChildBinding<TXMLELOType>(SettingId::GlobalElo);
    }
    std::shared_ptr<IXMLServiceType> Service() const override {
        return ChildBinding<TXMLServiceType>(SettingId::Service);
    }
    std::string TempFileFolder() const override { return Read(SettingId::TempFileFolder); }
    std::shared_ptr<IXMLLogType> Log() const override {
        return ChildBinding<TXMLLogType>(SettingId::Log);
    }
    std::shared_ptr<IXMLDavidType> David() const override {
        return ChildBinding<TXMLDavidType>(SettingId::David);
    }
    void SetTempFileFolder(const std::string& value) override {
        Write(SettingId::TempFileFolder, value);
    }
};

class TXMLTobitType final : public TXMLNode<IXMLTobitType> {
public:
    using TXMLNode::TXMLNode;

    std::string Delete() const override { return Read(SettingId::TobitDelete); }
    std::string Source() const override { return Read(SettingId::TobitSource); }
    std::string Processed() const override { return Read(SettingId::TobitProcessed); }
    std::string Error() const override { return Read(SettingId::TobitError); }
    std::string Filter() const override { return Read(SettingId::TobitFilter); }
    std::string Marker() const override { return Read(SettingId::TobitMarker); }
    void SetDelete(const std::string& value) override { Write(SettingId::TobitDelete, value); }
    void SetSource(const std::string& value) override { Write(SettingId::TobitSource, value); }
    void SetProcessed(const std::string& value) override {
        Write(SettingId::TobitProcessed, value);
    }
    void SetError(const std::string& value) override { Write(SettingId::TobitError, value); }
    void SetFilter(const std::string& value) override { Write(SettingId::TobitFilter, value); }
    void SetMarker(const std::string& value) override { Write(SettingId::TobitMarker, value); }
};

class TXMLProfileType final : public TXMLNode<IXMLProfileType> {
public:
    using TXMLNode::TXMLNode;

    // The name is read through the table like any setting, while ItemStep reads the same attribute
    // directly to name the profile in messages.
    std::string name() const override { return Read(SettingId::ProfileName); }
    std::int32_t process() const override { return ReadInteger(SettingId::ProfileProcess); }
    std::string active() const override { return Read(SettingId::ProfileActive); }
    std::shared_ptr<IXMLTobitType> Tobit() const override {
        return ChildBinding<TXMLTobitType>(SettingId::Tobit);
    }
    std::shared_ptr<IXMLELOType> ELO() const override {
        return ChildBinding<TXMLELOType>(SettingId::ProfileElo);
    }
    void SetName(const std::string& value) override { Write(SettingId::ProfileName, value); }
    void SetProcess(std::int32_t value) override { WriteInteger(SettingId::ProfileProcess, value); }
    void SetActive(const std::string& value) override { Write(SettingId::ProfileActive, value); }
};

class TXMLProfilesType final : public TXMLList<IXMLProfilesType, IXMLProfileType, TXMLProfileType> {
public:
    explicit TXMLProfilesType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), SettingId::Profile) {}

    std::shared_ptr<IXMLProfileType> profile(std::int32_t position) const override {
        return ItemAt(position);
    }

    std::shared_ptr<IXMLProfileType> AddCopy(const IXMLProfileType& source) override {
        const pugi::xml_node original = source.Node();
        // A source whose element is missing has a null node and is refused before the list is
        // touched.
        if (!original)
            throw std::invalid_argument("Das zu kopierende Profil existiert nicht.");
        // The copy is appended after all children of the list, which is created if missing. The
        // copy keeps the source's name until the caller changes it.
        return Bind(place_->Make().append_copy(original));
    }
};

class TXMLQvInbridgeType final : public TXMLNode<IXMLQvInbridgeType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLGlobalType> Global() const override {
        // Global and profiles are bound as Child places of the root and found by tag on each
        // access.
        return ChildBinding<TXMLGlobalType>(SettingId::Global);
    }
    std::shared_ptr<IXMLProfilesType> profiles() const override {
        return ChildBinding<TXMLProfilesType>(SettingId::Profiles);
    }
};

} // namespace

namespace detail {

std::shared_ptr<IXMLQvInbridgeType> BindRoot(std::shared_ptr<pugi::xml_document> document) {
    // The Root place takes shared ownership of the document, so the returned binding and every
    // binding derived from it keep the document alive.
    return std::make_shared<TXMLQvInbridgeType>(Place::Root(std::move(document)));
}

} // namespace detail

} // namespace qv
