// The pure rules of the ELO session: WSDL location, document date, index
// pieces, mask order and lookup, file-name parts.

#include "elo/EloRules.h"

#include <gtest/gtest.h>
#include <string_view>

namespace qv::elo {
namespace {

// The separator is two bytes long, so IndexPieces has to split on a byte sequence rather than on a
// single char.
constexpr std::string_view kSep = "\xC2\xB6"; // U+00B6

// Joins count copies of piece, which builds multibyte texts longer than the 255-character cut.
std::string Repeat(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Exactly one slash separates the base from ix?WSDL, whether or not the base ends in one. An empty
// base gives the bare "ix?WSDL" with no slash in front.
TEST(EloRules, WsdlLocationHasExactlyOneSlashBeforeIx) {
    EXPECT_EQ(WsdlLocation("http://h:8080/ix-Archiv/"), "http://h:8080/ix-Archiv/ix?WSDL");
    EXPECT_EQ(WsdlLocation("http://h:8080/ix-Archiv"), "http://h:8080/ix-Archiv/ix?WSDL");
    EXPECT_EQ(WsdlLocation(""), "ix?WSDL");
}

// today is fixed, so the fallback value is predictable. A day.month.year date, optionally followed
// by a time, gives yyyymmdd000000 with the time always zeroed. One-digit day and month are
// accepted. The year is not padded, so 0999 gives the 13-digit 9990605000000. An impossible date
// such as 31.02, free text, an empty string and ISO form all fall back to today's date,
// 20240307000000, and today's clock time 15:04:05 is dropped as well.
TEST(EloRules, XDateIsoFromShortDateOrToday) {
    const LocalDateTime today{2024, 3, 7, 15, 4, 5, 0};
    const struct {
        const char* docDate;
        const char* expected;
    } cases[] = {
        {"31.12.2013", "20131231000000"}, {"31.12.2013 14:35:10", "20131231000000"},
        {"1.2.2013", "20130201000000"},   {"05.06.0999", "9990605000000"},
        {"31.02.2013", "20240307000000"}, {"kein Datum", "20240307000000"},
        {"", "20240307000000"},           {"2013-12-31", "20240307000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XDateIsoFor(c.docDate, today), c.expected) << c.docDate;
}

// A trailing separator adds no empty piece, yet a lone separator gives one empty piece, and a
// doubled separator keeps an empty middle piece. Empty text gives none. Each piece is cut to 255
// characters, not bytes. 300 two-byte umlauts become 255 of them, which is 510 bytes. In the last
// row, 254 three-byte characters plus one four-byte character already make 255 characters, so
// "xyz" goes and the four-byte character stays whole.
TEST(EloRules, IndexPiecesSplitAtTheSeparatorAndCutTo255Characters) {
    const std::string umlauts300 = Repeat("\xC3\xA4", 300); // "ä", two bytes each
    const std::string euros = Repeat("\xE2\x82\xAC", 254) + "\xF0\x9F\x98\x80" + "xyz";
    const struct {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"a" + std::string(kSep) + "b" + std::string(kSep) + "c", {"a", "b", "c"}},
        {"a" + std::string(kSep), {"a"}},
        {"a" + std::string(kSep) + std::string(kSep) + "b", {"a", "", "b"}},
        {"", {}},
        {std::string(kSep), {""}},
        {"ohne", {"ohne"}},
        {std::string(300, 'x'), {std::string(255, 'x')}},
        {umlauts300 + std::string(kSep) + "k", {Repeat("\xC3\xA4", 255), "k"}},
        {euros, {Repeat("\xE2\x82\xAC", 254) + "\xF0\x9F\x98\x80"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexPieces(c.text, kSep), c.expected) << c.text.substr(0, 20);
}

// Sorting ignores case and is stable. The three spellings of akte keep their server order 10, 9,
// 11. "A" comes before them, "b-Post" and "Z" come after, and the name starting with a two-byte
// letter comes last. FindMaskId also ignores case, including that two-byte letter, since the
// upper-case spelling finds id 3. Among equal names the last one in the list wins, which is 11.
// Unknown and empty names give -1.
TEST(EloRules, MaskSortIgnoresCaseAndKeepsServerOrderOfEqualNames) {
    TarrMaskEntry masks{{"b-Post", 1}, {"AKTE", 10}, {"Z", 4}, {"\xC3\xA4rger", 3},
                        {"akte", 9},   {"Akte", 11}, {"A", 2}};
    SortMaskList(masks);
    std::vector<std::int32_t> ids;
    for (const TMaskEntry& m : masks)
        ids.push_back(m.MaskID);
    // "Ä" (U+00C4) sorts after "Z" by code unit.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 10, 9, 11, 1, 4, 3}));

    EXPECT_EQ(FindMaskId(masks, "aKtE"), 11) << "the last of equal names wins";
    EXPECT_EQ(FindMaskId(masks, "B-POST"), 1);
    EXPECT_EQ(FindMaskId(masks, "\xC3\x84RGER"), 3);
    EXPECT_EQ(FindMaskId(masks, "unbekannt"), -1);
    EXPECT_EQ(FindMaskId(masks, ""), -1);

    // A one-element list goes through the sort unchanged.
    TarrMaskEntry single{{"x", 5}};
    SortMaskList(single);
    EXPECT_EQ(single.front().MaskID, 5);
}

} // namespace
} // namespace qv::elo
