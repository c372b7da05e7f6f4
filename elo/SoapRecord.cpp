/*
 * Gives the server's records a handle-based view over shared pugixml trees. Copy and Take first
 * normalize a received subtree: NamespaceScope follows the namespace declarations while the walk
 * goes down, and a fresh LocalPrefixes per element gives namespaces outside the envelope's set a
 * "q…" prefix. After that every name and xsi:type value uses the prefixes PrefixForNamespace hands
 * out, so the subtree can be written into any envelope. The accessors find members by name and
 * insert missing ones at their schema position. The array functions keep every item under the
 * type's item name and mark none items with xsi:nil.
 */
#include "elo/SoapRecord.h"

#include "common/ParseInteger.h"

#include <algorithm>

namespace qv::elo::soap {
namespace {

using namespace qv::elo::xml;

// The namespace declarations in scope while walking down a tree, innermost
// last, so a prefix resolves without climbing the ancestors each time.
class NamespaceScope {
public:
    // The declarations of `node`'s ancestors, outermost first.
    explicit NamespaceScope(pugi::xml_node node) {
        // Collects the ancestors from the parent upward and enters them in reverse, so outer
        // declarations come first and inner ones shadow them. The node's own declarations are not
        // entered here; Normalize enters them itself.
        std::vector<pugi::xml_node> path;
        for (pugi::xml_node n = node.parent(); n; n = n.parent())
            path.push_back(n);
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            Enter(*it);
    }

    // Adds the declarations of `element`; returns the mark to leave it again.
    std::size_t Enter(pugi::xml_node element) {
        // The mark is the size before this element's declarations, so Leave(mark) pops exactly
        // what this Enter added, and nested Enter/Leave pairs unwind in order.
        const std::size_t mark = declared_.size();
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            // A bare "xmlns" declares the default namespace and is stored under the empty prefix,
            // so Lookup("") finds it for unprefixed names.
            if (name == "xmlns")
                declared_.emplace_back(std::string_view(), a.value());
            else if (PrefixOf(name) == "xmlns")
                declared_.emplace_back(LocalName(name), a.value());
        }
        return mark;
    }
    void Leave(std::size_t mark) { declared_.resize(mark); }

    // Searches from the innermost declaration outward, so a prefix redeclared lower down wins. An
    // undeclared prefix gives an empty view, which every caller treats as no namespace.
    std::string_view Lookup(std::string_view prefix) const {
        for (auto it = declared_.rbegin(); it != declared_.rend(); ++it) {
            if (it->first == prefix)
                return it->second;
        }
        return {};
    }

private:
    // Pairs of prefix and namespace that view the attribute strings of the tree, not copies, so
    // they stay valid only while those attributes exist.
    std::vector<std::pair<std::string_view, std::string_view>> declared_;
};

// Prefixes for namespaces the envelope does not declare ("q", "q2", …),
// declared on the element that uses them, so that it stands on its own.
class LocalPrefixes {
public:
    // The index is taken before emplace_back, so for a new namespace it equals the old size, which
    // is the position the namespace then gets. Example: the first unknown namespace gets index 0
    // and "q", the second gets index 1 and "q2"; there is no "q1".
    std::string For(std::string_view ns) {
        const auto it = std::find(namespaces_.begin(), namespaces_.end(), ns);
        const std::size_t index = static_cast<std::size_t>(it - namespaces_.begin());
        if (it == namespaces_.end())
            namespaces_.emplace_back(ns);
        return index == 0 ? std::string("q") : "q" + std::to_string(index + 1);
    }
    // Uses the same numbering as For, so each prefix For handed out on this element gets its
    // xmlns:q… declaration here.
    void Declare(pugi::xml_node node) const {
        for (std::size_t i = 0; i < namespaces_.size(); ++i) {
            const std::string name =
                i == 0 ? std::string("xmlns:q") : "xmlns:q" + std::to_string(i + 1);
            node.append_attribute(name.c_str()).set_value(namespaces_[i].c_str());
        }
    }

private:
    // One instance per element (see Normalize), so the numbering starts again at "q" on each
    // element that needs it.
    std::vector<std::string> namespaces_;
};

// `local` in namespace `ns` as a name of the normalized tree: unprefixed
// for no namespace, else with the envelope's prefix or a local one.
std::string NormalName(const ServiceDescription& schema, std::string_view ns,
                       std::string_view local, LocalPrefixes& prefixes) {
    // An empty namespace, whether the name had no prefix or an undeclared one, gives the bare
    // local name.
    if (ns.empty())
        return std::string(local);
    // Example: the first schema namespace gives "types:Sord"; a namespace known neither to the
    // envelope nor the schema gives "q:Sord", and that prefix is declared on this element
    // afterwards.
    std::string prefix = PrefixForNamespace(schema, ns);
    if (prefix.empty())
        prefix = prefixes.For(ns);
    return prefix + ":" + std::string(local);
}

// Declared ahead because Normalize and NormalizeElements call each other for each level of the
// tree.
void NormalizeElements(const ServiceDescription& schema, pugi::xml_node parent,
                       NamespaceScope& scope);

// The element's own name; an undeclared prefix counts as no namespace.
void NormalizeName(const ServiceDescription& schema, pugi::xml_node node,
                   const NamespaceScope& scope, LocalPrefixes& prefixes) {
    // Example: "ns1:Sord" with ns1 bound to the second schema namespace becomes "types2:Sord". An
    // unprefixed name under a default namespace gains a prefix, and a prefixed name whose prefix
    // is undeclared loses it.
    const std::string_view name = node.name();
    const std::string_view prefix = PrefixOf(name);
    const std::string_view ns = scope.Lookup(prefix);
    if (ns.empty() && prefix.empty())
        return; // the usual case: unqualified, no default namespace
    const std::string normal = NormalName(schema, ns, LocalName(name), prefixes);
    // Renames only when the text differs, so names that already use the envelope's prefixes are
    // left as they are.
    if (normal != name)
        node.set_name(normal.c_str());
}

// The prefixed attributes of `node` (xsi:type values included); attributes
// with an undeclared prefix are dropped, they name nothing. True when the
// element declares namespaces.
bool NormalizeAttributes(const ServiceDescription& schema, pugi::xml_node node,
                         const NamespaceScope& scope, LocalPrefixes& prefixes) {
    // Set for any declaration; the caller removes them later, because the scope still views their
    // strings.
    bool declares = false;
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
        // Taken before the attribute may be removed, since a removed attribute can no longer give
        // its sibling.
        const pugi::xml_attribute next = a.next_attribute();
        const std::string_view name = a.name();
        const std::string_view prefix = PrefixOf(name);
        if (IsNamespaceDeclaration(name)) {
            declares = true;
        } else if (!prefix.empty() && prefix != "xml") {
            const std::string_view ns = scope.Lookup(prefix);
            const std::string_view local = LocalName(name);
            if (ns.empty()) {
                node.remove_attribute(a);
            } else {
                // The xsi:type value is itself a prefixed name and resolves in the same scope.
                // Example: "ns2:ArrayOfString" with ns2 bound to the first schema namespace
                // becomes "types:ArrayOfString"; a value with an undeclared prefix keeps only its
                // local name.
                if (ns == kXsiNs && local == "type") {
                    const std::string_view value = a.value();
                    const std::string type = NormalName(schema, scope.Lookup(PrefixOf(value)),
                                                        LocalName(value), prefixes);
                    if (type != value)
                        a.set_value(type.c_str());
                }
                // The attribute's own name is mapped the same way, so an xsi attribute under any
                // prefix ends up named "xsi:…".
                const std::string normal = NormalName(schema, ns, local, prefixes);
                if (normal != name)
                    a.set_name(normal.c_str());
            }
        }
        a = next;
    }
    return declares;
}

// Rewrites the names of `node` and below, its attributes' and its xsi:type
// values to the envelope's prefixes and drops the namespace declarations, so
// the subtree stands on its own wherever it is written. A namespace the
// envelope does not declare gets a prefix "q…" declared on the element that
// uses it. Names keep their namespace: the writer gives members and items
// the names the schema wants; elements it does not know travel back as the
// same elements they arrived as.
void Normalize(const ServiceDescription& schema, pugi::xml_node node, NamespaceScope& scope) {
    // The element's own declarations are entered first, because they can bind the prefix of its
    // own name and attributes. The children are then walked while the declarations are still in
    // scope.
    const std::size_t mark = scope.Enter(node);
    LocalPrefixes prefixes;
    NormalizeName(schema, node, scope, prefixes);
    const bool declares = NormalizeAttributes(schema, node, scope, prefixes);
    NormalizeElements(schema, node, scope);
    // The scope points into the declarations: drop them only after leaving it.
    scope.Leave(mark);
    // With every declaration gone, the only namespace attributes left on the element are the
    // xmlns:q… ones Declare adds next.
    if (declares) {
        for (pugi::xml_attribute a = node.first_attribute(); a;) {
            const pugi::xml_attribute next = a.next_attribute();
            if (IsNamespaceDeclaration(a.name()))
                node.remove_attribute(a);
            a = next;
        }
    }
    // Runs after the removal loop, so the new xmlns:q… attributes are not removed by it.
    prefixes.Declare(node);
}

void NormalizeElements(const ServiceDescription& schema, pugi::xml_node parent,
                       NamespaceScope& scope) {
    // Only element children are normalized; text and other nodes are left as they are.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            Normalize(schema, child, scope);
    }
}

// Matches the literal name "xsi:nil", which is what a normalized tree and SetItems use, unlike
// IsNil, which accepts any prefix.
void ClearNil(pugi::xml_node node) {
    if (const pugi::xml_attribute nil = node.attribute("xsi:nil"))
        node.remove_attribute(nil);
}

} // namespace

// Matches any attribute whose local name is "nil", so it also works on trees not yet normalized;
// Copy and Take test the source before normalizing. Only the exact value "true" counts.
bool IsNil(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (LocalName(a.name()) == "nil" && std::string_view(a.value()) == "true")
            return true;
    }
    return false;
}

// The fixed prefixes come first. Schema namespaces are numbered like the local ones: index 0 gives
// "types" and index 2 gives "types3".
std::string PrefixForNamespace(const ServiceDescription& schema, std::string_view ns) {
    if (ns == kXsdNs)
        return "xsd";
    if (ns == kXsiNs)
        return "xsi";
    if (ns == kSoapEnvNs)
        return "soapenv";
    if (ns == kSoapEncNs)
        return "soapenc";
    const std::vector<std::string>& namespaces = schema.TypeNamespaces();
    for (std::size_t i = 0; i < namespaces.size(); ++i) {
        if (namespaces[i] == ns)
            return i == 0 ? std::string("types") : "types" + std::to_string(i + 1);
    }
    return {};
}

Record::Record(SchemaPtr schema, std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node,
               const TypeDef* def)
    : schema_(std::move(schema)), doc_(std::move(doc)), node_(node), def_(def) {}

// The schema may be null here. The type then has no definition, TypeName is empty and members are
// appended in the order they are set. The root element takes the type name as its name.
Record Record::New(SchemaPtr schema, std::string_view typeName) {
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_node node = doc->append_child(std::string(typeName).c_str());
    const TypeDef* def = schema ? schema->Type(typeName) : nullptr;
    return Record(std::move(schema), std::move(doc), node, def);
}

Record Record::Copy(SchemaPtr schema, std::string_view typeName, pugi::xml_node source) {
    // An absent or nil source gives none, not an empty record.
    if (!source || IsNil(source))
        return {};
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_node node = doc->append_copy(source);
    // The scope is built from the source, not the copy, because only the source still has the
    // ancestors whose declarations bind its prefixes.
    NamespaceScope scope(source);
    // Unlike New, this dereferences the schema, so Copy needs a non-null one.
    Normalize(*schema, node, scope);
    const TypeDef* def = schema->Type(typeName);
    return Record(std::move(schema), std::move(doc), node, def);
}

Record Record::Take(SchemaPtr schema, std::string_view typeName,
                    std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) {
    if (!node || IsNil(node))
        return {};
    // Normalizes the caller's document in place; the record then shares that document and keeps it
    // alive.
    NamespaceScope scope(node);
    Normalize(*schema, node, scope);
    const TypeDef* def = schema->Type(typeName);
    return Record(std::move(schema), std::move(doc), node, def);
}

const std::string& Record::TypeName() const {
    // A static, so the empty name can be returned by reference.
    static const std::string kUnknown;
    return def_ ? def_->name.local : kUnknown;
}

const TypeDef* Record::MemberDefOf(std::string_view member) const {
    const MemberDef* m = def_ ? def_->Member(member) : nullptr;
    return m ? m->def : nullptr;
}

const TypeDef* Record::ItemDef() const {
    return def_ && def_->isArray ? def_->itemDef : nullptr;
}

Record Record::Wrap(pugi::xml_node node, const TypeDef* def) const {
    return Record(schema_, doc_, node, def);
}

pugi::xml_node Record::FindMember(std::string_view member) const {
    // A none record has a null node and so finds no members.
    return node_ ? ChildByLocalName(node_, member) : pugi::xml_node{};
}

// Example: schema order a, b, c with a and c present. The loop passes a, sets after at b and finds
// c, so b goes in before c. A member missing from the schema never sets after and is appended at
// the end.
pugi::xml_node Record::EnsureMember(std::string_view member) {
    if (const pugi::xml_node existing = FindMember(member))
        return existing;
    const std::string name(member);
    // Insert before the first present member that comes later in the schema.
    if (const TypeDef* def = def_) {
        bool after = false;
        for (const MemberDef& m : def->members) {
            if (after) {
                if (const pugi::xml_node later = FindMember(m.name))
                    return node_.insert_child_before(name.c_str(), later);
            } else if (m.name == member) {
                after = true;
            }
        }
    }
    // Also reached when no later member is present or the type has no definition.
    return node_.append_child(name.c_str());
}

bool Record::Has(std::string_view member) const {
    return bool(FindMember(member));
}

std::string Record::String(std::string_view member) const {
    // An absent member gives the empty string; a nil member gives its text, which is usually
    // empty.
    return FindMember(member).text().as_string();
}

std::optional<std::int64_t> Record::Integer(std::string_view member) const {
    const pugi::xml_node node = FindMember(member);
    // Absent and nil both give nullopt; otherwise the result is ParseInteger's result.
    if (!node || IsNil(node))
        return std::nullopt;
    return ParseInteger<std::int64_t>(node.text().get());
}

std::int32_t Record::Int(std::string_view member, std::int32_t fallback) const {
    const auto value = Integer(member);
    // The fallback applies only when Integer has no value; a value outside the 32-bit range is
    // narrowed by the cast, not replaced.
    return value ? static_cast<std::int32_t>(*value) : fallback;
}

void Record::SetString(std::string_view member, std::string_view value) {
    pugi::xml_node node = EnsureMember(member);
    // Removes the nil marker first, so a member that arrived nil and now has text is not sent as
    // nil.
    ClearNil(node);
    node.text().set(XmlSafeText(value).c_str());
}

void Record::SetInt(std::string_view member, std::int64_t value) {
    SetString(member, std::to_string(value));
}

void Record::SetBool(std::string_view member, bool value) {
    SetString(member, value ? "true" : "false");
}

Record Record::Member(std::string_view member) const {
    const pugi::xml_node node = FindMember(member);
    if (!node || IsNil(node))
        return {};
    // The member shares this record's document, so changes made through it show up in this record.
    return Wrap(node, MemberDefOf(member));
}

Record Record::MemberOrNew(std::string_view member) {
    pugi::xml_node node = EnsureMember(member);
    ClearNil(node);
    return Wrap(node, MemberDefOf(member));
}

void Record::SetMember(std::string_view member, const Record& value) {
    if (value.IsNone()) {
        Remove(member);
        return;
    }
    const pugi::xml_node old = FindMember(member);
    // With an old element present, a copy of the value's element goes in its place. That copy
    // carries the value's own name (New names the root after the type), so it is renamed to the
    // member. Without one, EnsureMember makes an element at the schema position that already has
    // the member's name and is then filled.
    pugi::xml_node fresh = old ? node_.insert_copy_before(value.node_, old) : EnsureMember(member);
    if (old) {
        node_.remove_child(old);
        fresh.set_name(std::string(member).c_str());
        return;
    }
    // Fill the freshly inserted element with the value's attributes and children.
    for (const pugi::xml_attribute a : value.node_.attributes())
        fresh.append_copy(a);
    for (const pugi::xml_node child : value.node_.children())
        fresh.append_copy(child);
}

void Record::Remove(std::string_view member) {
    // Loops until none is left, so duplicate elements of the same member all go.
    while (const pugi::xml_node node = FindMember(member))
        node_.remove_child(node);
}

std::vector<Record> Record::Items() const {
    std::vector<Record> items;
    if (!node_)
        return items;
    // Every item gets the array's item type; a nil item stays in the list as none, so positions
    // match the tree.
    const TypeDef* itemDef = ItemDef();
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            items.push_back(IsNil(child) ? Record() : Wrap(child, itemDef));
    }
    return items;
}

std::vector<std::string> Record::ItemTexts() const {
    std::vector<std::string> texts;
    if (!node_)
        return texts;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            texts.emplace_back(child.text().get());
    }
    return texts;
}

namespace {
const char* ItemElementName(const TypeDef* def) {
    // "item" is used when the type is no array or names no item element.
    return def && def->isArray && !def->itemName.empty() ? def->itemName.c_str() : "item";
}
} // namespace

void Record::ClearItems() {
    // Removes only element children; text between them stays.
    while (const pugi::xml_node child =
               node_.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
        node_.remove_child(child);
}

void Record::SetItems(const std::vector<Record>& items) {
    // Keeps a placed prefix of the children ending at last. Each item is inserted after it: a none
    // item as a new nil element, an unplaced child of this array by moving, anything else by
    // copying. Example: array [A, B, C] with items [B, A]. B moves to the front and A after it,
    // and C, left behind after last, is removed.
    const char* const itemName = ItemElementName(def_);
    std::vector<pugi::xml_node> placed;
    placed.reserve(items.size());
    pugi::xml_node last; // the items before it and itself are in place
    for (const Record& item : items) {
        const pugi::xml_node source = item.node_;
        // The placed check matters because a node already moved is still a child of this array. If
        // the same item is listed twice, the second time it is copied.
        const bool ownUnplaced = source && source.parent() == node_ &&
                                 std::find(placed.begin(), placed.end(), source) == placed.end();
        pugi::xml_node node;
        if (!source)
            node = last ? node_.insert_child_after(pugi::node_element, last)
                        : node_.prepend_child(pugi::node_element);
        else if (ownUnplaced)
            node = last ? node_.insert_move_after(source, last) : node_.prepend_move(source);
        else
            node = last ? node_.insert_copy_after(source, last) : node_.prepend_copy(source);
        // Moved or copied elements may carry another name, for example a type name from New, so
        // each is given the array's item name.
        if (std::string_view(node.name()) != itemName)
            node.set_name(itemName);
        if (!source)
            node.append_attribute("xsi:nil").set_value("true");
        placed.push_back(node);
        last = node;
    }
    // Everything after the last placed item is an old item that was not reused; only elements go,
    // and text nodes stay.
    for (pugi::xml_node n = last ? last.next_sibling() : node_.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_element)
            node_.remove_child(n);
        n = next;
    }
}

void Record::AppendItemText(std::string_view text) {
    // Appends at the end under the array's item name.
    node_.append_child(ItemElementName(def_)).text().set(XmlSafeText(text).c_str());
}

} // namespace qv::elo::soap
