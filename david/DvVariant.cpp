/*
 * Carries out DvVariant's conversions by checking which alternative value_ holds. A conversion
 * that cannot apply throws DvError with a German message, while Equals never throws and answers
 * false instead.
 */
#include "david/DvVariant.h"

#include "common/ParseInteger.h"
#include "david/DvError.h"

namespace qv {

namespace {

const char* const kNotAText = "Der Wert ist eine Liste und kann nicht als Text gelesen werden.";

// Only a time of exactly 00:00:00.000 counts; one millisecond later makes AsText add the long
// time.
bool IsMidnight(const LocalDateTime& t) {
    return t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
}

} // namespace

std::string DvVariant::AsText() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const LocalDateTime& v) const {
            const std::string date = FormatDateTime(ShortDateFormat(), v);
            return IsMidnight(v) ? date : date + " " + FormatDateTime(LongTimeFormat(), v);
        }
        // std::visit passes this exception on to the caller of AsText.
        std::string operator()(const Array&) const { throw DvError(kNotAText); }
    };
    return std::visit(Visitor{}, value_);
}

std::int64_t DvVariant::AsInteger() const {
    if (IsEmpty())
        return 0;
    if (IsInteger())
        return std::get<std::int64_t>(value_);
    if (IsText()) {
        const auto& text = std::get<std::string>(value_);
        // A text such as "42" gives 42; "4x" throws with the text quoted in the message.
        if (const auto number = ParseInteger<std::int64_t>(text))
            return *number;
        throw DvError("'" + text + "' ist kein gültiger Integerwert");
    }
    // Reached for a date-time or an array.
    throw DvError("Der Wert kann nicht als Zahl gelesen werden.");
}

LocalDateTime DvVariant::AsDateTime() const {
    if (IsEmpty())
        return LocalDateTime{};
    if (IsDateTime())
        return std::get<LocalDateTime>(value_);
    throw DvError("Der Wert ist kein Datum.");
}

const DvVariant::Array& DvVariant::AsArray() const {
    if (!IsArray())
        throw DvError("Der Wert ist keine Liste.");
    return std::get<Array>(value_);
}

bool DvVariant::Equals(std::int64_t number) const {
    if (IsEmpty())
        return number == 0;
    if (IsInteger())
        return std::get<std::int64_t>(value_) == number;
    if (IsText()) {
        const auto parsed = ParseInteger<std::int64_t>(std::get<std::string>(value_));
        // An unparsable text is unequal rather than an error: "7" equals 7, and "x" equals no
        // number.
        return parsed && *parsed == number;
    }
    return false;
}

} // namespace qv
