/*
 * Tests formatting by pattern, parsing of a short date at the start of a text, ISO week numbers
 * and the round trip through the system clock.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

using namespace qv;

// The cases show that d and m stay unpadded while dd, mm, hh, nn and ss pad to two digits, and
// that zzz gives three-digit milliseconds. Quoted text is copied as it stands.
TEST(FormatDateTime, FormatsTheLocalePatterns) {
    const LocalDateTime t{2026, 12, 11, 20, 32, 10, 7};
    EXPECT_EQ(FormatDateTime(ShortDateFormat(), t), "11.12.2026");
    EXPECT_EQ(FormatDateTime(LongTimeFormat(), t), "20:32:10");
    EXPECT_EQ(FormatDateTime("yyyymmdd", t), "20261211");
    EXPECT_EQ(FormatDateTime("d.m.yy hh:nn:ss.zzz", {2026, 1, 2, 3, 4, 5, 6}),
              "2.1.26 03:04:05.006");
    EXPECT_EQ(FormatDateTime("'am' dd", t), "am 11");
}

// A valid prefix needs day.month.year with a four-digit year and a day that exists in that month.
// Text after a space may follow, but an extra digit may not. A leading space is rejected.
TEST(ParseShortDatePrefix, AcceptsOnlyValidDatesAtTheStart) {
    const struct {
        const char* text;
        bool valid;
        int year, month, day;
    } cases[] = {
        {"11.12.2026", true, 2026, 12, 11}, {"1.2.2026 10:00:00", true, 2026, 2, 1},
        {"29.02.2024", true, 2024, 2, 29},  {"29.02.2026", false, 0, 0, 0},
        {"31.04.2026", false, 0, 0, 0},     {"2026-12-11", false, 0, 0, 0},
        {"11.12.26", false, 0, 0, 0},       {"", false, 0, 0, 0},
        {" 11.12.2026", false, 0, 0, 0},    {"11.12.20261", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseShortDatePrefix(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->year, c.year) << c.text;
            EXPECT_EQ(parsed->month, c.month) << c.text;
            EXPECT_EQ(parsed->day, c.day) << c.text;
        }
    }
}

// Week 1 is the week holding the year's first Thursday. A year that starts on a Friday begins in
// the last week of the year before, and late-December Mondays can already belong to week 1.
TEST(IsoWeekNumber, FollowsTheThursdayRule) {
    EXPECT_EQ(IsoWeekNumber({2026, 1, 1}), 1);   // Thursday
    EXPECT_EQ(IsoWeekNumber({2027, 1, 1}), 53);  // Friday, still week 53 of 2026
    EXPECT_EQ(IsoWeekNumber({2024, 12, 30}), 1); // Monday of week 1 of 2025
    EXPECT_EQ(IsoWeekNumber({2026, 12, 11}), 50);
}

// FromLocal followed by ToLocal must give back every field, milliseconds included.
TEST(LocalDateTime, RoundTripsThroughTheClock) {
    const LocalDateTime t{2026, 7, 1, 12, 30, 45, 250};
    EXPECT_EQ(ToLocal(FromLocal(t)), t);
}
