#pragma once
// Calendar dates and times in local time, and the date and time patterns of
// the platform's locale ("dd.mm.yyyy", "hh:nn:ss" on German systems). The
// David side writes dates with these patterns and the ELO side reads them back,
// so both use this one place.

#include "common/U_misc.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct LocalDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;
};

LocalDateTime ToLocal(DateTime time);
DateTime FromLocal(const LocalDateTime& local);

// Formats with the usual tokens: d dd m mm yy yyyy h hh n nn s ss zzz; "/" is
// the date separator and ":" the time separator of the locale; text in double
// or single quotes and every other character is copied.
std::string FormatDateTime(std::string_view pattern, const LocalDateTime& value);

const std::string& ShortDateFormat();
const std::string& LongTimeFormat();

// The date a text starts with, in the short date format ("d.m.yyyy" with one or
// two digits for day and month); nothing when it does not start with a valid
// calendar date. The time fields of the result are zero.
std::optional<LocalDateTime> ParseShortDatePrefix(std::string_view text);

// ISO 8601 week number (1..53) of the date.
int IsoWeekNumber(const LocalDateTime& date);

bool IsValidDate(int year, int month, int day);

} // namespace qv
