// Config.xml: loading, reading every setting of the settings table wherever
// it occurs (each profile, each list item) the way the binding's getters read
// it, one write through the binding and saving; what was saved must load
// again.

#include "FuzzCheck.h"
#include "config/XmlPlace.h"
#include "config/config.h"

#include <string>

namespace {

using namespace qv;
using detail::Setting;
using detail::ValueKind;

// Items read of each list.
constexpr int kMaxItems = 64;

std::string Below(std::string_view place, const Setting& setting) {
    return place.empty() ? std::string(setting.name)
                         : std::string(place) + "/" + std::string(setting.name);
}

void ReadValue(pugi::xml_node element, const Setting& setting, const std::string& path) {
    try {
        if (setting.kind == ValueKind::Integer || setting.kind == ValueKind::OptionalInteger)
            detail::SettingInteger(element, setting, path);
        else
            IsYes(detail::SettingText(element, setting));
    } catch (const ConfigError&) {
        // an integer that is no number
    }
}

// Reads the settings the table lists at `place` from `element` and, for
// groups and lists, below it.
void ReadAt(pugi::xml_node element, std::string_view place, const std::string& path) {
    for (const Setting& setting : detail::Settings()) {
        if (setting.place != place)
            continue;
        const char* const name = detail::NodeName(setting);
        if (setting.kind == ValueKind::Group) {
            ReadAt(element.child(name), Below(place, setting), path + "/" + name);
        } else if (setting.kind == ValueKind::List) {
            int read = 0;
            for (const pugi::xml_node item : element.children(name))
                if (read++ < kMaxItems)
                    ReadAt(item, Below(place, setting), path + "/" + name);
        } else {
            ReadValue(element, setting, path);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto document = TQvInbridgeDocument::LoadFromText(fuzz::Bytes(data, size), "Config.xml");
        const auto root = document.Root();
        ReadAt(root->Node(), "", detail::kRootElement);
        root->Global()->Log()->SetLevel(3);
        std::string saved;
        try {
            saved = document.SaveToText();
        } catch (const ConfigError&) {
            return 0; // a character the file's code page cannot hold
        }
        const auto again = TQvInbridgeDocument::LoadFromText(saved, "Config.xml");
        fuzz::Require(again.Root()->Global()->Log()->Level() == 3, "saved setting is lost");
    } catch (const ConfigError&) {
    }
    return 0;
}
