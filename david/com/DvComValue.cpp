/*
 * Converts between the values David's automation interface carries and DvVariant field values, in
 * both directions. ToDvVariant dispatches on the alternative the value holds: whole doubles become
 * integers, other doubles their shortest decimal text, dates go through FromAutomationDate, and
 * arrays become arrays of texts. ToAutomationValue goes the other way and narrows integers to 32
 * bits when they fit. Both date functions count chrono days from kDayZero. TextOf and Int32Of are
 * thin layers over ToDvVariant, which is what ComObject::Convert calls for text and integer
 * results.
 */
#include "david/com/DvComValue.h"

#include "david/DvError.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <type_traits>

namespace qv::dvcom {

namespace {

using platform::AutomationDate;
using platform::AutomationValue;
namespace chrono = std::chrono;

// 86400; this scales the day fraction to seconds and back.
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// The automation calendar: 1.1.100 to 31.12.9999.
constexpr double kFirstDay = -657434;
// The bound is exclusive (FromAutomationDate tests `< kLastDay`), so any value from the start of
// the last day up to just before its end is accepted.
constexpr double kLastDay = 2958466;
// Doubles below this convert to a 64-bit integer without overflow.
constexpr double kIntegerLimit = 9.0e18;

// An automation date of 0.0 is midnight of this day; 1.5 is 31.12.1899 12:00.
constexpr chrono::sys_days kDayZero{chrono::year{1899} / chrono::December / 30};

DvVariant FromDouble(double value) {
    // 3.0 gives the integer 3, while 2.5 goes on to text. The magnitude check keeps the cast to
    // int64 defined. NaN fails the equality and infinity fails the bound, so both reach to_chars.
    if (std::trunc(value) == value && std::abs(value) < kIntegerLimit)
        return static_cast<std::int64_t>(value);
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(text, end);
}

// Each member goes through ToDvVariant, so an object inside the array throws there.
DvVariant FromArray(const AutomationValue::Array& members) {
    DvVariant::Array texts;
    texts.reserve(members.size());
    for (const auto& member : members)
        texts.push_back(ToDvVariant(member).AsText());
    return texts;
}

} // namespace

LocalDateTime FromAutomationDate(AutomationDate date) {
    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (!(date.days >= kFirstDay && date.days < kLastDay))
        throw DvError("Das Datum von David liegt außerhalb des gültigen Bereichs.");
    // trunc rounds toward zero: -1.25 gives day -1 (29.12.1899) and fraction 0.25, which is 06:00
    // on that day.
    const double day = std::trunc(date.days);
    // The fraction is the time of day also before 30.12.1899: -1.25 is 06:00.
    const auto seconds = std::llround(std::abs(date.days - day) * kSecondsPerDay);
    const chrono::sys_seconds point =
        kDayZero + chrono::days{static_cast<std::int64_t>(day)} + chrono::seconds{seconds};
    // The day is taken after the seconds are added, so a rounding carry moves the date rather than
    // giving hour 24.
    const auto midnight = chrono::floor<chrono::days>(point);
    const chrono::year_month_day calendar{midnight};
    const chrono::hh_mm_ss time{point - midnight};
    return {static_cast<int>(calendar.year()),
            static_cast<int>(static_cast<unsigned>(calendar.month())),
            static_cast<int>(static_cast<unsigned>(calendar.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            0};
}

AutomationDate ToAutomationDate(const LocalDateTime& value) {
    const chrono::year_month_day calendar{chrono::year{value.year},
                                          chrono::month{static_cast<unsigned>(value.month)},
                                          chrono::day{static_cast<unsigned>(value.day)}};
    // Whole days from kDayZero, e.g. 1.1.1900 gives 2.
    const auto day = static_cast<double>((chrono::sys_days{calendar} - kDayZero).count());
    const double fraction =
        (value.hour * 3600.0 + value.minute * 60.0 + value.second + value.millisecond / 1000.0) /
        kSecondsPerDay;
    // Negative days carry the time as a subtracted fraction, mirroring FromAutomationDate:
    // 29.12.1899 06:00 is day -1 and fraction 0.25, so -1.25.
    return {day < 0 ? day - fraction : day + fraction};
}

DvVariant ToDvVariant(const AutomationValue& value) {
    return std::visit(
        [](const auto& held) -> DvVariant {
            using Held = std::decay_t<decltype(held)>;
            // Automation's true is -1.
            if constexpr (std::is_same_v<Held, bool>)
                return held ? -1 : 0;
            else if constexpr (std::is_same_v<Held, std::int32_t> ||
                               std::is_same_v<Held, std::int64_t>)
                return static_cast<std::int64_t>(held);
            else if constexpr (std::is_same_v<Held, double>)
                return FromDouble(held);
            else if constexpr (std::is_same_v<Held, std::string>)
                return held;
            else if constexpr (std::is_same_v<Held, AutomationDate>)
                return FromAutomationDate(held);
            else if constexpr (std::is_same_v<Held, AutomationValue::Array>)
                return FromArray(held);
            else if constexpr (std::is_same_v<Held, AutomationValue::Object>)
                throw DvError("David lieferte ein Objekt, wo ein Wert erwartet wird.");
            else
                return DvVariant(); // empty, null, left out
        },
        value.Get());
}

AutomationValue ToAutomationValue(const DvVariant& value) {
    if (value.IsInteger()) {
        const auto number = value.AsInteger();
        // 5 is sent as a 32-bit integer; 3000000000 does not fit and stays 64-bit.
        if (number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(number);
        return number;
    }
    if (value.IsText())
        return value.AsText();
    if (value.IsDateTime())
        return ToAutomationDate(value.AsDateTime());
    if (value.IsArray()) {
        AutomationValue::Array members;
        for (const auto& text : value.AsArray())
            members.emplace_back(text);
        return members;
    }
    // Any other variant, the empty one included, gives a default-constructed value.
    return {};
}

std::string TextOf(const AutomationValue& value) {
    return ToDvVariant(value).AsText();
}

std::int32_t Int32Of(const std::string& member, const AutomationValue& value) {
    // One message serves both failures: a non-integer value and an integer outside the 32-bit
    // range.
    const auto wrong = [&] {
        return DvError("David lieferte für " + member + " keine ganze Zahl.");
    };
    std::int64_t number = 0;
    try {
        number = ToDvVariant(value).AsInteger();
    } catch (const DvError&) {
        // The DvError from AsInteger is replaced so that the message names the member; other
        // exceptions pass through unchanged.
        throw wrong();
    }
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw wrong();
    return static_cast<std::int32_t>(number);
}

} // namespace qv::dvcom
