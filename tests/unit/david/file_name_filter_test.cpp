// The attachment filter's rule, which the import and the configuration
// program share: what compiles, and why the rest does not, in German.

#include "david/DvError.h"
#include "david/FileNameFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Checks the attachment-name pattern rule from two sides. FileNameFilterError gives std::nullopt
// for a pattern that compiles. For any other pattern it gives "Der reguläre Ausdruck ist ungültig:
// " followed by the German reason and a position, and constructing FileNameFilter with that
// pattern throws a DvError carrying the same text. For "(offen" and "Übersichtä(" the position is
// the pattern's length, 6 and 11, where the missing ")" would go, while "zu)" reports 2, the index
// of the stray ")". Matches then looks for the pattern anywhere in a name.
TEST(FileNameFilterError, NamesTheReasonAndTheCharacterWhereItWasFound) {
    const struct {
        const char* pattern;
        const char* error;
    } cases[] = {
        {"(offen", "die schließende Klammer fehlt (Position 6)"},
        {"zu)", "schließende Klammer ohne öffnende (Position 2)"},
        {"[a-", "die schließende ] der Zeichenklasse fehlt (Position 3)"},
        {"*.pdf", "der Quantor folgt auf nichts, was sich wiederholen lässt (Position 0)"},
        // Characters, not bytes: "Ü" and "ä" are one each.
        {"Übersichtä(", "die schließende Klammer fehlt (Position 11)"},
        {"[z-a]", "Bereich in falscher Reihenfolge in einer Zeichenklasse (Position 3)"},
        {"a{3,2}", "Zahlen in falscher Reihenfolge im Quantor {} (Position 5)"},
        {"\\", "\\ am Ende des Ausdrucks (Position 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameFilterError(c.pattern),
                  std::string("Der reguläre Ausdruck ist ungültig: ") + c.error)
            << c.pattern;
}

TEST(FileNameFilterError, TakesWhatTheImportTakes) {
    for (const char* pattern : {"", "\\.pdf$", "(?i)^übersicht", "(RE)[0-9]*\\.((PDF)|(pdf))",
                                "^[0-9][0-9]{4}\\.((pdf)|(PDF))", ".*\\.((PDF)|(pdf))"}) {
        EXPECT_EQ(FileNameFilterError(pattern), std::nullopt) << pattern;
        EXPECT_NO_THROW(FileNameFilter{pattern}) << pattern;
    }
}

TEST(FileNameFilter, RefusesWithTheSameText) {
    try {
        FileNameFilter filter("(offen");
        FAIL() << "compiled";
    } catch (const DvError& e) {
        EXPECT_EQ(std::string(e.what()), FileNameFilterError("(offen"));
    }
}

TEST(FileNameFilter, MatchesAnywhereInTheNameByCharacters) {
    // The "." has to take "Ü" as one character for the first name to match, while "^" still
    // anchors at the name's start, so "Die Übersicht.xlsx" fails.
    const FileNameFilter filter("^.bersicht");
    EXPECT_TRUE(filter.Matches("Übersicht Q1.xlsx"));
    EXPECT_FALSE(filter.Matches("Die Übersicht.xlsx"));
    // Without anchors the pattern may sit in the middle of the name, here before ".zip".
    EXPECT_TRUE(FileNameFilter("pdf").Matches("Rechnung.pdf.zip"));
}

} // namespace
} // namespace qv
