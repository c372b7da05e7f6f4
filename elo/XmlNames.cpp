/*
 * Provides namespace-aware helpers over pugixml nodes, plus XML escaping. A prefix resolves by
 * walking up a node's ancestors to the nearest xmlns declaration. Is, Child and Children build on
 * that to match elements by namespace and local name, so a match does not depend on which prefix a
 * document chose. IsNCName checks names byte by byte. AppendEscaped writes text or attribute
 * values and replaces only the characters that would not read back as themselves.
 */
#include "elo/XmlNames.h"

#include <algorithm>

namespace qv::elo::xml {
namespace {

// The reference for a character that cannot stand as itself; null when it can.
const char* Reference(char c, bool attribute) {
    // Quote, tab and LF need references only in attributes, where a quote would end the value and
    // a parser turns tab and LF into spaces. CR is referenced everywhere because XML parsers turn
    // it into LF.
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return attribute ? "&quot;" : nullptr;
    case '\t':
        return attribute ? "&#9;" : nullptr;
    case '\n':
        return attribute ? "&#10;" : nullptr;
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// True for the characters AppendEscaped writes as references.
constexpr bool NeedsReference(char c, bool attribute) {
    // Control characters below 0x20 also need a reference, except tab and LF in text. Those
    // without a named reference become numeric ones; for example, byte 1 becomes "&#1;".
    const auto code = static_cast<unsigned char>(c);
    return c == '&' || c == '<' || c == '>' || (attribute && c == '"') ||
           (code < 0x20 && (attribute || (c != '\t' && c != '\n')));
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    // Characters that need no reference are appended in runs. For example, "a<b" appends "a", then
    // "&lt;", then "b".
    std::size_t plain = 0; // start of the run not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!NeedsReference(c, attribute))
            continue;
        out.append(text, plain, i - plain);
        if (const char* reference = Reference(c, attribute))
            out += reference;
        else
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        plain = i + 1;
    }
    out.append(text, plain, text.size() - plain);
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameStart(char c) {
    // Every byte from 0x80 up counts as a name character, so non-ASCII names pass without any
    // check of their UTF-8.
    return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
    // The colon is not a name character, so an NCName never contains one.
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool IsNCName(std::string_view name) {
    return !name.empty() && IsNameStart(name.front()) &&
           std::all_of(name.begin() + 1, name.end(), IsNameChar);
}

bool IsQName(std::string_view name) {
    // Splits at the first colon. "a:b:c" fails because "b:c" holds a colon, and ":a" fails because
    // of its empty prefix.
    const auto colon = name.find(':');
    return colon == std::string_view::npos
               ? IsNCName(name)
               : IsNCName(name.substr(0, colon)) && IsNCName(name.substr(colon + 1));
}

std::string_view LocalName(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view PrefixOf(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

bool IsNamespaceDeclaration(std::string_view attributeName) {
    return attributeName == "xmlns" || PrefixOf(attributeName) == "xmlns";
}

std::string NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix) {
    // The xml prefix is bound without any declaration.
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const std::string attribute =
        prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // Searches from the node itself upward, and the nearest declaration wins. An undeclared
    // prefix, or an absent default namespace, gives an empty string.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return {};
}

std::string ElementNamespace(pugi::xml_node node) {
    return NamespaceOfPrefix(node, PrefixOf(node.name()));
}

QName ResolveQName(pugi::xml_node node, std::string_view text) {
    // An unprefixed name takes the default namespace in scope. For example, "tns:Foo" under
    // xmlns:tns="urn:a" gives {"urn:a", "Foo"}.
    return {NamespaceOfPrefix(node, PrefixOf(text)), std::string(LocalName(text))};
}

bool Is(pugi::xml_node node, std::string_view ns, std::string_view local) {
    // Text, comment and other non-element nodes never match.
    return node.type() == pugi::node_element && LocalName(node.name()) == local &&
           ElementNamespace(node) == ns;
}

std::vector<pugi::xml_node> Children(pugi::xml_node node, std::string_view ns,
                                     std::string_view local) {
    std::vector<pugi::xml_node> found;
    for (const pugi::xml_node child : node.children()) {
        if (Is(child, ns, local))
            found.push_back(child);
    }
    return found;
}

pugi::xml_node Child(pugi::xml_node node, std::string_view ns, std::string_view local) {
    for (const pugi::xml_node child : node.children()) {
        if (Is(child, ns, local))
            return child;
    }
    return {};
}

pugi::xml_node ChildByLocalName(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Matches by local name in any namespace.
        if (child.type() == pugi::node_element && LocalName(child.name()) == local)
            return child;
    }
    return {};
}

std::string XmlSafeText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Keeps tab, LF, CR and every byte from 0x20 up, including DEL and non-ASCII bytes, and
        // drops the other control bytes.
        if (code >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            safe += c;
    }
    return safe;
}

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped(out, text, false);
}

void AppendEscapedAttribute(std::string& out, std::string_view text) {
    AppendEscaped(out, text, true);
}

} // namespace qv::elo::xml
