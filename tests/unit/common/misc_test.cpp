/*
 * Tests small string and file helpers: zero-padded integers, string splitting, replacing
 * characters that file names reject, portable safe file names, file sizes, and number extraction.
 * Most tests run a table of input and expected output through one call each.
 */
#include "common/U_misc.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv;

// The width counts digits only, and the sign is added in front. A width smaller than the number
// never truncates it, as 123 with width 2 shows. The minimum is written as -2147483647 - 1 because
// 2147483648 does not fit in int32.
TEST(IntToStrZeroPad, PadsDigitsAndPutsTheSignInFront) {
    const struct {
        std::int32_t value;
        std::uint8_t width;
        const char* expected;
    } cases[] = {
        {7, 2, "07"},
        {-7, 3, "-007"},
        {123, 2, "123"},
        {0, 0, "0"},
        {5, 0, "5"},
        {0, 3, "000"},
        {-2147483647 - 1, 12, "-002147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStrZeroPad(c.value, c.width), c.expected)
            << c.value << " width " << +c.width;
}

// Empty input gives no pieces, while a lone delimiter gives one empty piece.
TEST(SplitString, KeepsInnerEmptyPiecesButNotAFinalOne) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitString("a;;b;", ";"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitString(";", ";"), (V{""}));
    EXPECT_EQ(SplitString("", ";"), V{});
    EXPECT_EQ(SplitString("abc", ";"), (V{"abc"}));
    // The pilcrow is two bytes in UTF-8 and splits as one character.
    EXPECT_EQ(SplitString("Müller¶Maier¶", "¶"), (V{"Müller", "Maier"}));
}

// With true, dots are kept; with false, they are replaced as well.
TEST(ReplaceInvalidFileChars, ReplacesReservedAndControlCharacters) {
    EXPECT_EQ(ReplaceInvalidFileChars("Re: a/b? v1.2", true), "Re_ a_b_ v1.2");
    EXPECT_EQ(ReplaceInvalidFileChars("Re: a/b? v1.2", false), "Re_ a_b_ v1_2");
    EXPECT_EQ(ReplaceInvalidFileChars("\"*<>\\|\t\x01", true), "________");
    EXPECT_EQ(ReplaceInvalidFileChars("Grüße", false), "Grüße");
}

// Reserved device names get a leading underscore in any letter case, also when followed by an
// extension or a space, and this includes COM with a superscript one. Trailing dots and spaces
// become underscores. Names that only resemble device names, such as COM10, CONTRACT, LPT and
// xCON, are kept.
TEST(SafeFileName, GivesNamesWindowsTakesTheSameOnEverySystem) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Rechnung März.pdf", "Rechnung März.pdf"},
        {"Re: a/b? <c>*|\"\\", "Re_ a_b_ _c_____"},
        {"Tab\there\x01", "Tab_here_"},
        {"Hallo...", "Hallo___"},
        {"Ende. . ", "Ende____"},
        {"...", "___"},
        {"v1.2 final.eml", "v1.2 final.eml"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"AUX .eml", "_AUX .eml"},
        {"com1.eml", "_com1.eml"},
        {"LPT9", "_LPT9"},
        {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
        {"COM10.eml", "COM10.eml"},
        {"CONTRACT.pdf", "CONTRACT.pdf"},
        {"LPT", "LPT"},
        {"xCON", "xCON"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

TEST(GetFileSizeByName, GivesTheSizeOrMinusOne) {
    const test::TempFolder dir;
    test::WriteFile(dir / "empty", "");
    test::WriteFile(dir / "three", "abc");
    EXPECT_EQ(GetFileSizeByName(dir.File("empty")), 0);
    EXPECT_EQ(GetFileSizeByName(dir.File("three")), 3);
    EXPECT_EQ(GetFileSizeByName(dir.File("missing")), -1);
}

// All digits in the text are joined in order, and leading zeros are allowed. A value above
// 2147483647 throws out_of_range instead of wrapping, and text with no digits gives -1.
TEST(ExtractNumber, JoinsAllDigitsAndRejectsMoreThan32Bits) {
    EXPECT_EQ(ExtractNumber("keine Ziffern"), -1);
    EXPECT_EQ(ExtractNumber("0"), 0);
    EXPECT_EQ(ExtractNumber("12 (Rechnung) 3"), 123);
    EXPECT_EQ(ExtractNumber("0002147483647"), 2147483647);
    EXPECT_THROW(ExtractNumber("2147483648"), std::out_of_range);
    EXPECT_THROW(ExtractNumber("99999999999999999999"), std::out_of_range);
}
