// The single-byte character sets of older installations, the same on every
// system.

#include "common/platform/Charset.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace qv;

// Each toUtf8 row is checked in both directions: the bytes become the expected UTF-8, and that
// UTF-8 becomes the same bytes again. Rows with nullopt, whether from an undefined byte or an
// unknown charset name, are checked only towards UTF-8.
TEST(Charset, ConvertsBothWaysAndRefusesWhatHasNoPlace) {
    const struct {
        const char* charset;
        std::string bytes;
        std::optional<std::string> utf8; // nothing: the bytes are not valid in the set
    } toUtf8[] = {
        {"WINDOWS-1252", "Gr\xFC\xDF \x80 \x84x\x93", "Grüß € „x“"},
        {"cp1252", "\x80", "€"},
        {"ISO-8859-15", "Gr\xFC\xDF \xA4", "Grüß €"},
        {"WINDOWS-1252", "", ""},
        {"WINDOWS-1252", "a\x81", std::nullopt},
        {"KOI8-Z", "a", std::nullopt},
    };
    for (const auto& c : toUtf8) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.bytes);
        EXPECT_EQ(platform::ToUtf8(c.bytes, c.charset), c.utf8);
        if (c.utf8) {
            EXPECT_EQ(platform::FromUtf8(*c.utf8, c.charset), c.bytes);
        }
    }

    const struct {
        const char* charset;
        std::string utf8;
        std::string bad;
    } noPlace[] = {
        {"WINDOWS-1252", "aΩb", "Ω"},
        {"ISO-8859-15", "Preis: 5 ¤", "¤"},
        {"WINDOWS-1252", "kaputt \xFF", "\xFF"},
        {"WINDOWS-1252", "🙂", "🙂"},
    };
    // FromUtf8 must fail for each row. bad receives the offending piece: either a character that
    // has no place in the set, or a byte that is not valid UTF-8.
    for (const auto& c : noPlace) {
        SCOPED_TRACE(c.utf8);
        std::string bad;
        EXPECT_EQ(platform::FromUtf8(c.utf8, c.charset, &bad), std::nullopt);
        EXPECT_EQ(bad, c.bad);
    }
}
