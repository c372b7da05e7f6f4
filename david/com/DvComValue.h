#pragma once
// Internal to qv_david_com: the values of David's automation interface as
// field values (DvVariant) and back.

#include "common/DateTime.h"
#include "common/platform/Automation.h"
#include "david/DvVariant.h"

#include <cstdint>
#include <string>

namespace qv::dvcom {

// A value received from David as a field value:
// - empty, null and a left-out argument: empty;
// - integers: integer; a flag: -1 for true, 0 for false (as automation counts);
// - a floating number: integer when it is whole, else its shortest decimal
//   text with a point ("2.5"), so no digit is lost;
// - text: text; a date: the local date and time, rounded to the second;
// - an array: its members as texts.
// Throws DvError for an object (or an array holding one).
DvVariant ToDvVariant(const platform::AutomationValue& value);

// A field value as David takes it: integers as 32-bit integers when they fit,
// date-times as automation dates, arrays as arrays of texts.
platform::AutomationValue ToAutomationValue(const DvVariant& value);

// An automation date (days since 30.12.1899, the fraction the time of day
// counted forward from the day, also for dates before it) as the local date
// and time, rounded to the second.
LocalDateTime FromAutomationDate(platform::AutomationDate date);
platform::AutomationDate ToAutomationDate(const LocalDateTime& value);

// The value as text (empty gives "", numbers their digits); throws DvError
// for an array or an object.
std::string TextOf(const platform::AutomationValue& value);
// The value as a 32-bit integer (empty gives 0); throws DvError naming
// `member` for anything else.
std::int32_t Int32Of(const std::string& member, const platform::AutomationValue& value);

} // namespace qv::dvcom
