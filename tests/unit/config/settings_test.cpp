// The settings table of Config.xml: its places form one tree, missing values
// read as the table says, and new nodes stand in its order.

#include "config/XmlPlace.h"
#include "config/config.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace qv::detail {
namespace {

using ::testing::HasSubstr;

// Gives the place and name joined by '/', the form used both for the set of known paths and for
// ElementAt.
std::string PathOf(const Setting& setting) {
    return setting.place.empty() ? std::string(setting.name)
                                 : std::string(setting.place) + "/" + std::string(setting.name);
}

// Only Group and List rows create an element that later rows can use as their place.
bool HoldsOthers(const Setting& setting) {
    return setting.kind == ValueKind::Group || setting.kind == ValueKind::List;
}

// The element at `place` below `root`, made with the elements on the way when
// `make` is set; the first of equally named ones.
pugi::xml_node ElementAt(pugi::xml_node root, std::string_view place, bool make) {
    pugi::xml_node element = root;
    if (place.empty())
        return element;
    // Each step reads a name up to the next '/' or the end. start then lands one past that point,
    // so after the last name it exceeds size and the loop ends; "A/B" yields A, then B.
    for (std::size_t start = 0; start <= place.size();) {
        const std::size_t end = std::min(place.find('/', start), place.size());
        const std::string name(place.substr(start, end - start));
        start = end + 1;
        pugi::xml_node child = element.child(name.c_str());
        // Without make, a missing child yields a null pugixml node. Lookups on a null node stay
        // null, so the whole result is null.
        if (!child && make)
            child = AddChildInOrder(element, name.c_str());
        element = child;
    }
    return element;
}

// The names of `element`'s children, or with `attributes` its attributes, that
// the table places in order.
std::vector<std::string> OrderedNames(pugi::xml_node element, bool attributes) {
    std::vector<std::string> names;
    const auto keep = [&](const char* name) {
        // Names without a rank from SiblingRank are left out, so nodes the table does not order
        // never affect the order checks.
        if (SiblingRank(element.name(), attributes, name))
            names.emplace_back(name);
    };
    if (attributes)
        for (const pugi::xml_attribute attribute : element.attributes())
            keep(attribute.name());
    else
        for (const pugi::xml_node child : element.children())
            keep(child.name());
    return names;
}

TEST(SettingsTable, PlacesFormOneTreeAndEachNameStandsOnceInItsPlace) {
    // The root is the empty place. Every row's place must come from an earlier Group or List row,
    // so the table has to list parents before their contents.
    std::set<std::string> elements{""};
    std::set<std::string> paths;
    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(PathOf(setting));
        EXPECT_TRUE(elements.contains(std::string(setting.place))) << "place of no earlier row";
        EXPECT_TRUE(paths.insert(PathOf(setting)).second) << "listed twice";
        if (HoldsOthers(setting))
            elements.insert(PathOf(setting));
        // SettingOf must hand back the very row in the table for each id.
        EXPECT_EQ(&SettingOf(setting.id), &setting);
    }
}

TEST(SettingsTable, MissingValuesReadAsTheTableSays) {
    pugi::xml_document document;
    const pugi::xml_node root = document.append_child(kRootElement);
    // Creating every container first lets each later lookup find an element, even though no value
    // is stored in it.
    for (const Setting& setting : Settings())
        if (HoldsOthers(setting))
            ElementAt(root, PathOf(setting), true);

    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(PathOf(setting));
        const pugi::xml_node element = ElementAt(root, setting.place, false);
        const std::string path = std::string(kRootElement) + "/" + std::string(setting.place);
        switch (setting.kind) {
        case ValueKind::Group:
        case ValueKind::List:
            break;
        case ValueKind::Text:
            EXPECT_EQ(SettingText(element, setting), setting.defaultText);
            break;
        case ValueKind::Flag:
            // A flag has no default to compare against; an absent flag must simply not read as
            // yes.
            EXPECT_FALSE(IsYes(SettingText(element, setting)));
            break;
        case ValueKind::OptionalInteger:
            EXPECT_EQ(SettingInteger(element, setting, path), setting.defaultInteger);
            break;
        // A required integer has no default, so its absence must throw with the full path of the
        // value.
        case ValueKind::Integer:
            try {
                SettingInteger(element, setting, path);
                ADD_FAILURE() << "no error";
            } catch (const ConfigError& error) {
                EXPECT_THAT(error.what(),
                            HasSubstr(path + "/" + std::string(setting.name) + " fehlt"));
            }
            break;
        }
    }
}

TEST(SettingsTable, NewNodesStandInTheTableOrderWhateverOrderTheyAreWrittenIn) {
    pugi::xml_document document;
    const pugi::xml_node root = document.append_child(kRootElement);
    const auto settings = Settings();
    // Writing in reverse table order means each node is written before the nodes that precede it
    // in the table. Only order-aware insertion can still produce table order.
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        const Setting& setting = *it;
        if (HoldsOthers(setting))
            ElementAt(root, PathOf(setting), true);
        else
            SetSettingText(ElementAt(root, setting.place, true), setting, "1");
    }

    std::vector<std::string> places{""};
    for (const Setting& setting : Settings())
        if (HoldsOthers(setting))
            places.emplace_back(PathOf(setting));
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        std::vector<std::string> children;
        std::vector<std::string> attributes;
        for (const Setting& setting : Settings())
            if (setting.place == place && setting.placing == Placing::InOrder)
                (IsAttribute(setting) ? attributes : children).emplace_back(NodeName(setting));
        const pugi::xml_node element = ElementAt(root, place, false);
        EXPECT_EQ(OrderedNames(element, false), children);
        EXPECT_EQ(OrderedNames(element, true), attributes);
    }
}

TEST(SettingsTable, TheSampleConfigurationStandsInTheTableOrder) {
    pugi::xml_document sample;
    ASSERT_TRUE(sample.load_file((std::string(QV_SOURCE_DIR) + "/packaging/Config.xml").c_str()));
    std::size_t checked = 0;
    for (const pugi::xpath_node found : sample.select_nodes("//*")) {
        const pugi::xml_node element = found.node();
        SCOPED_TRACE(element.path());
        for (const bool attributes : {false, true}) {
            std::vector<std::size_t> ranks;
            for (const std::string& name : OrderedNames(element, attributes))
                ranks.push_back(*SiblingRank(element.name(), attributes, name));
            // Ranks must not decrease among siblings, checked once for elements and once for
            // attributes.
            EXPECT_TRUE(std::ranges::is_sorted(ranks));
            checked += ranks.size();
        }
    }
    // The count makes sure the check cannot pass with almost nothing ranked, for example with an
    // emptied sample.
    EXPECT_GT(checked, 40u);
}

TEST(SettingsTable, SettingsPlacedLastFollowWhateverStandsBeforeThem) {
    const auto document = TQvInbridgeDocument::LoadFromText(
        "<qvInbridge><Global><David><MailExportInterfaceId>{i}</MailExportInterfaceId></David>"
        "</Global></qvInbridge>",
        "Config.xml");
    const auto david = document.Root()->Global()->David();
    // Both new elements must follow the MailExportInterfaceId that already stands there, indented
    // like it.
    david->SetMailExportClassId("{c}");
    david->SetRoot("store");
    EXPECT_THAT(document.SaveToText(),
                HasSubstr("<MailExportInterfaceId>{i}</MailExportInterfaceId>\n"
                          "      <MailExportClassId>{c}</MailExportClassId>\n"
                          "      <Root>store</Root>"));
}

} // namespace
} // namespace qv::detail
