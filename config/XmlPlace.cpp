/*
 * Locates bound elements in a pugixml document and reads and writes setting values in them. A
 * Place chain runs from the root down. Root and Item places hold a fixed node, while Child places
 * look up their tag below the parent's node on each Find. Make creates missing links top-down
 * through AddChildInOrder, which inserts each new child or attribute before the first sibling that
 * the settings table ranks later, so writes keep the table's order. SettingText, SettingInteger
 * and IntegerValue turn stored text into values and throw ConfigError with the place's path when a
 * required integer is missing or not decimal.
 */
#include "config/XmlPlace.h"

#include "config/ConfigError.h"

#include <limits>
#include <utility>

namespace qv::detail {

namespace {

// The first of `siblings` that the table puts after the child (attribute)
// `name`, so that a new node inserted before it stands in order; null/empty
// when there is none.
template <class Range>
auto FirstLaterSibling(const Range& siblings, std::string_view element, bool attribute,
                       std::string_view name) -> typename Range::const_iterator::value_type {
    // A name the table does not rank has nothing to compare with, so the empty result makes the
    // caller append it at the end.
    const auto rank = SiblingRank(element, attribute, name);
    if (!rank)
        return {};
    // Unranked siblings are passed over, and the first one ranked strictly higher is returned, so
    // the new node lands after every sibling ranked at or below it. Example with ranks A=1, B=2,
    // C=3 and siblings A, C: adding B skips A (1 is not above 2) and returns C, so B is inserted
    // between them.
    for (const auto& sibling : siblings) {
        const auto siblingRank = SiblingRank(element, attribute, sibling.name());
        if (siblingRank && *siblingRank > *rank)
            return sibling;
    }
    return {};
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// "profile[@name='Mails']" for a named profile, else the element name with its
// position among the equally named siblings, e.g. "index[2]".
std::string ItemStep(pugi::xml_node item) {
    const std::string tag = item.name();
    const std::string name = item.attribute(NodeName(SettingOf(SettingId::ProfileName))).value();
    // Only a profile with a non-empty name attribute gets the named form; an unnamed profile falls
    // back to the position form.
    if (tag == NodeName(SettingOf(SettingId::Profile)) && !name.empty())
        return tag + "[@name=" + Quoted(name) + "]";
    // The position is 1-based and counts only earlier siblings with the same tag, so other
    // elements or comments in between do not shift it.
    int position = 1;
    for (auto sibling = item.previous_sibling(item.name()); sibling;
         sibling = sibling.previous_sibling(item.name()))
        ++position;
    return tag + "[" + std::to_string(position) + "]";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only space, tab, CR and LF are stripped.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

Place::Place(Kind kind, std::shared_ptr<pugi::xml_document> document,
             std::shared_ptr<const Place> parent, std::string tag, pugi::xml_node node)
    : kind_(kind), document_(std::move(document)), parent_(std::move(parent)), tag_(std::move(tag)),
      node_(node) {}

std::shared_ptr<const Place> Place::Root(std::shared_ptr<pugi::xml_document> document) {
    // The root node is taken once here. This place alone holds the document, and every other place
    // keeps it alive through its chain of parent pointers.
    const pugi::xml_node root = document->document_element();
    return std::shared_ptr<const Place>(
        new Place(Kind::Root, std::move(document), nullptr, root.name(), root));
}

std::shared_ptr<const Place> Place::Child(std::shared_ptr<const Place> parent, std::string tag) {
    // A child stores no node, only its tag and parent, so it is looked up afresh on each access.
    return std::shared_ptr<const Place>(
        new Place(Kind::Child, nullptr, std::move(parent), std::move(tag), {}));
}

std::shared_ptr<const Place> Place::Item(std::shared_ptr<const Place> list, pugi::xml_node item) {
    return std::shared_ptr<const Place>(
        new Place(Kind::Item, nullptr, std::move(list), item.name(), item));
}

pugi::xml_node Place::Find() const {
    if (kind_ != Kind::Child)
        return node_;
    // A missing ancestor yields a null node, and pugixml's child() on a null node is null too, so
    // a chain of missing elements reads as absent without being created.
    return parent_->Find().child(tag_.c_str());
}

pugi::xml_node Place::Make() const {
    if (kind_ != Kind::Child)
        return node_;
    // The parent is made first, so missing ancestors are created top-down. An existing child with
    // the tag is reused, and only the first child with that tag is ever reached.
    const pugi::xml_node parent = parent_->Make();
    if (const pugi::xml_node existing = parent.child(tag_.c_str()))
        return existing;
    return AddChildInOrder(parent, tag_.c_str());
}

std::string Place::Path() const {
    switch (kind_) {
    case Kind::Root:
        return tag_;
    case Kind::Child:
        return parent_->Path() + "/" + tag_;
    case Kind::Item:
        break;
    }
    // Items are named by ItemStep from their stored node rather than by tag alone, so equally
    // named siblings stay distinguishable.
    return parent_->Path() + "/" + ItemStep(node_);
}

pugi::xml_node AddChildInOrder(pugi::xml_node parent, const char* tag) {
    const pugi::xml_node later = FirstLaterSibling(parent.children(), parent.name(), false, tag);
    return later ? parent.insert_child_before(tag, later) : parent.append_child(tag);
}

pugi::xml_attribute AttributeForWrite(pugi::xml_node element, const char* name) {
    // An existing attribute keeps its place; only a new one is positioned by the table.
    if (const pugi::xml_attribute existing = element.attribute(name))
        return existing;
    const pugi::xml_attribute later =
        FirstLaterSibling(element.attributes(), element.name(), true, name);
    return later ? element.insert_attribute_before(name, later) : element.append_attribute(name);
}

std::string SettingText(pugi::xml_node element, const Setting& setting) {
    // A null element or a missing child or attribute gives pugixml's empty text. Only a Text
    // setting substitutes its default; other kinds stay empty.
    const char* const text = IsAttribute(setting) ? element.attribute(NodeName(setting)).value()
                                                  : element.child(NodeName(setting)).text().get();
    if (setting.kind == ValueKind::Text && *text == '\0')
        return std::string(setting.defaultText);
    return text;
}

std::int32_t SettingInteger(pugi::xml_node element, const Setting& setting,
                            const std::string& elementPath) {
    // Only an OptionalInteger setting has a fallback; any other integer setting throws when its
    // text is missing.
    const std::optional<std::int32_t> fallback = setting.kind == ValueKind::OptionalInteger
                                                     ? std::optional(setting.defaultInteger)
                                                     : std::nullopt;
    return IntegerValue(SettingText(element, setting),
                        elementPath + "/" + std::string(setting.name), fallback);
}

void SetSettingText(pugi::xml_node element, const Setting& setting, const std::string& value) {
    if (IsAttribute(setting)) {
        AttributeForWrite(element, NodeName(setting)).set_value(value.c_str());
        return;
    }
    pugi::xml_node child = element.child(NodeName(setting));
    // The child is created only when absent, at its place in the table's order.
    if (!child)
        child = AddChildInOrder(element, NodeName(setting));
    child.text().set(value.c_str());
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    text = Trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // A lone "-" or all-blank text ends up empty here and is rejected.
    if (text.empty())
        return std::nullopt;
    // kLimit is 2^31 = 2147483648, the magnitude of INT32_MIN. Stopping as soon as it is exceeded
    // keeps the 64-bit accumulator from overflowing on long digit strings.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        // A leading "+", inner blanks or any other non-digit give nothing.
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit)
            return std::nullopt;
    }
    // 2147483648 is accepted only with a minus sign: "-2147483648" gives INT32_MIN, while
    // "2147483648" gives nothing.
    if (!negative && magnitude == kLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t IntegerValue(std::string_view text, const std::string& path,
                          std::optional<std::int32_t> fallback) {
    // Text made only of blanks counts as missing, like empty text.
    if (Trimmed(text).empty()) {
        if (fallback)
            return *fallback;
        throw ConfigError("Der Wert von " + path + " fehlt; erwartet wird eine ganze Zahl.");
    }
    if (const auto value = ParseDecimal(text))
        return *value;
    // The message quotes the text untrimmed, as it is stored.
    throw ConfigError("Der Wert \"" + std::string(text) + "\" von " + path +
                      " ist keine gültige ganze Zahl.");
}

} // namespace qv::detail
