#include "config/config.h"

#include "config/XmlBinding.h"
#include "config/XmlPlace.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {

using detail::Place;

bool IsYes(std::string_view text) {
    constexpr std::string_view kYes = "yes";
    if (text.size() != kYes.size())
        return false;
    for (std::size_t i = 0; i < kYes.size(); ++i)
        if ((text[i] | 0x20) != kYes[i])
            return false;
    return true;
}

std::string YesNo(bool on) {
    return on ? "yes" : "no";
}

namespace {

// The general operations and the value kinds, shared by every binding.
template <class Interface> class TXMLNode : public Interface {
public:
    explicit TXMLNode(std::shared_ptr<const Place> place) : fPlace_(std::move(place)) {}

    bool Exists() const override { return static_cast<bool>(fPlace_->Find()); }
    std::string Text() const override { return fPlace_->Find().text().get(); }
    void SetText(const std::string& value) override { fPlace_->Make().text().set(value.c_str()); }
    std::string Attribute(const std::string& name) const override {
        return fPlace_->Find().attribute(name.c_str()).value();
    }
    void SetAttribute(const std::string& name, const std::string& value) override {
        detail::AttributeForWrite(fPlace_->Make(), name.c_str()).set_value(value.c_str());
    }
    pugi::xml_node Node() const override { return fPlace_->Find(); }

protected:
    std::shared_ptr<const Place> ChildPlace(const char* tag) const {
        return Place::Child(fPlace_, tag);
    }
    template <class Binding> std::shared_ptr<Binding> ChildBinding(const char* tag) const {
        return std::make_shared<Binding>(ChildPlace(tag));
    }

    std::string ChildText(const char* tag) const { return fPlace_->Find().child(tag).text().get(); }
    void SetChildText(const char* tag, const std::string& value) {
        ChildPlace(tag)->Make().text().set(value.c_str());
    }
    std::int32_t ChildInteger(const char* tag,
                              std::optional<std::int32_t> fallback = std::nullopt) const {
        return detail::IntegerValue(ChildText(tag), fPlace_->Path() + "/" + tag, fallback);
    }
    void SetChildInteger(const char* tag, std::int32_t value) {
        SetChildText(tag, std::to_string(value));
    }

    std::int32_t AttributeInteger(const char* name) const {
        return detail::IntegerValue(Attribute(name), fPlace_->Path() + "/@" + name);
    }
    void SetAttributeInteger(const char* name, std::int32_t value) {
        SetAttribute(name, std::to_string(value));
    }

    std::shared_ptr<const Place> fPlace_;
};

// The collection operations of `profiles`, `Mask` and `ObjShort`: the items
// are the child elements named by the list's item tag; other children
// (unknown elements, comments) are left alone.
template <class Interface, class ItemInterface, class ItemBinding>
class TXMLList : public TXMLNode<Interface> {
public:
    TXMLList(std::shared_ptr<const Place> place, const char* itemTag)
        : TXMLNode<Interface>(std::move(place)), fItemTag_(itemTag) {}

    std::int32_t Count() const override { return static_cast<std::int32_t>(Items().size()); }

    void Clear() override {
        pugi::xml_node list = this->fPlace_->Find();
        for (const pugi::xml_node item : Items())
            list.remove_child(item);
    }

    void Delete(std::int32_t position) override {
        this->fPlace_->Find().remove_child(ItemNode(position));
    }

    std::shared_ptr<ItemInterface> Add() override {
        return Bind(this->fPlace_->Make().append_child(fItemTag_));
    }

    std::shared_ptr<ItemInterface> Insert(std::int32_t position) override {
        if (position == Count())
            return Add();
        const pugi::xml_node before = ItemNode(position);
        return Bind(before.parent().insert_child_before(fItemTag_, before));
    }

protected:
    std::shared_ptr<ItemInterface> ItemAt(std::int32_t position) const {
        return Bind(ItemNode(position));
    }

    std::shared_ptr<ItemInterface> Bind(pugi::xml_node item) const {
        return std::make_shared<ItemBinding>(Place::Item(this->fPlace_, item));
    }

private:
    std::vector<pugi::xml_node> Items() const {
        std::vector<pugi::xml_node> items;
        for (const pugi::xml_node item : this->fPlace_->Find().children(fItemTag_))
            items.push_back(item);
        return items;
    }

    pugi::xml_node ItemNode(std::int32_t position) const {
        const auto items = Items();
        if (position < 0 || static_cast<std::size_t>(position) >= items.size())
            throw std::out_of_range("Listenposition " + std::to_string(position) +
                                    " außerhalb von " + this->fPlace_->Path() + " (" +
                                    std::to_string(items.size()) + " Einträge)");
        return items[static_cast<std::size_t>(position)];
    }

    const char* fItemTag_;
};

class TXMLIXType final : public TXMLNode<IXMLIXType> {
public:
    using TXMLNode::TXMLNode;

    std::string User() const override { return ChildText("User"); }
    std::string Password() const override { return ChildText("Password"); }
    std::string WSDL() const override { return ChildText("WSDL"); }
    std::string CAFile() const override { return ChildText("CAFile"); }
    std::string AcceptInvalidCertificates() const override {
        return ChildText("AcceptInvalidCertificates");
    }
    std::int32_t ConnectTimeoutSec() const override {
        return ChildInteger("ConnectTimeoutSec", kDefaultConnectTimeoutSec);
    }
    std::int32_t TimeoutSec() const override {
        return ChildInteger("TimeoutSec", kDefaultTimeoutSec);
    }

    void SetUser(const std::string& value) override { SetChildText("User", value); }
    void SetPassword(const std::string& value) override { SetChildText("Password", value); }
    void SetWSDL(const std::string& value) override { SetChildText("WSDL", value); }
    void SetCAFile(const std::string& value) override { SetChildText("CAFile", value); }
    void SetAcceptInvalidCertificates(const std::string& value) override {
        SetChildText("AcceptInvalidCertificates", value);
    }
    void SetConnectTimeoutSec(std::int32_t value) override {
        SetChildInteger("ConnectTimeoutSec", value);
    }
    void SetTimeoutSec(std::int32_t value) override { SetChildInteger("TimeoutSec", value); }
};

class TXMLIndexType final : public TXMLNode<IXMLIndexType> {
public:
    using TXMLNode::TXMLNode;

    std::int32_t name() const override { return AttributeInteger("name"); }
    void SetName(std::int32_t value) override { SetAttributeInteger("name", value); }
};

class TXMLMaskType final : public TXMLList<IXMLMaskType, IXMLIndexType, TXMLIndexType> {
public:
    explicit TXMLMaskType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), "index") {}

    std::shared_ptr<IXMLIndexType> index(std::int32_t position) const override {
        return ItemAt(position);
    }
    std::int32_t value() const override { return AttributeInteger("value"); }
    std::string commentAsStickyNote() const override { return Attribute("commentAsStickyNote"); }
    std::string BodyTextAsAdditionaltext() const override {
        return Attribute("BodyTextAsAdditionaltext");
    }
    void SetValue(std::int32_t value) override { SetAttributeInteger("value", value); }
    void SetCommentAsStickyNote(const std::string& value) override {
        SetAttribute("commentAsStickyNote", value);
    }
    void SetBodyTextAsAdditionaltext(const std::string& value) override {
        SetAttribute("BodyTextAsAdditionaltext", value);
    }
};

class TXMLObjShortType final : public TXMLList<IXMLObjShortType, IXMLIndexType, TXMLIndexType> {
public:
    explicit TXMLObjShortType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), "index") {}

    std::shared_ptr<IXMLIndexType> index(std::int32_t position) const override {
        return ItemAt(position);
    }
};

class TXMLELOType final : public TXMLNode<IXMLELOType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLIXType> IX() const override { return ChildBinding<TXMLIXType>("IX"); }
    std::int32_t DestinationObjId() const override { return ChildInteger("DestinationObjId"); }
    std::shared_ptr<IXMLMaskType> Mask() const override {
        return ChildBinding<TXMLMaskType>("Mask");
    }
    std::shared_ptr<IXMLObjShortType> ObjShort() const override {
        return ChildBinding<TXMLObjShortType>("ObjShort");
    }
    std::string ASScript() const override { return ChildText("ASScript"); }
    std::string ASURL() const override { return ChildText("ASURL"); }
    void SetDestinationObjId(std::int32_t value) override {
        SetChildInteger("DestinationObjId", value);
    }
    void SetASScript(const std::string& value) override { SetChildText("ASScript", value); }
    void SetASURL(const std::string& value) override { SetChildText("ASURL", value); }
};

class TXMLServiceType final : public TXMLNode<IXMLServiceType> {
public:
    using TXMLNode::TXMLNode;

    std::int32_t IntervalMin() const override { return ChildInteger("IntervalMin"); }
    std::int32_t JournalDays() const override {
        return ChildInteger("JournalDays", kDefaultJournalDays);
    }
    void SetIntervalMin(std::int32_t value) override { SetChildInteger("IntervalMin", value); }
    void SetJournalDays(std::int32_t value) override { SetChildInteger("JournalDays", value); }
};

class TXMLLogType final : public TXMLNode<IXMLLogType> {
public:
    using TXMLNode::TXMLNode;

    std::string Folder() const override { return ChildText("Folder"); }
    std::int32_t Level() const override { return ChildInteger("Level"); }
    void SetFolder(const std::string& value) override { SetChildText("Folder", value); }
    void SetLevel(std::int32_t value) override { SetChildInteger("Level", value); }
};

class TXMLDavidType final : public TXMLNode<IXMLDavidType> {
public:
    using TXMLNode::TXMLNode;

    std::string Root() const override { return ChildText("Root"); }
    void SetRoot(const std::string& value) override { SetChildText("Root", value); }
    std::string MailExportClassId() const override { return ChildText("MailExportClassId"); }
    void SetMailExportClassId(const std::string& value) override {
        SetChildText("MailExportClassId", value);
    }
    std::string MailExportInterfaceId() const override {
        return ChildText("MailExportInterfaceId");
    }
    void SetMailExportInterfaceId(const std::string& value) override {
        SetChildText("MailExportInterfaceId", value);
    }
};

class TXMLGlobalType final : public TXMLNode<IXMLGlobalType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLELOType> ELO() const override { return ChildBinding<TXMLELOType>("ELO"); }
    std::shared_ptr<IXMLServiceType> Service() const override {
        return ChildBinding<TXMLServiceType>("Service");
    }
    std::string TempFileFolder() const override { return ChildText("TempFileFolder"); }
    std::shared_ptr<IXMLLogType> Log() const override { return ChildBinding<TXMLLogType>("Log"); }
    std::shared_ptr<IXMLDavidType> David() const override {
        return ChildBinding<TXMLDavidType>("David");
    }
    void SetTempFileFolder(const std::string& value) override {
        SetChildText("TempFileFolder", value);
    }
};

class TXMLTobitType final : public TXMLNode<IXMLTobitType> {
public:
    using TXMLNode::TXMLNode;

    std::string Delete() const override { return Attribute("Delete"); }
    std::string Source() const override { return ChildText("Source"); }
    std::string Processed() const override { return ChildText("Processed"); }
    std::string Error() const override { return ChildText("Error"); }
    std::string Filter() const override { return ChildText("Filter"); }
    std::string Marker() const override { return ChildText("Marker"); }
    void SetDelete(const std::string& value) override { SetAttribute("Delete", value); }
    void SetSource(const std::string& value) override { SetChildText("Source", value); }
    void SetProcessed(const std::string& value) override { SetChildText("Processed", value); }
    void SetError(const std::string& value) override { SetChildText("Error", value); }
    void SetFilter(const std::string& value) override { SetChildText("Filter", value); }
    void SetMarker(const std::string& value) override { SetChildText("Marker", value); }
};

class TXMLProfileType final : public TXMLNode<IXMLProfileType> {
public:
    using TXMLNode::TXMLNode;

    std::string name() const override { return Attribute("name"); }
    std::int32_t process() const override { return AttributeInteger("process"); }
    std::string active() const override { return Attribute("active"); }
    std::shared_ptr<IXMLTobitType> Tobit() const override {
        return ChildBinding<TXMLTobitType>("Tobit");
    }
    std::shared_ptr<IXMLELOType> ELO() const override { return ChildBinding<TXMLELOType>("ELO"); }
    void SetName(const std::string& value) override { SetAttribute("name", value); }
    void SetProcess(std::int32_t value) override { SetAttributeInteger("process", value); }
    void SetActive(const std::string& value) override { SetAttribute("active", value); }
};

class TXMLProfilesType final : public TXMLList<IXMLProfilesType, IXMLProfileType, TXMLProfileType> {
public:
    explicit TXMLProfilesType(std::shared_ptr<const Place> place)
        : TXMLList(std::move(place), "profile") {}

    std::shared_ptr<IXMLProfileType> profile(std::int32_t position) const override {
        return ItemAt(position);
    }

    std::shared_ptr<IXMLProfileType> AddCopy(const IXMLProfileType& source) override {
        const pugi::xml_node original = source.Node();
        if (!original)
            throw std::invalid_argument("Das zu kopierende Profil existiert nicht.");
        return Bind(fPlace_->Make().append_copy(original));
    }
};

class TXMLQvInbridgeType final : public TXMLNode<IXMLQvInbridgeType> {
public:
    using TXMLNode::TXMLNode;

    std::shared_ptr<IXMLGlobalType> Global() const override {
        return ChildBinding<TXMLGlobalType>("Global");
    }
    std::shared_ptr<IXMLProfilesType> profiles() const override {
        return ChildBinding<TXMLProfilesType>("profiles");
    }
};

} // namespace

namespace detail {

std::shared_ptr<IXMLQvInbridgeType> BindRoot(std::shared_ptr<pugi::xml_document> document) {
    return std::make_shared<TXMLQvInbridgeType>(Place::Root(std::move(document)));
}

} // namespace detail

} // namespace qv
