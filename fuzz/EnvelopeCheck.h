/*
 * RequireWellFormed parses the envelope with pugixml and walks every node. For each element,
 * ElementDefect checks the element's name and every attribute. For any other node it checks the
 * value with IsXmlText. The walk stops at the first defect, and Require reports it together with
 * the envelope.
 */
#pragma once
// The check of an envelope the client wrote: well-formed XML with every
// prefix declared, no attribute twice and only characters XML 1.0 carries.

#include "FuzzCheck.h"
#include "elo/XmlNames.h"

#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>

namespace qv::fuzz {

namespace envelope_check {

namespace xml = qv::elo::xml;

// XML 1.0 characters: no control characters besides tab and line breaks.
inline bool IsXmlText(std::string_view text) {
    // Bytes at or above 0x80 pass this loop. Only the bytes below 0x20 are tested here, and UTF-8
    // validity is left to IsUtf8.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return IsUtf8(text);
}

// Unprefixed names and the reserved "xml" prefix need no declaration. "s:Body" with no xmlns:s in
// scope gives false.
inline bool Declared(pugi::xml_node node, std::string_view qualified) {
    const std::string_view prefix = xml::PrefixOf(qualified);
    return prefix.empty() || prefix == "xml" || !xml::NamespaceOfPrefix(node, prefix).empty();
}

// What is wrong with one element of a written envelope; empty when nothing.
inline std::string ElementDefect(pugi::xml_node node) {
    if (!xml::IsQName(node.name()) || !IsXmlText(node.name()))
        return std::string("element name ") + node.name();
    if (!Declared(node, node.name()))
        return std::string("undeclared prefix of ") + node.name();
    // Attributes are keyed by namespace and local name, so a:x and b:x collide when both prefixes
    // are bound to the same namespace.
    std::set<std::pair<std::string, std::string>> seen;
    for (const pugi::xml_attribute a : node.attributes()) {
        const std::string_view name = a.name();
        if (!xml::IsQName(name) || !IsXmlText(name) || !IsXmlText(a.value()))
            return "attribute " + std::string(name);
        const bool declaration = name == "xmlns" || xml::PrefixOf(name) == "xmlns";
        if (!declaration && !Declared(node, name))
            return "undeclared prefix of attribute " + std::string(name);
        // Declarations are keyed by their literal prefix: "xmlns" gives ("", "xmlns") and
        // "xmlns:p" gives ("xmlns", "p"). Unprefixed attributes get no namespace, because the
        // default namespace does not apply to attributes.
        const std::string ns = declaration || xml::PrefixOf(name).empty()
                                   ? std::string(xml::PrefixOf(name))
                                   : xml::NamespaceOfPrefix(node, xml::PrefixOf(name));
        if (!seen.emplace(ns, std::string(xml::LocalName(name))).second)
            return "attribute twice: " + std::string(name);
    }
    return {};
}

} // namespace envelope_check

inline void RequireWellFormed(const std::string& envelope) {
    pugi::xml_document doc;
    Require(bool(doc.load_buffer(envelope.data(), envelope.size())), "envelope is no XML",
            envelope);
    struct Walker : pugi::xml_tree_walker {
        std::string defect;
        // Returning false on the first defect ends the traversal, so defect keeps that first
        // finding.
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element)
                defect = envelope_check::ElementDefect(node);
            else if (!envelope_check::IsXmlText(node.value()))
                defect = "text";
            return defect.empty();
        }
    } walker;
    doc.traverse(walker);
    Require(walker.defect.empty(), walker.defect.c_str(), envelope);
}

} // namespace qv::fuzz
