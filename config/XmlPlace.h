#pragma once
// Internal to qv_config: where a bound element lives in the document, the
// values of the settings in it, and the conversions of the value kinds.

#include "config/Settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace qv::detail {

// The location of one bound element. The root and list items are fixed nodes;
// every other element is found by its tag below its parent's place on each
// access, so a missing element reads as absent until the first write makes it.
class Place {
public:
    static std::shared_ptr<const Place> Root(std::shared_ptr<pugi::xml_document> document);
    static std::shared_ptr<const Place> Child(std::shared_ptr<const Place> parent, std::string tag);
    static std::shared_ptr<const Place> Item(std::shared_ptr<const Place> list,
                                             pugi::xml_node item);

    // The element, or a null node when it is missing.
    pugi::xml_node Find() const;
    // The element, created with its missing ancestors when it is missing.
    pugi::xml_node Make() const;
    // A readable path for messages, for example
    // "qvInbridge/profiles/profile[@name='Mails']/ELO/Mask".
    std::string Path() const;

private:
    enum class Kind { Root, Child, Item };

    Place(Kind kind, std::shared_ptr<pugi::xml_document> document,
          std::shared_ptr<const Place> parent, std::string tag, pugi::xml_node node);

    Kind kind_;
    std::shared_ptr<pugi::xml_document> document_; // only the root keeps it
    std::shared_ptr<const Place> parent_;
    std::string tag_;
    pugi::xml_node node_; // root and items only
};

// Adds a child element or an attribute where the settings table puts it
// among its siblings (after those that come before it); names it does not
// know there go to the end.
pugi::xml_node AddChildInOrder(pugi::xml_node parent, const char* tag);
pugi::xml_attribute AttributeForWrite(pugi::xml_node element, const char* name);

// The text of `setting` in `element` (the child's text or the attribute's
// value): empty when it is missing, or a text setting's default.
std::string SettingText(pugi::xml_node element, const Setting& setting);
// The integer of `setting` in `element`, named in messages below
// `elementPath`; throws ConfigError as IntegerValue does. An optional integer
// gives its default for missing or empty text.
std::int32_t SettingInteger(pugi::xml_node element, const Setting& setting,
                            const std::string& elementPath);
// Writes `value` as `setting` of `element`, adding the child or attribute in
// the table's order when it is missing.
void SetSettingText(pugi::xml_node element, const Setting& setting, const std::string& value);

// A decimal integer, optionally negative, within 32 bits; blanks and line
// breaks around it are allowed. Nothing for anything else.
std::optional<std::int32_t> ParseDecimal(std::string_view text);

// The integer stored as `text` at `path`; throws ConfigError naming the path
// when it is missing, empty or not decimal. With a fallback, missing or empty
// text gives the fallback instead.
std::int32_t IntegerValue(std::string_view text, const std::string& path,
                          std::optional<std::int32_t> fallback = std::nullopt);

} // namespace qv::detail
