#include "reports/ServiceJson.h"

namespace qv {

namespace {

// The service writes whole numbers only.
bool HoldsOnlyWholeNumbers(const nlohmann::json& json) {
    if (json.is_number_float())
        return false;
    if (json.is_structured())
        for (const auto& item : json)
            if (!HoldsOnlyWholeNumbers(item))
                return false;
    return true;
}

// Refuses an object or list that nests too deep, before the parser keeps it:
// every later step over the document (the check for whole numbers, the
// conversion) goes down it recursively.
bool LimitDepth(int depth, nlohmann::json::parse_event_t event, const nlohmann::json&) {
    using Event = nlohmann::json::parse_event_t;
    if ((event == Event::object_start || event == Event::array_start) &&
        depth >= kMaxServiceJsonDepth)
        throw ServiceJsonError("es ist tiefer als " + std::to_string(kMaxServiceJsonDepth) +
                               " Ebenen verschachtelt");
    return true;
}

std::string ParseErrorText(const nlohmann::json::parse_error& error, std::string_view text) {
    if (text.empty())
        return "der Text ist leer";
    // The parser counts the end of the text as one byte more.
    if (error.byte > text.size())
        return "der Text bricht nach Byte " + std::to_string(text.size()) + " mitten im JSON ab";
    return "es ist kein gültiges JSON (Fehler bei Byte " + std::to_string(error.byte) + ")";
}

} // namespace

std::string JsonErrorText(const nlohmann::json::exception& error, std::string_view text) {
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error))
        return ParseErrorText(*parse, text);
    if (dynamic_cast<const nlohmann::json::type_error*>(&error))
        return "ein Wert hat nicht den erwarteten Typ";
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&error))
        return "ein Wert liegt außerhalb des möglichen Bereichs";
    return "der Aufbau ist nicht der erwartete";
}

nlohmann::json ParseServiceJson(std::string_view text) {
    if (text.size() > kMaxServiceJsonBytes)
        throw ServiceJsonError("es ist mit " + std::to_string(text.size()) +
                               " Bytes zu groß (höchstens " + std::to_string(kMaxServiceJsonBytes) +
                               " Bytes)");
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text, LimitDepth);
    } catch (const nlohmann::json::exception& e) {
        throw ServiceJsonError(JsonErrorText(e, text));
    }
    if (!HoldsOnlyWholeNumbers(parsed))
        throw ServiceJsonError("eine Zahl ist keine ganze Zahl");
    return parsed;
}

} // namespace qv
