// The decisions the import pass and the profile test run share
// (service/ImportDecisions.h): a profile's folders, an extraction's end, a
// document in doubt settled by the archive's answer, where an element goes
// after its files, and the lines the pass logs for them (docs/import.md).

#include "config/config.h"
#include "service/ImportDecisions.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace qv {
namespace {

// The base profile: mode 0, all three folders named, and deleteElements left at its default, which
// the first test expects to mean not deleting.
ProfileFacts Profile() {
    ProfileFacts profile;
    profile.name = "eMails";
    profile.process = 0;
    profile.source = "Eingang";
    profile.processed = "Erledigt";
    profile.error = "Fehler";
    return profile;
}

// Answers for the folders of `present`; remembers what was asked.
struct Folders {
    std::set<std::string> present;
    std::vector<std::string> asked;

    std::function<bool(const std::string&)> Exists() {
        return [this](const std::string& folder) {
            asked.push_back(folder);
            return present.count(folder) > 0;
        };
    }
};

// Without a Processed folder and without deleting, the profile is left alone and no folder is
// queried at all. That is why asked is still empty when the second call below records only its own
// queries.
TEST(JudgeProfile, ProcessedIsNeededUnlessDeleteAndNoFolderIsAskedForWithoutIt) {
    ProfileFacts profile = Profile();
    profile.processed.clear();
    Folders folders;

    const ProfileVerdict verdict = JudgeProfile(profile, folders.Exists());

    const std::string line =
        "Profil \"eMails\": Es ist kein Ordner für verarbeitete Elemente (Processed) eingetragen "
        "und Delete ist nicht \"yes\". Die Elemente des Profils bleiben unberührt, damit sie "
        "nicht bei jedem Lauf erneut importiert werden.";
    EXPECT_THAT(verdict.lines, ElementsAre(line));
    EXPECT_EQ(verdict.leftAlone, line);
    EXPECT_THAT(folders.asked, IsEmpty());

    // When deleting, Processed is not needed: only source and error folder are asked, in that
    // order, and no line results.
    profile.deleteElements = true;
    folders.present = {"Eingang", "Fehler"};
    const ProfileVerdict deleting = JudgeProfile(profile, folders.Exists());
    EXPECT_THAT(deleting.lines, IsEmpty());
    EXPECT_EQ(deleting.leftAlone, "");
    EXPECT_THAT(folders.asked, ElementsAre("Eingang", "Fehler"));
}

// With no folder present there are three lines, in the order source, Processed, Error. The source
// line also becomes leftAlone; the other two only mark their moves as failing.
TEST(JudgeProfile, AMissingSourceSkipsTheProfileMissingTargetFoldersOnlyFailTheirMoves) {
    Folders folders;
    const ProfileVerdict verdict = JudgeProfile(Profile(), folders.Exists());

    const std::string source = "Profil \"eMails\": Den Quellordner \"Eingang\" gibt es in David "
                               "nicht. Das Profil wird übersprungen, bis es den Ordner gibt.";
    const std::string processed =
        "Profil \"eMails\": Den Ordner für verarbeitete Elemente (Processed) \"Erledigt\" gibt "
        "es in David nicht. Archivierte Elemente können nicht verschoben werden und bleiben im "
        "Quellordner.";
    const std::string error = "Profil \"eMails\": Den Fehlerordner (Error) \"Fehler\" gibt es in "
                              "David nicht. Elemente mit Fehler bleiben im Quellordner.";
    EXPECT_THAT(verdict.lines, ElementsAre(source, processed, error));
    EXPECT_EQ(verdict.leftAlone, source);
    EXPECT_EQ(verdict.processedMissing, processed);
    EXPECT_EQ(verdict.errorMissing, error);

    folders.present = {"Eingang", "Erledigt", "Fehler"};
    const ProfileVerdict fine = JudgeProfile(Profile(), folders.Exists());
    EXPECT_THAT(fine.lines, IsEmpty());
    EXPECT_EQ(fine.leftAlone + fine.processedMissing + fine.errorMissing, "");
}

// An empty error folder name is not queried and logs no line, but errorMissing becomes
// kNoErrorFolder, so moves to the error folder fail.
TEST(JudgeProfile, AnEmptyErrorFolderIsNoLineOfThePassButItsMovesFail) {
    ProfileFacts profile = Profile();
    profile.error.clear();
    Folders folders{{"Eingang", "Erledigt"}, {}};

    const ProfileVerdict verdict = JudgeProfile(profile, folders.Exists());

    EXPECT_THAT(verdict.lines, IsEmpty());
    EXPECT_EQ(verdict.errorMissing, kNoErrorFolder);
    EXPECT_THAT(folders.asked, ElementsAre("Eingang", "Erledigt"));
}

TEST(JudgeExtraction, EachModeSaysWhyTheElementGoesToTheErrorFolder) {
    ProfileFacts mails = Profile();
    // The middle argument says whether extraction succeeded. In mode 0 a failure takes the status
    // text as its failure, with no note.
    EXPECT_FALSE(JudgeExtraction(mails, true, "").failed);
    const ExtractionVerdict status =
        JudgeExtraction(mails, false, "Der Status gibt einen Fehler an. ErrorNo: 80");
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.failure, "Der Status gibt einen Fehler an. ErrorNo: 80");
    EXPECT_EQ(status.note, "");

    ProfileFacts attachments = Profile();
    attachments.process = 2;
    attachments.filter = "\\.pdf$";
    // In mode 2, no written attachment and no text give a failure naming the filter.
    const ExtractionVerdict noMatch = JudgeExtraction(attachments, false, "");
    EXPECT_TRUE(noMatch.failed);
    EXPECT_EQ(noMatch.failure, "Kein Anhang des Elements passt zum Filter \"\\.pdf$\"; das "
                               "Element wird in den Fehlerordner verschoben.");
    // What David says about the attachments is logged first, also beside
    // attachments that were written.
    const ExtractionVerdict none =
        JudgeExtraction(attachments, false, "Fehler, keine Anhänge vorhanden.");
    EXPECT_EQ(none.note, "Fehler, keine Anhänge vorhanden.");
    EXPECT_EQ(none.failure, "Fehler, keine Anhänge vorhanden.");
    const ExtractionVerdict empty =
        JudgeExtraction(attachments, true, "Fehler, die Datei: x hat eine Dateigröße von 0KB.");
    EXPECT_FALSE(empty.failed);
    EXPECT_EQ(empty.note, "Fehler, die Datei: x hat eine Dateigröße von 0KB.");

    ProfileFacts unknown = Profile();
    unknown.process = 7;
    // An unknown mode fails the element and lists the allowed modes 0, 1 and 2.
    const ExtractionVerdict mode = JudgeExtraction(unknown, false, "");
    EXPECT_TRUE(mode.failed);
    EXPECT_EQ(mode.failure, "Profil \"eMails\": Die Verarbeitungsart 7 ist unbekannt (erlaubt "
                            "sind 0, 1 und 2). Das Element wird in den Fehlerordner verschoben.");
}

// fileName is hash + ".pdf". recorded sets an empty fingerprint, so the document counts as
// recorded without any real fingerprint values.
JournalDocument Document(std::int64_t id, const std::string& hash, std::int32_t objId,
                         bool recorded) {
    JournalDocument doc;
    doc.id = id;
    doc.hash = hash;
    doc.fileName = hash + ".pdf";
    doc.objId = objId;
    if (recorded)
        doc.fingerprint = ArchiveFingerprint{};
    return doc;
}

TEST(SettleDoubt, TheArchivesAnswerDecidesWithThePassesLine) {
    const JournalDocument doc = Document(5, "a", 0, true);
    const std::string what = "Das Dokument zu \"a.pdf\" (Element \"Angebot\") blieb bei einem "
                             "früheren Lauf ohne Antwort des Indexservers; die Suche im Archiv ";
    using Outcome = TElo::Lookup::Outcome;

    // Element id 4 and its name go into the lines. A single hit settles the doubt as Stored with
    // that object id.
    const Settlement found = SettleDoubt(doc, 4, "Angebot", {Outcome::Found, {123}, ""});
    EXPECT_EQ(found.kind, Settlement::Kind::Stored);
    EXPECT_EQ(found.objId, 123);
    EXPECT_EQ(found.line, what + "fand es als Dokument 123. Es wird nicht erneut importiert.");

    const Settlement absent = SettleDoubt(doc, 4, "Angebot", {Outcome::NotFound, {}, ""});
    EXPECT_EQ(absent.kind, Settlement::Kind::Abandoned);
    EXPECT_EQ(absent.line, what + "fand es nicht. Die Datei wird jetzt importiert.");

    // Several hits send the element to the error folder. The line lists the candidates and shows
    // --resolve with element id 4 to settle it by hand.
    const Settlement several = SettleDoubt(doc, 4, "Angebot", {Outcome::Several, {12, 15}, ""});
    EXPECT_EQ(several.kind, Settlement::Kind::ToError);
    EXPECT_EQ(several.line,
              what +
                  "fand mehrere passende Dokumente: 12, 15. Das Element wird in den "
                  "Fehlerordner verschoben: bitte im Archiv prüfen und mit \"qv_Inbridge_service "
                  "--resolve 4 DOKUMENT\" festhalten, welches es ist (oder mit \"--resolve 4 "
                  "none\", dass es keines ist); danach das Element zurückverschieben.");

    // A failed lookup gives ServerLost, and its line is the lookup's own message unchanged.
    const Settlement failed = SettleDoubt(doc, 4, "Angebot", {Outcome::Failed, {}, "weg"});
    EXPECT_EQ(failed.kind, Settlement::Kind::ServerLost);
    EXPECT_EQ(failed.line, "weg");
}

TEST(PlaceAfterFiles, DoubtThenFailureThenStoredFilesDecide) {
    ProfileFacts profile = Profile();
    const ArchivedFile a{1, 12, "a.pdf", false};
    const ArchivedFile b{2, 0, "b.pdf", false};

    // The three lists are stored files, files in doubt and failures. A file in doubt wins over a
    // failure, and the reason names the stored files, here "Dokument 12 (a.pdf)".
    const Placement doubt = PlaceAfterFiles(profile, "Belege", {{a}, {b}, {"abgelehnt"}});
    EXPECT_EQ(doubt.destination, Destination::Error);
    EXPECT_EQ(doubt.folder, "Fehler");
    EXPECT_EQ(doubt.reason,
              "Ein früherer Lauf endete beim Speichern von \"b.pdf\" (Element \"Belege\"), bevor "
              "der Indexserver antwortete; ob das Dokument im Archiv ist, ist unbekannt. Statt es "
              "womöglich doppelt zu archivieren, wird das Element in den Fehlerordner verschoben: "
              "bitte im Archiv nachsehen. Sicher archiviert: Dokument 12 (a.pdf). Wird das "
              "Element zurückverschoben, werden die Dateien, deren Speichern offen blieb, erneut "
              "importiert.");

    // Failure without doubt goes to Error. With stored files the reason says only the rest would
    // be imported again; without them it is the first failure alone, so "auch" is dropped.
    const Placement failedBeside = PlaceAfterFiles(profile, "Belege", {{a}, {}, {"abgelehnt"}});
    EXPECT_EQ(failedBeside.destination, Destination::Error);
    EXPECT_EQ(failedBeside.reason,
              "Das Element \"Belege\" wurde in den Fehlerordner verschoben; bereits archiviert: "
              "Dokument 12 (a.pdf). Wird es zurückverschoben, werden nur die übrigen Dateien "
              "importiert.");
    EXPECT_EQ(PlaceAfterFiles(profile, "Belege", {{}, {}, {"abgelehnt", "auch"}}).reason,
              "abgelehnt");

    // Stored files alone go to Processed, or to Deleted once deleteElements is set. With no files
    // at all the element stays.
    const Placement moved = PlaceAfterFiles(profile, "Belege", {{a}, {}, {}});
    EXPECT_EQ(moved.destination, Destination::Processed);
    EXPECT_EQ(moved.folder, "Erledigt");
    profile.deleteElements = true;
    EXPECT_EQ(PlaceAfterFiles(profile, "Belege", {{a}, {}, {}}).destination, Destination::Deleted);

    const Placement nothing = PlaceAfterFiles(profile, "Leer", {});
    EXPECT_EQ(nothing.destination, Destination::Stays);
    EXPECT_EQ(nothing.reason, "keine Datei zu archivieren");
}

TEST(WhereItEnds, AMoveIntoAFolderThatIsNotThereLeavesTheElement) {
    ProfileVerdict verdict;
    // With an empty ProfileVerdict, no folder is missing and placements pass through unchanged.
    const Placement processed{Destination::Processed, "Erledigt", ""};
    const Placement error{Destination::Error, "Fehler", "abgelehnt"};
    const Placement deleted{Destination::Deleted, "", ""};
    EXPECT_EQ(WhereItEnds(processed, verdict).destination, Destination::Processed);
    EXPECT_EQ(WhereItEnds(error, verdict).destination, Destination::Error);

    verdict.processedMissing = "Processed fehlt.";
    verdict.errorMissing = "Error fehlt.";
    const Placement stays = WhereItEnds(processed, verdict);
    EXPECT_EQ(stays.destination, Destination::Stays);
    EXPECT_EQ(stays.reason, "Processed fehlt.");
    const Placement errorStays = WhereItEnds(error, verdict);
    EXPECT_EQ(errorStays.destination, Destination::Stays);
    // The placement's reason and the missing-folder line are joined with ". ", so "abgelehnt" and
    // "Error fehlt." become "abgelehnt. Error fehlt.". Deleted needs no folder and is unaffected.
    EXPECT_EQ(errorStays.reason, "abgelehnt. Error fehlt.");
    EXPECT_EQ(WhereItEnds(deleted, verdict).destination, Destination::Deleted);
}

// A mask of Config.xml with these index items.
std::shared_ptr<IXMLMaskType> MaskOf(const std::string& items) {
    // Wraps the items in one profile's Mask of a Config.xml and returns that mask.
    const auto document = TQvInbridgeDocument::LoadFromText(
        "<qvInbridge><profiles><profile name=\"PDF\"><ELO><Mask value=\"5\">" + items +
            "</Mask></ELO></profile></profiles></qvInbridge>",
        "Config.xml");
    return document.Root()->profiles()->profile(0)->ELO()->Mask();
}

TEST(TwiceNamedMaskLines, InTheOrderThePassMeetsTheirSecondItem) {
    // Name 2 repeats first, at Betreff, and name 0 at Datum, so the result is 2, 0. The third 2,
    // at Zeit, adds no second entry. Distinct names give an empty list.
    EXPECT_THAT(TwiceNamedMaskLines(*MaskOf("<index name=\"0\">Von</index>"
                                            "<index name=\"2\">An</index>"
                                            "<index name=\"2\">Betreff</index>"
                                            "<index name=\"0\">Datum</index>"
                                            "<index name=\"2\">Zeit</index>")),
                ElementsAre(2, 0));
    EXPECT_THAT(TwiceNamedMaskLines(*MaskOf("<index name=\"0\">Von</index>"
                                            "<index name=\"1\">An</index>")),
                IsEmpty());
}

} // namespace
} // namespace qv
