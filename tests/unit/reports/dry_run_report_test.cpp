// The test run's report: its JSON form read back, and the readable form with
// its summary.

#include "reports/DryRunReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

using testing::HasSubstr;

namespace qv {
namespace {

// SampleReport builds one profile with three elements, one for each outcome the tests check
// (Processed, Error, Taken), plus one profile-level problem line. The counts asserted in the
// summary test below follow from exactly these three.
DryRunReport SampleReport() {
    // The braces fill DryRunElement's members by position in declaration order, so reordering
    // those members would shift these values into other fields without a compile error. Only this
    // element has a file, and that file has one index line.
    DryRunElement invoice{"Rechnung März",
                          "Hans <hans@example.de>",
                          "11.03.2026 14:02:07",
                          {{"rechnung.pdf", 1234, "Rechnung März", {{3, "Betreff", "Rechnung"}}}},
                          "Bitte prüfen.",
                          "",
                          DryRunOutcome::Processed,
                          "Erledigt",
                          ""};
    // No files but a detail text: the readable form is expected to show this text in parentheses
    // after the target folder name.
    DryRunElement broken{"Kaputt",
                         "x@example.org",
                         "",
                         {},
                         "",
                         "",
                         DryRunOutcome::Error,
                         "Fehler",
                         "Fehler, keine Anhänge vorhanden."};
    // For a Taken element, the readable form names the folder-like field "PDF" as the earlier
    // profile that took it, not as a destination.
    DryRunElement taken{"Anfrage", "", "", {}, "", "", DryRunOutcome::Taken, "PDF", ""};
    DryRunProfile profile{"eMails",
                          true,
                          2,
                          "Eingang",
                          5,
                          "E-Mail",
                          100,
                          "Posteingang",
                          {invoice, broken, taken},
                          {"Die Maskenzeile 9 gibt es nicht."}};
    // The empty first braces leave the report's leading member at its default; only the profile
    // list is filled.
    return {{}, {profile}};
}

TEST(DryRunReport, ReadsBackWhatItWrote) {
    const DryRunReport report = SampleReport();
    // Writes to JSON and parses it back, so a key spelled differently on either side shows up as a
    // lost or defaulted field below.
    const DryRunReport read = DryRunReportFromJson(DryRunReportToJson(report));
    ASSERT_EQ(read.profiles.size(), 1u);
    const DryRunProfile& profile = read.profiles[0];
    EXPECT_EQ(profile.maskName, "E-Mail");
    ASSERT_EQ(profile.elements.size(), 3u);
    EXPECT_EQ(profile.elements[0].subject, "Rechnung März");
    EXPECT_EQ(profile.elements[0].files.at(0).size, 1234u);
    EXPECT_EQ(profile.elements[0].files.at(0).indexLines.at(0).lineName, "Betreff");
    EXPECT_EQ(profile.elements[1].outcome, DryRunOutcome::Error);
    EXPECT_EQ(profile.elements[2].outcome, DryRunOutcome::Taken);
    // The sample has both an Error element and a profile problem line, so this only shows that at
    // least one of them counts as a problem.
    EXPECT_TRUE(read.HasProblems());
}

TEST(DryRunReport, TextThatIsNoReportIsRefusedInGerman) {
    // 50,000 opening brackets inside "profiles" go far past the 32 levels the expected reason
    // names. The reader must refuse this rather than recurse that deep.
    const std::string deep =
        "{\"profiles\": " + std::string(50'000, '[') + std::string(50'000, ']') + "}";
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "der Text ist leer"},
        {"{", "der Text bricht nach Byte 1 mitten im JSON ab"},
        {"[1, 2]", "ein Wert hat nicht den erwarteten Typ"},
        {R"({"profiles": [{"elements": 3}]})", "ein Wert hat nicht den erwarteten Typ"},
        {R"({"profiles": [{"elements": [{"outcome": 7}]}]})",
         "ein Wert hat nicht den erwarteten Typ"},
        {R"({"profiles": [{"elements": [{"outcome": "verloren"}]}]})",
         "unbekannter Verbleib \"verloren\""},
        {deep, "es ist tiefer als 32 Ebenen verschachtelt"},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters are traced, so the 100,000-character nested case does not
        // flood the failure output.
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            DryRunReportFromJson(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const DryRunFormatError& e) {
            // Every refusal has the same frame: fixed prefix, the case's reason, then a period.
            // For "{" the reason cites byte 1, the length of the text, since the input ends there.
            EXPECT_EQ(e.what(), "Das Ergebnis des Profiltests ist nicht lesbar: " + c.reason + ".");
        }
    }
}

TEST(DryRunReport, TheReadableFormSumsUpEachProfile) {
    const std::string text = DryRunReportText(SampleReport());
    EXPECT_THAT(text, HasSubstr("Danach: nach Processed: Erledigt"));
    EXPECT_THAT(text, HasSubstr("Danach: nach Error: Fehler (Fehler, keine Anhänge vorhanden.)"));
    EXPECT_THAT(text, HasSubstr("Danach: schon vom Profil \"PDF\" übernommen"));
    // From the sample: 3 elements; 1 document, because only the invoice has a file; one element
    // each to Processed, to Error and taken by another profile; none deleted or left in the
    // folder.
    EXPECT_THAT(text, HasSubstr("3 Elemente, 1 Dokumente würden archiviert; danach 0 gelöscht, "
                                "1 nach Processed, 1 nach Error, 0 bleiben im Ordner, 1 "
                                "übernimmt ein früheres Profil."));
    EXPECT_THAT(text, HasSubstr("Problem: Die Maskenzeile 9 gibt es nicht."));
}

} // namespace
} // namespace qv
