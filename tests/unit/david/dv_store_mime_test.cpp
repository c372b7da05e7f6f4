// Reading a stored e-mail: the Date header and the HTML body as text.

#include "david/store/DvStoreMime.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::dvstore;

namespace {

// Builds a minimal CRLF e-mail in which only the Date header varies. The tests check that
// ParsedMail reads a date only when the instant, after its offset is applied, fits the nanosecond
// clock. They also check how HtmlToText turns character references into valid UTF-8.
std::string MailWithDate(const std::string& date) {
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: s\r\nDate: " + date +
           "\r\n\r\nText\r\n";
}

} // namespace

TEST(DvStoreMime, DatesOutsideTheClocksRangeAreUnreadable) {
    // The 2262 cases bracket the clock's end: at +0000 the date still fits, while -2359 pushes the
    // UTC instant past it.
    const struct {
        const char* date;
        bool readable;
    } cases[] = {
        {"Mon, 02 Mar 2026 12:00:00 +0100", true},
        {"Sat, 01 Jan 2200 00:00:00 +0000", true},
        {"Fri, 01 Jan 2300 00:00:00 +0000", false}, // beyond the nanosecond clock
        {"Mon, 01 Jan 99999 00:00:00 +0000", false},
        {"Fri, 11 Apr 2262 12:00:00 -2359", false}, // the offset takes it past the end
        {"Fri, 11 Apr 2262 12:00:00 +0000", true},
        {"Fri, 31 Dec 9999 23:59:59 -2359", false},
        {"kein Datum", false},
    };
    for (const auto& c : cases) {
        const ParsedMail mail(MailWithDate(c.date), "mail.eml");
        EXPECT_EQ(mail.Date().has_value(), c.readable) << c.date;
    }
    const ParsedMail mail(MailWithDate("Sat, 01 Jan 2200 00:00:00 +0000"), "mail.eml");
    ASSERT_TRUE(mail.Date());
    EXPECT_EQ(mail.Date()->year, 2200);
}

TEST(DvStoreMime, HtmlToTextDecodesReferencesToValidUtf8) {
    // Surrogate code points, decimal or hex, become the same three-byte replacement sequence; zero
    // or a value above the Unicode range stays as written; <br> becomes CRLF.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"a&amp;b", "a&b"},
        {"&#228;&#xE4;", "\xC3\xA4\xC3\xA4"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xD800;", "\xEF\xBF\xBD"},
        {"&#55296;&#xDFFF;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#x110000;", "&#x110000;"},
        {"&#0;", "&#0;"},
        {"a<br>b", "a\r\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
}
