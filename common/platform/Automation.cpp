/*
 * Reads AutomationValue as an object, integer or text, accepting only fitting alternatives and
 * throwing AutomationError otherwise. Also provides the by-value Call overload, which wraps plain
 * values into arguments for the virtual Call.
 */
#include "common/platform/Automation.h"

#include "common/ParseInteger.h"

namespace qv::platform {

AutomationValue::Object AutomationValue::AsObject() const {
    // A held but null pointer counts as no object.
    if (const auto* object = std::get_if<Object>(&value_); object && *object)
        return *object;
    throw AutomationError("Der Wert ist kein Objekt.");
}

std::int64_t AutomationValue::AsInteger() const {
    if (const auto* value = std::get_if<std::int32_t>(&value_))
        return *value;
    if (const auto* value = std::get_if<std::int64_t>(&value_))
        return *value;
    // Text is accepted only when ParseInteger reads it; bool and double values are never converted
    // and throw.
    if (const auto* text = std::get_if<std::string>(&value_)) {
        if (const auto number = ParseInteger<std::int64_t>(*text))
            return *number;
    }
    throw AutomationError("Der Wert ist keine ganze Zahl.");
}

const std::string& AutomationValue::AsText() const {
    if (const auto* text = std::get_if<std::string>(&value_))
        return *text;
    throw AutomationError("Der Wert ist kein Text.");
}

AutomationValue AutomationObject::Call(const std::string& member,
                                       std::vector<AutomationValue> arguments) {
    AutomationArguments byValue;
    byValue.reserve(arguments.size());
    // The values are moved in with byReference false; byValue is local, so anything the callee
    // writes back is dropped.
    for (auto& argument : arguments)
        byValue.push_back({std::move(argument), false});
    return Call(member, byValue);
}

} // namespace qv::platform
