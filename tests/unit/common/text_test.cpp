/*
 * Tests the text helpers: strict decimal parsing, case folding under Unicode and ASCII rules, and
 * UTF-8 validation and cutting at character or byte limits. It also covers splitting paths into
 * name, stem and extension, adding a trailing delimiter, and carrying UTF-8 text through
 * std::filesystem::path unchanged.
 */
#include "common/ParseInteger.h"
#include "common/PathText.h"
#include "common/TextCase.h"
#include "common/Utf.h"
#include "tests/support/platform/System.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

using namespace qv;

// Only an optional minus and digits are accepted, and they must cover the whole text with a value
// that fits the type; leading zeros are allowed, while a plus sign and spaces are not.
TEST(ParseInteger, TakesTheWholeTextAsOneDecimalNumber) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, // does not fit
        {"", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12abc", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger<std::int32_t>(c.text), c.expected) << '"' << c.text << '"';
    // -1 is refused for an unsigned type, while a value beyond 32 bits parses for a 64-bit type.
    EXPECT_EQ(ParseInteger<std::uint32_t>("-1"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::int64_t>("9000000000"), 9000000000);
}

TEST(TextCase, UnicodeRulesFoldUmlautsAndKeepInvalidBytes) {
    EXPECT_TRUE(SameTextNoCase("MÜLLER", "müller"));
    EXPECT_TRUE(SameTextNoCase("ΣΟΦΙΑ", "σοφια"));
    // Folding keeps accents, so Ü and U stay different letters.
    EXPECT_FALSE(SameTextNoCase("Müller", "Muller"));
    EXPECT_FALSE(SameTextNoCase("abc", "ab"));
    EXPECT_EQ(FoldCase("Posteingang ÄÖÜ"), "posteingang äöü");
    // Windows-1252 "Ä" is no UTF-8: it stays and matches only itself.
    EXPECT_EQ(FoldCase("A\xC4"
                       "b"),
              "a\xC4"
              "b");
    EXPECT_TRUE(SameTextNoCase("X\xC4", "x\xC4"));
    EXPECT_FALSE(SameTextNoCase("\xC4", "\xE4"));
    // ß stays as it is in upper case rather than becoming two letters.
    EXPECT_EQ(UpperCase("rechnung für straße"), "RECHNUNG FÜR STRAßE");
    // The matched length counts bytes of the text, not of the prefix.
    EXPECT_EQ(StartsWithNoCase("%userdir%/Post", "%USERDIR%"), 9u);
    // Ä takes two bytes in UTF-8, so matching the one-letter prefix ä gives 2.
    EXPECT_EQ(StartsWithNoCase("ÄRGER", "ä"), 2u);
    EXPECT_EQ(StartsWithNoCase("Post", "Posteingang"), std::nullopt);
}

TEST(TextCase, AsciiRulesFoldOnlyTheLettersAToZ) {
    EXPECT_TRUE(SameTextAscii("CONFIG.xml", "Config.XML"));
    EXPECT_FALSE(SameTextAscii("Ä", "ä"));
    EXPECT_FALSE(SameTextAscii("plain", "plai"));
    EXPECT_TRUE(StartsWithAscii("YYYY-mm", "yyyy"));
    // Only A to Z change; the UTF-8 umlauts pass through as they are.
    EXPECT_EQ(AsciiLowerCase("<BR>ÄÖ"), "<br>ÄÖ");
}

TEST(Utf8, ValidityAndCutsAtCharacterBoundaries) {
    EXPECT_TRUE(IsValidUtf8("Grüße"));
    EXPECT_FALSE(IsValidUtf8("Gr\xFC\xDF"
                             "e"));
    EXPECT_FALSE(IsValidUtf8(std::string("a\0b", 3))) << "text for C strings has no NUL";
    // Long runs of ASCII are checked in words: every byte still counts.
    const std::string ascii(21, 'a');
    // Each position of a 21-byte ASCII run takes a NUL, a lone 0xFC byte and a two-byte ü in turn,
    // so each bad byte is caught wherever it falls within a word-sized chunk.
    for (std::size_t at = 0; at < ascii.size(); ++at) {
        for (const std::string_view bad : {std::string_view("\0", 1), std::string_view("\xFC")}) {
            std::string text = ascii;
            text.replace(at, 1, bad);
            EXPECT_FALSE(IsValidUtf8(text)) << "at " << at;
        }
        std::string umlaut = ascii;
        umlaut.replace(at, 1, "ü");
        // The ü case is followed by 21 more ASCII bytes, so a valid multibyte character is also
        // tested before a long ASCII run.
        EXPECT_TRUE(IsValidUtf8(umlaut + ascii)) << "at " << at;
    }
    // Utf8Prefix counts characters and gives the whole text when it is shorter, while
    // Utf8PrefixBytes counts bytes and drops a character that would be cut.
    EXPECT_EQ(Utf8Prefix("Grüße", 3), "Grü");
    EXPECT_EQ(Utf8Prefix("ab", 5), "ab");
    EXPECT_EQ(Utf8PrefixBytes("Grüße", 3), "Gr") << "the ü would need a fourth byte";
    EXPECT_EQ(Utf8PrefixBytes("Grüße", 4), "Grü");
}

TEST(PathText, FileNameStemAndExtension) {
    const struct {
        const char* path;
        const char* name;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"/tmp/a/01_Rechnung.eml", "01_Rechnung.eml", "01_Rechnung", ".eml"},
        {"C:\\temp\\a.b.eml", "a.b.eml", "a.b", ".eml"},
        {"C:datei.pdf", "datei.pdf", "datei", ".pdf"},
        {"/tmp/a/archiv.tar.gz", "archiv.tar.gz", "archiv.tar", ".gz"},
        {"/tmp/a.b/README", "README", "README", ""},
        {"ohne", "ohne", "ohne", ""},
        {"/tmp/.profile", ".profile", ".profile", ""},
        {"/tmp/a/", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
        EXPECT_EQ(FileStemOfPath(c.path), c.stem) << c.path;
        EXPECT_EQ(FileExtensionOfPath(c.path), c.extension) << c.path;
    }
}

// The delimiter the platform under test uses, so the expectations hold on each system.
constexpr const char* kDelimiter = test::kPathDelimiter;

TEST(PathText, TrailingDelimiterIsAddedOnce) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/qv"), std::string("/opt/qv") + kDelimiter);
    EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/qv/"), "/opt/qv/");
    // A path that already ends in the delimiter is returned unchanged.
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string("C:") + kDelimiter + "qv" + kDelimiter),
              std::string("C:") + kDelimiter + "qv" + kDelimiter);
    // An empty path becomes the delimiter alone.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), kDelimiter);
}

TEST(PathText, Utf8TextRoundTripsThroughAPath) {
    // The name is given as UTF-8 byte escapes, so the test does not depend on the source file's
    // encoding; the u8 literal below must give the same name.
    const std::string name = "Rechnung f\xC3\xBCr M\xC3\xBCller \xE2\x82\xAC.pdf";
    const std::filesystem::path path = PathFromText("ordner/" + name);
    EXPECT_EQ(TextOfPath(path.filename()), name);
    EXPECT_TRUE(path.filename().u8string() == u8"Rechnung für Müller €.pdf");
    // Empty text makes an empty path and comes back as empty text.
    EXPECT_EQ(TextOfPath(PathFromText("")), "");
}
