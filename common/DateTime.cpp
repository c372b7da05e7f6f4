/*
 * Converts between system-clock time points and local calendar fields, formats those fields with a
 * token pattern, reads a short date from the start of a text and computes ISO week numbers.
 * ToLocal and FromLocal go through the platform's local calendar and std::mktime. FormatDateTime
 * walks the pattern once and tries kTokens in table order at each position. ParseShortDatePrefix
 * reads day, month and year with ReadNumber and checks them with IsValidDate. Formatting and
 * parsing share kDateSeparator, so a date written with ShortDateFormat reads back.
 */
#include "common/DateTime.h"

#include "common/TextCase.h"
#include "common/platform/LocalTime.h"

#include <array>
#include <cctype>
#include <ctime>

namespace qv {

namespace {

using namespace std::chrono;

constexpr char kDateSeparator = '.';
constexpr char kTimeSeparator = ':';

// Pads values below 10 with one zero: 7 gives "07", 12 gives "12".
std::string TwoDigits(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// Left-pads with zeros up to `width` but never cuts: Padded(42, 4) is "0042", Padded(12345, 4) is
// "12345".
std::string Padded(int value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

// A plain function pointer, so the captureless lambdas of the table convert to it.
struct Token {
    std::string_view text;
    std::string (*format)(const LocalDateTime&);
};

// Longest tokens first, so "yyyy" wins over "yy" and "dd" over "d".
const std::array<Token, 13> kTokens = {{
    {"yyyy", [](const LocalDateTime& v) { return Padded(v.year, 4); }},
    {"zzz", [](const LocalDateTime& v) { return Padded(v.millisecond, 3); }},
    {"yy", [](const LocalDateTime& v) { return TwoDigits(v.year % 100); }},
    {"dd", [](const LocalDateTime& v) { return TwoDigits(v.day); }},
    {"mm", [](const LocalDateTime& v) { return TwoDigits(v.month); }},
    {"hh", [](const LocalDateTime& v) { return TwoDigits(v.hour); }},
    {"nn", [](const LocalDateTime& v) { return TwoDigits(v.minute); }},
    {"ss", [](const LocalDateTime& v) { return TwoDigits(v.second); }},
    {"d", [](const LocalDateTime& v) { return std::to_string(v.day); }},
    {"m", [](const LocalDateTime& v) { return std::to_string(v.month); }},
    {"h", [](const LocalDateTime& v) { return std::to_string(v.hour); }},
    {"n", [](const LocalDateTime& v) { return std::to_string(v.minute); }},
    {"s", [](const LocalDateTime& v) { return std::to_string(v.second); }},
}};

// Reads 1 to maxDigits decimal digits at `pos`.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
    // Stops after maxDigits even when more digits follow: "123" with maxDigits 2 gives 12 and
    // leaves pos on the '3', so callers must check what follows. With no digit at pos it gives
    // nothing and pos stays.
    int value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && digits < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    // Month is range-checked before the unsigned casts; ok() then checks the day against the
    // month's length, leap years included: 29.02.2024 passes, 29.02.2023 fails.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

LocalDateTime ToLocal(DateTime time) {
    // Flooring, not truncating, keeps the millisecond part below non-negative for times before the
    // epoch.
    const std::time_t seconds = system_clock::to_time_t(
        time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(time)));
    const std::tm parts = platform::LocalCalendar(seconds);
    const auto millis =
        duration_cast<milliseconds>(time - floor<std::chrono::seconds>(time)).count();
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,           parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     static_cast<int>(millis)};
}

DateTime FromLocal(const LocalDateTime& local) {
    std::tm parts{};
    parts.tm_year = local.year - 1900;
    parts.tm_mon = local.month - 1;
    parts.tm_mday = local.day;
    parts.tm_hour = local.hour;
    parts.tm_min = local.minute;
    parts.tm_sec = local.second;
    // -1 lets mktime decide whether daylight saving applies; milliseconds are added afterwards
    // because mktime works in whole seconds.
    parts.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&parts)) + milliseconds(local.millisecond);
}

std::string FormatDateTime(std::string_view pattern, const LocalDateTime& value) {
    std::string result;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        // Quoted text is copied without its quotes, and an unclosed quote copies the rest of the
        // pattern: hh"h" at 9:05 gives "09h".
        if (c == '"' || c == '\'') {
            const auto end = pattern.find(c, pos + 1);
            const auto stop = end == std::string_view::npos ? pattern.size() : end;
            result.append(pattern.substr(pos + 1, stop - pos - 1));
            pos = stop + 1;
            continue;
        }
        if (c == '/' || c == ':') {
            result += c == '/' ? kDateSeparator : kTimeSeparator;
            ++pos;
            continue;
        }
        bool matched = false;
        // Matching ignores ASCII case, so "DD" works like "dd", and the first hit wins. For 5
        // March 2024, "yyyymmdd" gives "20240305"; "mm" is always the month, minutes are "nn".
        for (const auto& token : kTokens) {
            if (StartsWithAscii(pattern.substr(pos), token.text)) {
                result += token.format(value);
                pos += token.text.size();
                matched = true;
                break;
            }
        }
        // Any other character, such as '-' or a blank, is copied unchanged.
        if (!matched)
            result += pattern[pos++];
    }
    return result;
}

const std::string& ShortDateFormat() {
    static const std::string kFormat = "dd.mm.yyyy";
    return kFormat;
}

const std::string& LongTimeFormat() {
    static const std::string kFormat = "hh:nn:ss";
    return kFormat;
}

// Day and month take one or two digits each, followed by '.'; the year needs exactly four digits.
// "5.3.2024 Rechnung" gives 5 March 2024, "05.03.24" fails on the year's length.
std::optional<LocalDateTime> ParseShortDatePrefix(std::string_view text) {
    std::size_t pos = 0;
    const auto day = ReadNumber(text, pos, 2);
    if (!day || pos >= text.size() || text[pos++] != kDateSeparator)
        return std::nullopt;
    const auto month = ReadNumber(text, pos, 2);
    if (!month || pos >= text.size() || text[pos++] != kDateSeparator)
        return std::nullopt;
    const std::size_t yearStart = pos;
    const auto year = ReadNumber(text, pos, 4);
    if (!year || pos - yearStart != 4 || !IsValidDate(*year, *month, *day))
        return std::nullopt;
    // ReadNumber stops after four digits, so "05.03.20245" would pass without this check; any
    // non-digit may follow.
    if (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
        return std::nullopt;
    // Only the date fields are set; the time fields keep their zero defaults.
    LocalDateTime date;
    date.year = *year;
    date.month = *month;
    date.day = *day;
    return date;
}

int IsoWeekNumber(const LocalDateTime& date) {
    const sys_days day{year_month_day{std::chrono::year{date.year},
                                      std::chrono::month{static_cast<unsigned>(date.month)},
                                      std::chrono::day{static_cast<unsigned>(date.day)}}};
    // The Thursday of the date's week decides the ISO year.
    const weekday wd{day};
    const int isoWeekday = wd.iso_encoding(); // Monday 1 .. Sunday 7
    // The Thursday of the Monday-to-Sunday week decides the ISO year. For Friday 1 Jan 2021
    // (encoding 5) that is 31 Dec 2020; 365 days after 1 Jan 2020, 365 / 7 + 1 gives week 53.
    const sys_days thursday = day + days{4 - isoWeekday};
    const year_month_day thursdayDate{thursday};
    const sys_days firstOfYear{thursdayDate.year() / January / 1};
    return static_cast<int>((thursday - firstOfYear).count() / 7 + 1);
}

} // namespace qv
