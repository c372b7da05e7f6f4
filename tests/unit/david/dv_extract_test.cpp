// Message extraction: info fields, element files, attachments, address texts.

#include "DavidTestStore.h"
#include "common/platform/FileCopy.h"
#include "tests/support/ImmutableFile.h"
#include "tests/support/TmpfsMount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>

using namespace qv;
using namespace qv::test;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Filter passed to FillItemList and GetArchiveEntries. The positions in Pos hold only for the
// fixture folder listed with this value.
constexpr std::int32_t kAll = -1;

// A session on a private copy of the fixture store, listing one folder.
struct Listed {
    // Members are built in declaration order, so store exists before david is created from
    // store.Factory(). Every Listed is a fresh copy of the fixture store, which lets a test write
    // into the archive without affecting other tests. The body then lists `folder` right away.
    explicit Listed(const std::string& folder = "Posteingang", std::int32_t filter = kAll,
                    const std::string& marker = "")
        : david(store.Factory()) {
        david.FillItemList(folder, filter, marker);
    }
    // Lists `folder` again, e.g. after files were added.
    void Relist(const std::string& folder, std::int32_t filter = kAll) {
        // The marker is always empty here. Indices passed afterwards to GetInfos, ExtractElement
        // or ExtractAttachments refer to this new listing, not to the one made in the constructor.
        david.FillItemList(folder, filter, "");
    }
    // Target folder for extractions. Each Listed has its own, so FileNamesIn(T()) sees only what
    // the test under way has written.
    std::string T() const { return store.Temp(); }
    // Builds the exact string the wrapper is expected to put into FileNames. It joins with "/", so
    // comparisons are plain string equality and not path equivalence.
    std::string InTemp(const std::string& name) const { return store.Temp() + "/" + name; }

    // Private copy of the fixture archive plus a temp folder. Its Archive() paths are where tests
    // drop extra elements before Relist.
    TempStore store;
    // The wrapper under test. It is built from the store's backend factory.
    TDvApiWrapper david;
};

// Positions of the fixture folder Posteingang listed with every kind.
enum Pos { Rechnung, Anfrage, OhneBetreff, Zustellung75, Fehlgeschlagen80, Fax, Sprachnachricht };

// Every simulated disk-full error ends with this text. Tests check the end with EndsWith because
// the text before it names paths and byte counts that change per case.
constexpr std::string_view kDiskFull = ": Kein Speicherplatz mehr auf dem Datenträger";

} // namespace

// err starts as "alt" to prove that a successful call clears it. Addresses, date and body come
// from the .eml. Fields such as Comment and Port come from its sidecar. SaveFileName equals the
// subject here because the subject has no characters that file names replace.
TEST(DvGetInfos, EMailFieldsFromMessageAndSidecar) {
    Listed l;
    TDvObjInfos infos;
    std::string err = "alt";
    ASSERT_TRUE(l.david.GetInfos(Rechnung, infos, err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(infos.Typ, "eMail");
    EXPECT_EQ(infos.Von, "\"Müller, Hans\" <hans.mueller@example.de>");
    // Several recipients are joined with "¶" and no blanks, the same separator AddressListToText
    // uses below.
    EXPECT_EQ(infos.An, "erika@example.com¶buchhaltung@example.com");
    EXPECT_EQ(infos.CC, "einkauf@example.com");
    EXPECT_EQ(infos.BCC, "archiv@example.com");
    EXPECT_EQ(infos.Datum, "10.03.2026");
    EXPECT_EQ(infos.Zeit, "09:15:30");
    EXPECT_EQ(infos.Port, "SMTP");
    // The comment keeps its CR LF line break unchanged.
    EXPECT_EQ(infos.Comment, "Bitte an die Buchhaltung weiterleiten.\r\nZweite Zeile.");
    EXPECT_EQ(infos.Betreff, "Rechnung März 2026 für Größe XL");
    EXPECT_EQ(infos.SaveFileName, "Rechnung März 2026 für Größe XL");
    EXPECT_THAT(infos.BodyText, StartsWith("Sehr geehrte Damen und Herren,"));
    EXPECT_THAT(infos.BodyText, HasSubstr("Grüßen"));
    EXPECT_TRUE(infos.FileNames.empty());
}

// The Anfrage mail has no port, so Port is empty rather than carried over from an earlier call.
// The mail without a subject gets "NoSubject", and its HTML body is turned into text.
TEST(DvGetInfos, CharsetsHtmlBodyAndEmptySubject) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.GetInfos(Anfrage, infos, err)) << err;
    EXPECT_EQ(infos.Betreff, "Anfrage über Lieferzeiten");
    EXPECT_EQ(infos.An, "info@example.com");
    EXPECT_THAT(infos.BodyText, HasSubstr("nach Köln?"));
    EXPECT_EQ(infos.Port, "");
    ASSERT_TRUE(l.david.GetInfos(OhneBetreff, infos, err)) << err;
    EXPECT_EQ(infos.Betreff, "NoSubject");
    EXPECT_THAT(infos.BodyText, HasSubstr("Neuigkeiten & Angebote"));
    EXPECT_THAT(infos.BodyText, HasSubstr("Grüße"));
    // The entity in the HTML is decoded to "&" while the styling is dropped, so "color" from the
    // markup must not reach BodyText.
    EXPECT_THAT(infos.BodyText, ::testing::Not(HasSubstr("color")));
}

// A fax takes its Betreff from "Fax von " plus the sender number, and its Port from the sidecar.
TEST(DvGetInfos, FaxAndOtherKinds) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.GetInfos(Fax, infos, err)) << err;
    EXPECT_EQ(infos.Typ, "Fax");
    EXPECT_EQ(infos.An, "Zentrale Fax");
    EXPECT_EQ(infos.Von, "+49 761 123456");
    EXPECT_EQ(infos.Datum, "12.03.2026");
    EXPECT_EQ(infos.Zeit, "16:45:10");
    EXPECT_EQ(infos.Port, "Fax 1");
    EXPECT_EQ(infos.Betreff, "Fax von +49 761 123456");

    // Typ, An and CC are preset so the test can show that GetInfos leaves them untouched for an
    // element that is neither e-mail nor fax. Von, Datum and Betreff are still filled, with
    // Betreff built as "Sprachnachricht von " plus Von.
    TDvObjInfos other;
    other.Typ = other.An = other.CC = other.BCC = "vorher";
    ASSERT_TRUE(l.david.GetInfos(Sprachnachricht, other, err)) << err;
    EXPECT_EQ(other.Typ, "vorher");
    EXPECT_EQ(other.An, "vorher");
    EXPECT_EQ(other.CC, "vorher");
    EXPECT_EQ(other.Von, "0761 654321");
    EXPECT_EQ(other.Datum, "13.03.2026");
    EXPECT_EQ(other.Betreff, "Sprachnachricht von 0761 654321");
}

// Three extra elements test the fallbacks. For a: an empty To in the sidecar falls back to SRTo,
// SRFrom is trimmed, and the subject loses leading and trailing blanks and the tab. For b: a
// subject of only blanks becomes "NoSubject", and the recipient falls back to RoutingID. Indices 0
// to 2 rely on a, b and c being listed in this order.
TEST(DvGetInfos, RecipientFallbacksAndTrimming) {
    Listed l("Erledigt");
    WriteFile(l.store.Archive("Erledigt/a.eml"), MakeMail("  Betreff mit Rand \t", "x"));
    WriteFile(l.store.Archive("Erledigt/a.eml.dvinfo"),
              "To=\nSRTo=Zentrale\nSRFrom=  Absender  \n");
    WriteFile(l.store.Archive("Erledigt/b.eml"), MakeMail("   ", "x"));
    WriteFile(l.store.Archive("Erledigt/b.eml.dvinfo"), "To=\nRoutingID=77\n");
    WriteFile(l.store.Archive("Erledigt/c.001"), "II*");
    WriteFile(l.store.Archive("Erledigt/c.001.dvinfo"), "RoutingID=12\n");
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    // The same infos object is reused. An and Betreff are overwritten on each call, so each
    // expectation checks only the element just read.
    ASSERT_TRUE(l.david.GetInfos(0, infos, err)) << err;
    EXPECT_EQ(infos.An, "Zentrale");
    EXPECT_EQ(infos.Von, "Absender");
    EXPECT_EQ(infos.Betreff, "Betreff mit Rand");
    ASSERT_TRUE(l.david.GetInfos(1, infos, err)) << err;
    EXPECT_EQ(infos.An, "77");
    EXPECT_EQ(infos.Betreff, "NoSubject");
    ASSERT_TRUE(l.david.GetInfos(2, infos, err)) << err;
    EXPECT_EQ(infos.An, "12");
    EXPECT_EQ(infos.Betreff, "c"); // a fax without a subject is named after its file
}

// Both -1 and Count(), one past the last element, are rejected with the same message before any
// file is read.
TEST(DvGetInfos, ReportsIndexAndElementErrors) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    EXPECT_FALSE(l.david.GetInfos(-1, infos, err));
    EXPECT_EQ(err, "Fehler, der angegebene Index ist ungültig.");
    EXPECT_FALSE(l.david.GetInfos(l.david.Count(), infos, err));
    EXPECT_EQ(err, "Fehler, der angegebene Index ist ungültig.");

    // A non-numeric SymNumber breaks the sidecar and an empty .eml breaks the message. Listing
    // does not parse either, so the count stays 7. The errors only show up when GetInfos reads
    // that element, and they name the file, the line and the field.
    WriteFile(l.store.Archive("Posteingang/02_Anfrage.eml.dvinfo"), "SymNumber=zwei\n");
    WriteFile(l.store.Archive("Posteingang/03_Ohne_Betreff.eml"), "");
    l.Relist("Posteingang");
    ASSERT_EQ(l.david.Count(), 7) << "broken elements are still listed";
    EXPECT_FALSE(l.david.GetInfos(Anfrage, infos, err));
    EXPECT_THAT(err, StartsWith("Fehler in GetInfos. Meldung: Die Zusatzdatei "));
    EXPECT_THAT(
        err, HasSubstr("ist fehlerhaft: Zeile 1: \"zwei\" ist keine Zahl (Feld \"SymNumber\")."));
    EXPECT_FALSE(l.david.GetInfos(OhneBetreff, infos, err));
    EXPECT_THAT(err, StartsWith("Fehler in GetInfos. Meldung: Die Datei "));
    EXPECT_THAT(err, HasSubstr("enthält keine lesbare eMail."));
    // Errors are per element: a valid neighbour in the same listing still reads after two broken
    // ones.
    EXPECT_TRUE(l.david.GetInfos(Zustellung75, infos, err)) << "the rest of the folder works";
}

// The last base64 line holds a single character that cannot form a whole byte. GetInfos still
// succeeds. The readable text is kept, and the reason follows in brackets after a blank line.
TEST(DvGetInfos, ABodyThatCannotBeReadByteForByteSaysSoAtItsEnd) {
    Listed l("Erledigt");
    WriteFile(l.store.Archive("Erledigt/m.eml"), "From: a@example.com\r\n"
                                                 "Content-Type: text/plain; charset=utf-8\r\n"
                                                 "Content-Transfer-Encoding: base64\r\n"
                                                 "\r\n"
                                                 "SGFsbG8g\r\n"
                                                 "V\r\n");
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    // The mail itself is archived whole; its text, the entry's additional
    // text, carries what could be read and why not all of it.
    EXPECT_TRUE(l.david.GetInfos(0, infos, err)) << err;
    EXPECT_EQ(infos.BodyText, "Hallo \n\n[Der Text der eMail kann nicht Byte für Byte gelesen "
                              "werden: Die base64-Daten enden mit einem einzelnen Zeichen, das "
                              "kein ganzes Byte ergibt.]");
}

// The exported .eml must be byte-identical to the archived file and named after the subject plus
// ".eml". The copy is then dropped into Erledigt and read by a second wrapper on the same store,
// to show that subject, recipients and the three PDF attachments survive the round trip.
TEST(DvExtractElement, WritesTheSameMessageAsEml) {
    Listed l;
    TDvObjInfos infos;
    std::string err = "alt";
    ASSERT_TRUE(l.david.ExtractElement(Rechnung, infos, err, l.T())) << err;
    EXPECT_EQ(err, "");
    const std::string target = l.InTemp("Rechnung März 2026 für Größe XL.eml");
    EXPECT_THAT(infos.FileNames, ElementsAre(target));
    EXPECT_EQ(ReadFile(target), ReadFile(l.store.Archive("Posteingang/01_Rechnung.eml")));
    // Read back as a message of its own.
    fs::copy_file(target, l.store.Archive("Erledigt/zurueck.eml"));
    TDvApiWrapper back(l.store.Factory());
    back.FillItemList("Erledigt", kAll, "");
    TDvObjInfos backInfos;
    ASSERT_TRUE(back.GetInfos(0, backInfos, err)) << err;
    EXPECT_EQ(backInfos.Betreff, "Rechnung März 2026 für Größe XL");
    EXPECT_EQ(backInfos.An, "erika@example.com¶buchhaltung@example.com");
    ASSERT_TRUE(back.ExtractAttachments(0, backInfos, err, l.T(), "pdf$")) << err;
    EXPECT_EQ(backInfos.FileNames.size(), 3u);
    // The element stays in David; a second extraction gets the next free name.
    ASSERT_TRUE(l.david.ExtractElement(Rechnung, infos, err, l.T())) << err;
    EXPECT_EQ(infos.FileNames.back(), l.InTemp("Rechnung März 2026 für Größe XL0.eml"));
    EXPECT_TRUE(fs::exists(l.store.Archive("Posteingang/01_Rechnung.eml")));
}

// Each case extracts one element three times into the same folder. infos is shared across the
// three calls, so FileNames collects all three names in order. Example "Re: a/b? v1.2": ":", "/"
// and "?" become "_", and the counter lands after "v1.2", not before the subject's own ".2".
// Blanks and dots are kept as they are, so ".." becomes "...eml".
TEST(DvExtractElement, NamesFilesAfterTheSubject) {
    const struct {
        std::string subject;
        std::vector<std::string> files; // for three extractions
    } cases[] = {
        {"", {"NoSubject.eml", "NoSubject0.eml", "NoSubject1.eml"}},
        {"Re: a/b? v1.2", {"Re_ a_b_ v1.2.eml", "Re_ a_b_ v1.20.eml", "Re_ a_b_ v1.21.eml"}},
        {"   ", {"   .eml", "   0.eml", "   1.eml"}},
        {"..", {"...eml", "..0.eml", "..1.eml"}},
        {"a\\b|c*d\"e<f>g", {"a_b_c_d_e_f_g.eml", "a_b_c_d_e_f_g0.eml", "a_b_c_d_e_f_g1.eml"}},
    };
    for (const auto& c : cases) {
        Listed l("Erledigt");
        WriteFile(l.store.Archive("Erledigt/m.eml"), MakeMail("Text", "Text"));
        // The sidecar keeps the subject exactly (a mail header would lose the blanks).
        WriteFile(l.store.Archive("Erledigt/m.eml.dvinfo"), "Subject=" + c.subject + "\n");
        l.Relist("Erledigt");
        TDvObjInfos infos;
        std::string err;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(l.david.ExtractElement(0, infos, err, l.T())) << c.subject << ": " << err;
        std::vector<std::string> expected;
        for (const auto& name : c.files)
            expected.push_back(l.InTemp(name));
        EXPECT_EQ(infos.FileNames, expected) << c.subject;
    }
}

// 300 "ä" are 600 bytes in UTF-8. The name is cut to its first 250 bytes, which is 125 whole
// characters, before ".eml" is added. The counter is added after the cut, so the second name is
// 250 + 5 = 255 bytes, and the test checks that this file really exists.
TEST(DvExtractElement, ShortensNamesLongerThanTheFileSystemAllows) {
    Listed l("Erledigt");
    std::string subject;
    for (int i = 0; i < 300; ++i)
        subject += "ä";
    WriteFile(l.store.Archive("Erledigt/m.eml"), MakeMail("lang", "x"));
    WriteFile(l.store.Archive("Erledigt/m.eml.dvinfo"), "Subject=" + subject + "\n");
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(l.david.ExtractElement(0, infos, err, l.T())) << err;
    ASSERT_EQ(infos.FileNames.size(), 2u);
    const std::string first = fs::path(infos.FileNames[0]).filename().string();
    const std::string second = fs::path(infos.FileNames[1]).filename().string();
    EXPECT_EQ(first, subject.substr(0, 250) + ".eml"); // 125 whole characters
    EXPECT_EQ(second, subject.substr(0, 250) + "0.eml");
    EXPECT_TRUE(fs::exists(infos.FileNames[1]));
}

// ErrorNo comes from the sidecar, here written without a trailing newline. Only the listed numbers
// are checked: four extract, and four are refused with the number quoted in err and no entry added
// to FileNames.
TEST(DvExtractElement, ChecksTheStatusNumber) {
    const struct {
        const char* errorNo;
        bool extracted;
    } cases[] = {{"0", true},  {"72", true},  {"75", true},  {"79", true},
                 {"5", false}, {"71", false}, {"80", false}, {"-1", false}};
    for (const auto& c : cases) {
        Listed l("Erledigt");
        WriteFile(l.store.Archive("Erledigt/m.eml"), MakeMail("Status", "x"));
        WriteFile(l.store.Archive("Erledigt/m.eml.dvinfo"), std::string("ErrorNo=") + c.errorNo);
        l.Relist("Erledigt");
        TDvObjInfos infos;
        std::string err;
        EXPECT_EQ(l.david.ExtractElement(0, infos, err, l.T()), c.extracted) << c.errorNo;
        EXPECT_EQ(err, c.extracted
                           ? ""
                           : std::string("Der Status gibt einen Fehler an. ErrorNo: ") + c.errorNo);
        EXPECT_EQ(infos.FileNames.size(), c.extracted ? 1u : 0u);
    }
}

// A fax is copied byte for byte from its .001 file and named after its subject with ".tif".
TEST(DvExtractElement, FaxOtherKindsAndIndex) {
    Listed l;
    TDvObjInfos infos;
    std::string err = "alt";
    ASSERT_TRUE(l.david.ExtractElement(Fax, infos, err, l.T())) << err;
    const std::string tif = l.InTemp("Fax von +49 761 123456.tif");
    EXPECT_THAT(infos.FileNames, ElementsAre(tif));
    EXPECT_EQ(ReadFile(tif), ReadFile(l.store.Archive("Posteingang/06_Fax.001")));

    // For an element that is neither e-mail nor fax, and for an index past the end, ExtractElement
    // returns false and sets err to "". This differs from GetInfos, which reports the bad index.
    EXPECT_FALSE(l.david.ExtractElement(Sprachnachricht, infos, err, l.T()));
    EXPECT_EQ(err, "");
    err = "alt";
    EXPECT_FALSE(l.david.ExtractElement(l.david.Count(), infos, err, l.T()));
    EXPECT_EQ(err, "");
    EXPECT_FALSE(l.david.ExtractElement(Fehlgeschlagen80, infos, err, l.T()));
    EXPECT_EQ(err, "Der Status gibt einen Fehler an. ErrorNo: 80");
    // The count of 2 is the fax from the first call plus this element. FileNames collects across
    // calls, and the failed calls in between added nothing.
    EXPECT_TRUE(l.david.ExtractElement(Zustellung75, infos, err, l.T())) << err;
    EXPECT_EQ(infos.FileNames.size(), 2u);

    // A fax whose image is gone.
    WriteFile(l.store.Archive("Erledigt/ohne_bild.dvinfo"), "Type=3\nSubject=Fax ohne Bild\n");
    l.Relist("Erledigt");
    EXPECT_FALSE(l.david.ExtractElement(0, infos, err, l.T()));
    EXPECT_THAT(err, StartsWith("Das Fax konnte nicht kopiert werden. Die Datei "));
    EXPECT_THAT(err, HasSubstr("kann nicht gelesen werden: Datei oder Ordner nicht gefunden"));
}

// The target folder does not exist, so moving the exported e-mail fails. The message names source
// and target. The export folder next to the store root must be empty afterwards, so the wrapper
// removes its intermediate file on this path.
TEST(DvExtractElement, ReportsAFailedExport) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    const std::string missing = l.T() + "/fehlt";
    EXPECT_FALSE(l.david.ExtractElement(Anfrage, infos, err, missing));
    EXPECT_THAT(err, StartsWith("Fehler, die Datei: "));
    EXPECT_THAT(err, HasSubstr(" konnte nicht nach: " + missing +
                               "/Anfrage über Lieferzeiten.eml verschoben werden."));
    EXPECT_TRUE(infos.FileNames.empty());
    EXPECT_TRUE(FileNamesIn(l.store.Root().parent_path() / "export").empty())
        << "the exported file is not left behind";
}

// Each case lets 40 bytes through and then fails the write. The error must quote the source, "40
// of N" bytes and the disk-full reason. Neither the temp folder nor the export folder may keep a
// partial file, and the archived source must be unchanged. The same rules are checked for
// SaveTobitItemToFolder, whose e-mail message starts the same way.
TEST(DvExtractElement, AFullDiskIsAnErrorAndLeavesNoPartialFile) {
    const struct {
        const char* name;
        Pos element;
        const char* file;
        bool saveTobitItem; // SaveTobitItemToFolder instead of ExtractElement
        std::string start;
    } cases[] = {
        {"Fax", Fax, "06_Fax.001", false, "Das Fax konnte nicht kopiert werden. Die Datei "},
        {"eMail", Rechnung, "01_Rechnung.eml", false, "Die Datei "},
        {"Fax, SaveTobitItemToFolder", Fax, "06_Fax.001", true,
         "Das Fax konnte nicht kopiert werden. Die Datei "},
        {"eMail, SaveTobitItemToFolder", Rechnung, "01_Rechnung.eml", true, "Die Datei "},
    };
    for (const auto& c : cases) {
        // A fresh store per case, so a leftover from one case cannot hide a failure in the next.
        Listed l;
        const fs::path source = l.store.Archive("Posteingang") / c.file;
        const std::string before = ReadFile(source);
        TDvObjInfos infos;
        std::string err;
        bool written = true;
        {
            // The inner block ends the simulated limit before the checks read files back.
            // Otherwise ReadFile and FileNamesIn would run under it.
            const platform::SimulatedDiskFull disk(40);
            written = c.saveTobitItem ? l.david.SaveTobitItemToFolder(l.T(), c.element, infos, err)
                                      : l.david.ExtractElement(c.element, infos, err, l.T());
        }
        EXPECT_FALSE(written) << c.name;
        EXPECT_THAT(err, StartsWith(c.start + source.string() + " wurde nur unvollständig nach "))
            << c.name;
        EXPECT_THAT(err,
                    HasSubstr(" kopiert (40 von " + std::to_string(before.size()) + " Bytes)"));
        EXPECT_THAT(err, EndsWith(kDiskFull));
        EXPECT_TRUE(infos.FileNames.empty());
        EXPECT_TRUE(FileNamesIn(l.T()).empty()) << c.name;
        EXPECT_TRUE(FileNamesIn(l.store.Root().parent_path() / "export").empty()) << c.name;
        EXPECT_EQ(ReadFile(source), before) << c.name;
    }
}

namespace {

// The store, with the e-mail export replaced.
class ExportReplacingBackend : public DvBackend {
public:
    // Wraps the real store backend and forwards application creation and library loading to it
    // unchanged. Only CreateMailExporter is replaced, so tests decide what SaveAsEml returns or
    // throws while listing and reading work as usual.
    ExportReplacingBackend(std::unique_ptr<DvBackend> store,
                           std::function<std::string(IDvElement&)> exportMail)
        : store_(std::move(store)), export_(std::move(exportMail)) {}
    std::shared_ptr<IDvApplication> CreateApplication() override {
        return store_->CreateApplication();
    }
    bool LoadClientLibrary(std::string& e) override { return store_->LoadClientLibrary(e); }
    void UnloadClientLibrary() override { store_->UnloadClientLibrary(); }
    // Each call builds a new exporter holding its own copy of the function. SaveAsEml just returns
    // what that function gives.
    std::unique_ptr<IDvMailExporter> CreateMailExporter() override {
        struct Exporter : IDvMailExporter {
            std::function<std::string(IDvElement&)> f;
            std::string SaveAsEml(IDvElement& item) override { return f(item); }
        };
        auto exporter = std::make_unique<Exporter>();
        exporter->f = export_;
        return exporter;
    }

private:
    std::unique_ptr<DvBackend> store_;
    std::function<std::string(IDvElement&)> export_;
};

} // namespace

// A path that does not exist and an empty path are both reported as "no file created". A DvError
// thrown by the exporter reaches err with its message unchanged. In every case FileNames stays
// empty.
TEST(DvExtractElement, ExportComponentFailures) {
    const struct {
        const char* name;
        std::function<std::string(IDvElement&)> exportMail;
        std::string expected;
    } cases[] = {
        {"no file", [](IDvElement&) { return std::string("/gibt/es/nicht.eml"); },
         "Fehler in SaveAsEML. Es wurde keine Datei erstellt."},
        {"empty path", [](IDvElement&) { return std::string(); },
         "Fehler in SaveAsEML. Es wurde keine Datei erstellt."},
        {"raises",
         [](IDvElement&) -> std::string { throw DvError("Schnittstelle nicht unterstützt"); },
         "Schnittstelle nicht unterstützt"},
    };
    for (const auto& c : cases) {
        TempStore store;
        const auto storeFactory = store.Factory();
        // The factory lambda captures storeFactory and c by reference. david is built and used
        // within one loop pass, while both are alive.
        TDvApiWrapper david(DvBackendFactory([&] {
            return std::make_unique<ExportReplacingBackend>(storeFactory(), c.exportMail);
        }));
        david.FillItemList("Posteingang", kAll, "");
        TDvObjInfos infos;
        std::string err;
        EXPECT_FALSE(david.ExtractElement(Anfrage, infos, err, store.Temp())) << c.name;
        EXPECT_EQ(err, c.expected) << c.name;
        EXPECT_TRUE(infos.FileNames.empty());
    }
}

// A 1 MiB tmpfs is mounted over the temp folder, so the exported file cannot simply be renamed
// into it. The export is made immutable, so it cannot be deleted. The test expects the failure to
// say so and the copy already placed in the temp folder to be removed. It skips when mounting or
// the immutable flag is not available.
TEST(DvExtractElement, AnExportThatCannotBeRemovedLeavesNoCopyInTheTemporaryFolder) {
    TempStore store;
    const TmpfsMount other(store.Temp(), 1024 * 1024);
    if (!other.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path exported = store.Root().parent_path() / "export" / "qv_export_fest.eml";
    WriteFile(exported, ReadFile(store.Archive("Posteingang/02_Anfrage.eml")));
    const ImmutableFile stuck(exported);
    if (!stuck.Held())
        GTEST_SKIP() << "files cannot be made immutable here (needs root and ext4 or alike)";
    const auto storeFactory = store.Factory();
    TDvApiWrapper david(DvBackendFactory([&] {
        return std::make_unique<ExportReplacingBackend>(
            storeFactory(), [&](IDvElement&) { return exported.string(); });
    }));
    david.FillItemList("Posteingang", kAll, "");
    TDvObjInfos infos;
    std::string err;

    EXPECT_FALSE(david.ExtractElement(Anfrage, infos, err, store.Temp()));

    EXPECT_THAT(err, HasSubstr(" verschoben werden. Die Datei " + exported.string() +
                               " kann nicht gelöscht werden: "));
    EXPECT_TRUE(infos.FileNames.empty());
    EXPECT_TRUE(FileNamesIn(store.Temp()).empty()) << "the copy went again";
}

// The call succeeds although one attachment is empty. That file is written and stays on disk, but
// it is left out of FileNames and reported in err with its size. Two attachments both named
// scan.pdf become scan.pdf and scan0.pdf, in the order they appear.
TEST(DvExtractAttachments, WritesEveryAttachmentAndReportsTheEmptyOne) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.ExtractAttachments(Rechnung, infos, err, l.T(), ""));
    EXPECT_EQ(err, "Fehler, die Datei: " + l.InTemp("leer.txt") + " hat eine Dateigröße von 0KB.");
    EXPECT_THAT(infos.FileNames, ElementsAre(l.InTemp("Rechnung.pdf"), l.InTemp("scan.pdf"),
                                             l.InTemp("scan0.pdf"), l.InTemp("Übersicht Q1.xlsx")));
    EXPECT_THAT(ReadFile(l.InTemp("scan.pdf")), HasSubstr("Scan Seite 1"));
    EXPECT_THAT(ReadFile(l.InTemp("scan0.pdf")), HasSubstr("Scan Seite 2"));
    EXPECT_THAT(ReadFile(l.InTemp("Rechnung.pdf")), StartsWith("%PDF-1.4\n% Rechnung 4711"));
    EXPECT_TRUE(fs::exists(l.InTemp("leer.txt"))) << "the empty file stays on disk";
}

TEST(DvExtractAttachments, AFullDiskStopsTheExtractionWithoutAPartialFile) {
    // A first, unlimited run records the invoice's bytes, so the second case can set its free
    // space from the real size.
    std::string invoice;
    {
        Listed whole;
        TDvObjInfos infos;
        std::string err;
        ASSERT_TRUE(whole.david.ExtractAttachments(Rechnung, infos, err, whole.T(), "\\.pdf$"));
        invoice = ReadFile(whole.InTemp("Rechnung.pdf"));
    }
    // With 0 bytes free, the first file fails. With the invoice's size plus 10 free, Rechnung.pdf
    // fits whole and the next file, scan.pdf, fails after 10 bytes. In both cases only whole files
    // are left in the folder, and the call returns false.
    const struct {
        std::uint64_t free;
        std::string failed;                // the file the disk filled up on
        std::vector<std::string> complete; // what stays, whole
    } cases[] = {
        {0, "Rechnung.pdf", {}},
        {invoice.size() + 10, "scan.pdf", {"Rechnung.pdf"}},
    };
    for (const auto& c : cases) {
        Listed l;
        const fs::path source = l.store.Archive("Posteingang/01_Rechnung.eml");
        const std::string before = ReadFile(source);
        TDvObjInfos infos;
        std::string err;
        bool written = true;
        {
            const platform::SimulatedDiskFull disk(c.free);
            written = l.david.ExtractAttachments(Rechnung, infos, err, l.T(), "");
        }
        EXPECT_FALSE(written) << c.failed;
        EXPECT_THAT(err, StartsWith("Fehler in ExtractAttachments. Meldung: Die Datei " +
                                    l.InTemp(c.failed) + " wurde nur unvollständig geschrieben ("))
            << c.failed;
        EXPECT_THAT(err, EndsWith(kDiskFull));
        EXPECT_EQ(FileNamesIn(l.T()), c.complete) << c.failed;
        for (const auto& name : c.complete)
            EXPECT_EQ(ReadFile(l.InTemp(name)), invoice);
        EXPECT_EQ(ReadFile(source), before);
    }
}

// The filter matches attachment file names as a regular expression in UTF mode with Unicode case
// folding, so "." matches "Ü" and "(?i)" matches "Ü" against "ü". A filter that matches nothing
// returns false but leaves err empty.
TEST(DvExtractAttachments, FiltersFileNamesWithARegularExpression) {
    const struct {
        const char* filter;
        bool result;
        std::vector<std::string> files;
    } cases[] = {
        {"\\.pdf$", true, {"Rechnung.pdf", "scan.pdf", "scan0.pdf"}},
        {"^Übersicht", true, {"Übersicht Q1.xlsx"}},
        {"^.bersicht", true, {"Übersicht Q1.xlsx"}}, // UTF mode: Ü is one character
        {"(?i)RECHNUNG", true, {"Rechnung.pdf"}},
        {"(?i)^übersicht", true, {"Übersicht Q1.xlsx"}}, // case folding knows umlauts
        {"^scan", true, {"scan.pdf", "scan0.pdf"}},
        {"\\.docx$", false, {}},
    };
    for (const auto& c : cases) {
        Listed l;
        TDvObjInfos infos;
        std::string err;
        EXPECT_EQ(l.david.ExtractAttachments(Rechnung, infos, err, l.T(), c.filter), c.result)
            << c.filter;
        EXPECT_EQ(err, "") << c.filter;
        std::vector<std::string> expected;
        for (const auto& name : c.files)
            expected.push_back(l.InTemp(name));
        EXPECT_EQ(infos.FileNames, expected) << c.filter;
    }
}

// An e-mail without attachments and a fax give the same message. The invalid pattern "(offen" is 6
// characters long, so the missing closing bracket is reported at position 6, its end. Nothing is
// written and FileNames stays empty, so the pattern is checked before any file is created.
TEST(DvExtractAttachments, ReportsErrors) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    EXPECT_FALSE(l.david.ExtractAttachments(Anfrage, infos, err, l.T(), ""));
    EXPECT_EQ(err, "Fehler, keine Anhänge vorhanden.");
    EXPECT_FALSE(l.david.ExtractAttachments(Fax, infos, err, l.T(), ""));
    EXPECT_EQ(err, "Fehler, keine Anhänge vorhanden.");
    EXPECT_FALSE(l.david.ExtractAttachments(-1, infos, err, l.T(), ""));
    EXPECT_EQ(err, "Fehler, der angegebene Index ist ungültig.");
    EXPECT_FALSE(l.david.ExtractAttachments(Rechnung, infos, err, l.T(), "(offen"));
    EXPECT_EQ(err, "Fehler in ExtractAttachments. Meldung: Der reguläre Ausdruck ist ungültig: "
                   "die schließende Klammer fehlt (Position 6)");
    EXPECT_TRUE(FileNamesIn(l.T()).empty());
    EXPECT_TRUE(infos.FileNames.empty());
}

// Unlike the body text in GetInfos, an attachment that cannot be read byte for byte fails the
// whole call, and nothing is written. An attached message is named after its inner subject plus
// ".eml". A digest part without any header is named "Nachricht.eml".
TEST(DvExtractAttachments, AnAttachmentThatCannotBeReadByteForByteFailsTheElement) {
    const std::string head = "From: a@example.com\r\n"
                             "MIME-Version: 1.0\r\n";
    const std::string base64 = "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                               "\r\n"
                               "--b\r\n"
                               "Content-Type: application/pdf\r\n"
                               "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n";
    const struct {
        const char* name;
        std::string mail;
        std::string reason;
    } cases[] = {
        {"one letter more than whole bytes", head + base64 + "QUJDREVGR\r\n--b--\r\n",
         "Der Anhang a.pdf kann nicht Byte für Byte gelesen werden: Die base64-Daten enden mit "
         "einem einzelnen Zeichen, das kein ganzes Byte ergibt."},
        {"letters after the padding", head + base64 + "QQ==\r\nQUJD\r\n--b--\r\n",
         "Der Anhang a.pdf kann nicht Byte für Byte gelesen werden: Nach dem Ende der "
         "base64-Daten folgen weitere Zeichen."},
        {"an attached message with the boundary of the mail around it",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                "\r\n"
                "--b\r\n"
                "Content-Type: message/rfc822\r\n"
                "\r\n"
                "Subject: Innen\r\n"
                "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                "\r\n"
                "--b\r\n"
                "Content-Type: text/plain\r\n"
                "\r\n"
                "Text\r\n"
                "--b--\r\n"
                "--b--\r\n",
         "Der Anhang Innen.eml kann nicht Byte für Byte gelesen werden: Das Ende des Inhalts ist "
         "nicht eindeutig."},
        {"a digest's message without any header",
         head + "Content-Type: multipart/digest; boundary=\"b\"\r\n"
                "\r\n"
                "--b\r\n"
                "\r\n"
                "\r\n"
                "Text\r\n"
                "--b--\r\n",
         "Der Anhang Nachricht.eml kann nicht Byte für Byte gelesen werden: Der Anfang des "
         "Inhalts ist unbekannt."},
    };
    for (const auto& c : cases) {
        Listed l("Erledigt");
        WriteFile(l.store.Archive("Erledigt/m.eml"), c.mail);
        l.Relist("Erledigt");
        TDvObjInfos infos;
        std::string err;
        EXPECT_FALSE(l.david.ExtractAttachments(0, infos, err, l.T(), "")) << c.name;
        EXPECT_EQ(err, "Fehler in ExtractAttachments. Meldung: " + c.reason) << c.name;
        EXPECT_TRUE(FileNamesIn(l.T()).empty()) << c.name;
    }
}

// Only the last path component of each name is used. Forward slashes, backslashes (after the
// quoted-string escapes are removed) and a drive prefix all count as separators, so "/etc/passwd"
// becomes "passwd". The four names with no usable component, "..", "", "ordner/" and ".", become
// Anhang, Anhang0, Anhang1 and Anhang2. The parent folder must not change.
TEST(DvExtractAttachments, KeepsEveryWriteInsideTheFolder) {
    Listed l("Erledigt");
    WriteFile(l.store.Archive("Erledigt/m.eml"),
              MakeMail("Pfade", "x",
                       {{"../../boese.txt", "1"},
                        {"..\\\\..\\\\boese2.txt", "2"}, // quoted-string escapes
                        {"C:boese3.txt", "3"},
                        {"..", "4"},
                        {"", "5"},
                        {"/etc/passwd", "6"},
                        {"ordner/", "7"},
                        {".", "8"}}));
    l.Relist("Erledigt");
    const fs::path outside = fs::path(l.T()).parent_path();
    const auto before = FileNamesIn(outside);
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.ExtractAttachments(0, infos, err, l.T(), "")) << err;
    EXPECT_EQ(err, "");
    EXPECT_THAT(FileNamesIn(l.T()), ElementsAre("Anhang", "Anhang0", "Anhang1", "Anhang2",
                                                "boese.txt", "boese2.txt", "boese3.txt", "passwd"));
    EXPECT_EQ(FileNamesIn(outside), before);
    EXPECT_EQ(ReadFile(l.InTemp("passwd")), "6");
}

// Unlike ExtractElement, which turns "|" in a subject silently into "_", an attachment name with
// such a character stops the call. The message shows the name after replacement. Files written
// before the bad one stay and remain in FileNames.
TEST(DvExtractAttachments, RefusesNamesWithCharactersNoPathHolds) {
    Listed l("Erledigt");
    WriteFile(l.store.Archive("Erledigt/m.eml"),
              MakeMail("Zeichen", "x", {{"gut.txt", "1"}, {"a|b.txt", "2"}}));
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    EXPECT_FALSE(l.david.ExtractAttachments(0, infos, err, l.T(), ""));
    EXPECT_EQ(err,
              "Fehler in ExtractAttachments. Meldung: Ungültige Zeichen im Dateinamen: a_b.txt");
    EXPECT_THAT(infos.FileNames, ElementsAre(l.InTemp("gut.txt"))) << "files before the error stay";
}

// CopyOut throws DvError for any name with a path part, for "..", and for an empty name, and
// writes nothing, not even beside the folder. GetAttachment returns nullptr for an index past the
// last attachment and for a null element.
TEST(DvExtractAttachments, StoreAttachmentRefusesNamesOutsideTheFolder) {
    Listed l;
    const auto element = l.david.GetArchive("Posteingang")->GetArchiveEntries(kAll)->Item(0);
    const auto attachment = l.david.GetAttachment(element, 0);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->FileName(), "Rechnung.pdf");
    for (const char* name : {"../x.pdf", "..", "", "a/b.pdf"})
        EXPECT_THROW(attachment->CopyOut(l.T(), name), DvError) << name;
    EXPECT_TRUE(FileNamesIn(l.T()).empty());
    EXPECT_FALSE(fs::exists(fs::path(l.T()).parent_path() / "x.pdf"));
    EXPECT_EQ(l.david.GetAttachment(element, 99), nullptr);
    EXPECT_EQ(l.david.GetAttachment(nullptr, 0), nullptr);
}

// A string is split only at CR LF. Each line gives the address inside its angle brackets, or the
// line itself when it has none. With a lone LF, the text is one line and only its first address is
// taken. Array entries are kept as they are and joined with "¶". The expected output shows that a
// leading empty entry adds nothing, while an inner one leaves a doubled "¶".
TEST(DvAddressListToText, TextLinesAndArrays) {
    const struct {
        DvVariant value;
        std::string text;
    } cases[] = {
        {DvVariant("Erika Mustermann <erika@example.com>\r\n\"Nord, Team\" <nord@example.com>"),
         "erika@example.com¶nord@example.com"},
        {DvVariant("erika@example.com"), "erika@example.com"},
        {DvVariant("a@x\r\nb@y\r\n"), "a@x¶b@y"},
        {DvVariant("Name <a@x>\nZweite <b@y>"), "a@x"}, // only CR LF separates lines
        {DvVariant("kaputt >a@x<"), ""},
        {DvVariant("nur <"), "nur <"},
        {DvVariant(""), ""},
        {DvVariant(), ""},
        {DvVariant(42), "42"},
        {DvVariant(DvVariant::Array{"Erika <erika@example.com>", "b@y"}),
         "Erika <erika@example.com>¶b@y"},
        {DvVariant(DvVariant::Array{"", "b@y", "", "c@z"}), "b@y¶¶c@z"},
        {DvVariant(DvVariant::Array{}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDvApiWrapper::AddressListToText(c.value), c.text) << c.text;
}

// Repeated "To[]=" lines make an array, so the names are kept in the entries. The escaped "\r\n"
// in the Cc value becomes a real CR LF, so Cc is split into lines and reduced to the two
// addresses.
TEST(DvAddressListToText, ArraysFromTheSidecar) {
    Listed l("Erledigt");
    WriteFile(l.store.Archive("Erledigt/m.eml"), MakeMail("Liste", "x"));
    WriteFile(l.store.Archive("Erledigt/m.eml.dvinfo"),
              "To[]=Erika <erika@example.com>\nTo[]=b@y\nCc=Eins <1@x>\\r\\nZwei <2@x>\n");
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.GetInfos(0, infos, err)) << err;
    EXPECT_EQ(infos.An, "Erika <erika@example.com>¶b@y");
    EXPECT_EQ(infos.CC, "1@x¶2@x");
}

// SaveTobitItemToFolder takes the folder first and the index second. It fills FilePath instead of
// FileNames and leaves Comment empty, although GetInfos gives this element a comment. Unlike
// ExtractElement, it refuses the element with status 75.
TEST(DvSaveTobitItemToFolder, FillsFieldsAndWritesTheFile) {
    Listed l;
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.SaveTobitItemToFolder(l.T(), Rechnung, infos, err)) << err;
    EXPECT_EQ(infos.FilePath, l.InTemp("Rechnung März 2026 für Größe XL.eml"));
    EXPECT_TRUE(fs::exists(infos.FilePath));
    EXPECT_EQ(infos.Typ, "eMail");
    EXPECT_EQ(infos.Datum, "10.03.2026");
    EXPECT_TRUE(infos.FileNames.empty());
    EXPECT_EQ(infos.Comment, "");
    ASSERT_TRUE(l.david.SaveTobitItemToFolder(l.T(), Fax, infos, err)) << err;
    EXPECT_EQ(infos.FilePath, l.InTemp("Fax von +49 761 123456.tif"));

    const struct {
        std::int32_t index;
        const char* expected;
    } failures[] = {
        {-1, "Index ausserhalb des gültigen bereiches"},
        {Zustellung75, "Kein gültiger Status."},
        {Sprachnachricht, "Element ist keine eMail und kein Fax."},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(l.david.SaveTobitItemToFolder(l.T(), f.index, infos, err)) << f.expected;
        EXPECT_EQ(err, f.expected);
    }
}

// The subject keeps its two leading blanks, while GetInfos trims them. It is cut at 255
// characters, not bytes: 2 blanks plus 253 "ö" of 2 bytes each, so 508 bytes.
TEST(DvSaveTobitItemToFolder, KeepsSubjectBlanksAndCutsAt255Characters) {
    Listed l("Erledigt");
    std::string longSubject = "  ";
    for (int i = 0; i < 300; ++i)
        longSubject += "ö";
    WriteFile(l.store.Archive("Erledigt/m.eml"), MakeMail("x", "x"));
    WriteFile(l.store.Archive("Erledigt/m.eml.dvinfo"), "Subject=" + longSubject + "\n");
    l.Relist("Erledigt");
    TDvObjInfos infos;
    std::string err;
    ASSERT_TRUE(l.david.SaveTobitItemToFolder(l.T(), 0, infos, err)) << err;
    EXPECT_EQ(infos.Betreff, longSubject.substr(0, 2 + 253 * 2));
}

TEST(DvExtractElement, SmallAndBigMailsExtractByteExact) {
    // Mails up to 1 MiB are parsed from memory, bigger ones from the file.
    const auto lines = [](std::size_t bytes) {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i)
            text += "Zeile " + std::to_string(i) + " äöü\r\n";
        return text;
    };
    // The sizes are 100 bytes, 1,024,000 bytes and 3,145,728 bytes. The last is 3 MiB, and the
    // middle size stays just under 1 MiB.
    for (const std::size_t size :
         {std::size_t{100}, std::size_t{1000 * 1024}, std::size_t{3 << 20}}) {
        SCOPED_TRACE(size);
        Listed l("Erledigt");
        const std::string attachment = lines(size);
        const std::string mail = MakeMail("Gross", "Text", {{"daten.txt", attachment}});
        WriteFile(l.store.Archive("Erledigt/gross.eml"), mail);
        l.Relist("Erledigt");
        TDvObjInfos infos;
        std::string err;
        ASSERT_TRUE(l.david.ExtractElement(0, infos, err, l.T())) << err;
        // Both the whole mail and its attachment must come back byte for byte for every size.
        EXPECT_EQ(ReadFile(l.InTemp("Gross.eml")), mail);
        ASSERT_TRUE(l.david.ExtractAttachments(0, infos, err, l.T(), "")) << err;
        EXPECT_EQ(ReadFile(l.InTemp("daten.txt")), attachment);
    }
}
