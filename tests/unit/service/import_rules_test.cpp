// The rules of an import pass that need no server: field names of index
// values and short names, the short-name builder, the profile's temporary
// folder name and the Automation Services URLs.

#include "common/Sha256.h"
#include "service/AutomationServices.h"
#include "service/ElementFields.h"
#include "service/ObjShort.h"
#include "service/U_RunImport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

TDvObjInfos SampleInfos() {
    TDvObjInfos infos;
    infos.Typ = "eMail";
    infos.Von = "Müller, Hans <hans@example.de>";
    infos.An = "erika@example.com";
    infos.CC = "cc@example.com";
    infos.BCC = "bcc@example.com";
    infos.Zeit = "09:15:30";
    infos.Datum = "10.03.2026";
    infos.Port = "SMTP";
    infos.Betreff = "Rechnung März";
    infos.Comment = "Bitte weiterleiten";
    return infos;
}

// The name has two dots, so "Dateiname ohne Endung" shows that only the last extension is cut:
// "Rechnung.2026.pdf" becomes "Rechnung.2026".
constexpr char kFile[] = "/tmp/qv/Profil/Rechnung.2026.pdf";

// Each case pairs a template item with what it yields in both field sets. Field names match only
// as a whole word and in any case ("VON", "an", "BETREFF"). A leading blank (" Betreff") or an
// unknown word stays as literal text. "Kommentar" is a field only among index values and stays the
// literal word in a short name. The empty item resolves to empty.
TEST(ElementFields, NamesResolveWholeAndWithoutCaseLiteralsStay) {
    struct Case {
        std::string item;
        std::string indexValue;
        std::string shortNameValue;
    };
    const std::vector<Case> cases = {
        {"Typ", "eMail", "eMail"},
        {"VON", "Müller, Hans <hans@example.de>", "Müller, Hans <hans@example.de>"},
        {"an", "erika@example.com", "erika@example.com"},
        {"CC", "cc@example.com", "cc@example.com"},
        {"Bcc", "bcc@example.com", "bcc@example.com"},
        {"Zeit", "09:15:30", "09:15:30"},
        {"datum", "10.03.2026", "10.03.2026"},
        {"Port", "SMTP", "SMTP"},
        {"betreff", "Rechnung März", "Rechnung März"},
        {"BETREFF", "Rechnung März", "Rechnung März"},
        {" Betreff", " Betreff", " Betreff"},
        {"Kommentar", "Bitte weiterleiten", "Kommentar"},
        {"dateiname", "Rechnung.2026.pdf", "Rechnung.2026.pdf"},
        {"Dateiname ohne Endung", "Rechnung.2026", "Rechnung.2026"},
        {"Eingangsrechnung", "Eingangsrechnung", "Eingangsrechnung"},
        {"", "", ""},
        {" - ", " - ", " - "},
    };
    // The resolution, identity and short-name tests all start from this sample, which puts a
    // distinct value in each field so a case shows which field a name reached.
    const TDvObjInfos infos = SampleInfos();
    for (const Case& c : cases) {
        // The item is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(ResolveItem(c.item, infos, kFile, FieldSet::IndexValues), c.indexValue) << c.item;
        EXPECT_EQ(ResolveItem(c.item, infos, kFile, FieldSet::ShortName), c.shortNameValue)
            << c.item;
    }
}

// Without a content key the identity is derived from the fields, including file date and time, and
// there is no earlier identity. With a key set, the key takes the place of the time. The
// time-based value then comes back as the earlier identity.
TEST(ElementFields, IdentityTakesTheContentKeyInPlaceOfAFileTime) {
    TDvObjInfos infos = SampleInfos();
    // Journals in the field know their elements by this value.
    const std::string timed = "6c7d2e66521348c51badaccd6e58b3f1268d46b60aa7dfa54576a2cf72ade195";
    EXPECT_EQ(ElementIdentity(infos), timed);
    EXPECT_EQ(EarlierElementIdentity(infos), std::nullopt);

    infos.contentKey = Sha256Hex("Inhalt der Datei");
    const std::string keyed = ElementIdentity(infos);
    EXPECT_NE(keyed, timed);
    EXPECT_EQ(EarlierElementIdentity(infos), timed);
    // A copy: the file time is another, the content the same.
    infos.Datum = "12.03.2026";
    infos.Zeit = "17:40:02";
    EXPECT_EQ(ElementIdentity(infos), keyed);
    // The other fields still count.
    infos.Betreff = "Mahnung";
    EXPECT_NE(ElementIdentity(infos), keyed);
    infos.Betreff = SampleInfos().Betreff;
    // The same fields with a different content give another identity, so the key itself enters the
    // result.
    infos.contentKey = Sha256Hex("Anderer Inhalt");
    EXPECT_NE(ElementIdentity(infos), keyed);
}

// Wraps an ObjShort fragment in the smallest configuration with one active profile and runs
// BuildObjShort on the sample infos and kFile.
class ObjShortTest : public testing::Test {
protected:
    std::string Build(const std::string& objShortXml) {
        const auto doc = TQvInbridgeDocument::LoadFromText(
            "<qvInbridge><Global/><profiles><profile name=\"p\" process=\"0\" "
            "active=\"yes\"><ELO>" +
                objShortXml + "</ELO></profile></profiles></qvInbridge>",
            "Config.xml");
        ElementLog log;
        // The result starts as "alt", so the empty-template cases prove that BuildObjShort
        // overwrites it rather than keeping the old value.
        std::string result = "alt";
        BuildObjShort(*doc.Root()->profiles()->profile(0), SampleInfos(), log, kFile, result);
        return result;
    }
};

// Items are resolved one by one and concatenated in the given order with no separator added.
// Blanks and " - " come only from literal items.
TEST_F(ObjShortTest, ItemsAreJoinedAsTheyStand) {
    EXPECT_EQ(Build("<ObjShort><index name=\"0\">Datum</index><index name=\"1\"> </index>"
                    "<index name=\"2\">Von</index><index name=\"3\"> - </index>"
                    "<index name=\"4\">betreff</index></ObjShort>"),
              "10.03.2026 Müller, Hans <hans@example.de> - Rechnung März");
    EXPECT_EQ(Build("<ObjShort><index name=\"0\">Kommentar</index>"
                    "<index name=\"1\">_</index><index name=\"2\">Dateiname ohne Endung</index>"
                    "</ObjShort>"),
              "Kommentar_Rechnung.2026");
}

// A missing ObjShort element and an empty one both give "", replacing the preset "alt".
TEST_F(ObjShortTest, NoTemplateGivesAnEmptyName) {
    EXPECT_EQ(Build(""), "");
    EXPECT_EQ(Build("<ObjShort/>"), "");
}

// ProfileFolderName maps a profile name to a single path component. Each slash, backslash, quote,
// angle bracket, pipe and tab becomes "_". A name that is empty or only dots is replaced, so it
// cannot mean the current or parent folder. An inner ".." stays, because with its separators
// replaced it is no longer a component. "v1.2" keeps its dot.
TEST(ProfileFolderName, StaysOneComponentBelowTheTemporaryRoot) {
    struct Case {
        std::string profile;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"eMails", "eMails"},
        {"Rechnungen PDF", "Rechnungen PDF"},
        {"A|B", "A_B"},
        {"\"x\" <y>", "_x_ _y_"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"a/../b", "a_.._b"},
        {"/etc", "_etc"},
        {"..\\..\\win", ".._.._win"},
        {"Tab\there", "Tab_here"},
        {"v1.2", "v1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileFolderName(c.profile), c.folder) << c.profile;
}

TEST(AutomationServices, LoggedUrlHasBlanksAsPercent20) {
    EXPECT_EQ(AutomationServicesLogUrl("http://elo:9090/as-Archiv", "Neuer Beleg", 12),
              "http://elo:9090/as-Archiv/as?cmd=run&name=Neuer%20Beleg&param1=12");
}

// The script name is percent-encoded as one query value. Letters, digits and "_.-~" stay. "&" and
// "=" are encoded, so a name cannot add parameters. "%" and "+" are encoded too. Non-ASCII text is
// encoded byte by byte from UTF-8, so "ö" becomes %C3%B6.
TEST(AutomationServices, RequestEncodesTheScriptNameAsOneValue) {
    struct Case {
        std::string script;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"Skript_1.v2-x~", "Skript_1.v2-x~"},
        {"Neuer Beleg", "Neuer%20Beleg"},
        {"a&param1=9", "a%26param1%3D9"},
        {"100%", "100%25"},
        {"a+b", "a%2Bb"},
        {"Größe", "Gr%C3%B6%C3%9Fe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutomationServicesRequestUrl("http://h/as-A", c.script, 7),
                  "http://h/as-A/as?cmd=run&name=" + c.encoded + "&param1=7")
            << c.script;
}

} // namespace
} // namespace qv
