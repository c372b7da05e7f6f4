/*
 * Pure decision functions behind an import pass and its test run. A profile is reduced to
 * ProfileFacts and judged for missing folders. Then each element's extraction result, the
 * journal's record of its files and an archive search answer are turned into a Placement and the
 * German log line that goes with it. WhereItEnds combines a Placement with the ProfileVerdict, so
 * a move into an absent folder becomes staying in place. Nothing keeps state between calls; the
 * only outside call is the folderExists callback.
 */
#include "service/ImportDecisions.h"

#include "common/MessageText.h"
#include "service/ProcessMode.h"

#include <algorithm>
#include <set>
#include <utility>

namespace qv {
namespace {

// "Profil "eMails": ".
std::string OfProfile(const ProfileFacts& profile) {
    return "Profil " + Quoted(profile.name) + ": ";
}

// Every error placement names the profile's Error folder, even an empty one; WhereItEnds later
// turns such a move into staying put.
Placement ToError(const ProfileFacts& profile, std::string reason) {
    return {Destination::Error, profile.error, std::move(reason)};
}

} // namespace

// Copies the profile's XML values into plain fields so the decisions work on values alone; Delete
// counts as set only when IsYes accepts its text.
ProfileFacts FactsOfProfile(const IXMLProfileType& profile) {
    const auto tobit = profile.Tobit();
    ProfileFacts facts;
    facts.name = profile.name();
    facts.process = profile.process();
    facts.source = tobit->Source();
    facts.processed = tobit->Processed();
    facts.error = tobit->Error();
    facts.filter = tobit->Filter();
    facts.deleteElements = IsYes(tobit->Delete());
    return facts;
}

// No line when Delete is set or a Processed folder is named; only when both are missing does the
// profile get this line, which JudgeProfile makes its leftAlone reason.
std::optional<std::string> WithoutProcessedLine(const ProfileFacts& profile) {
    if (profile.deleteElements || !profile.processed.empty())
        return std::nullopt;
    return OfProfile(profile) +
           "Es ist kein Ordner für verarbeitete Elemente (Processed) eingetragen und Delete ist "
           "nicht \"yes\". Die Elemente des Profils bleiben unberührt, damit sie nicht bei jedem "
           "Lauf erneut importiert werden.";
}

ProfileVerdict JudgeFolders(const ProfileFacts& profile,
                            const std::function<bool(const std::string&)>& folderExists) {
    ProfileVerdict verdict;
    // Set before the loop because the loop skips an empty Error path, so this default survives and
    // tells WhereItEnds that error moves will fail.
    if (profile.error.empty())
        verdict.errorMissing = kNoErrorFolder;
    // A folder of the profile that David does not have (a typo, a folder
    // renamed) is an error of the profile, never a quiet pass that finds
    // nothing. Without its source folder the profile is skipped; without its
    // processed or error folder it goes on, and the moves that fail say so.
    struct Folder {
        std::string path;
        const char* role;
        const char* consequence;
        std::string* missing;
    };
    // With Delete set the Processed path is blanked, so the loop never asks about a folder the
    // pass will not use.
    const Folder folders[] = {
        {profile.source, "Quellordner", "Das Profil wird übersprungen, bis es den Ordner gibt.",
         &verdict.leftAlone},
        {profile.deleteElements ? std::string() : profile.processed,
         "Ordner für verarbeitete Elemente (Processed)",
         "Archivierte Elemente können nicht verschoben werden und bleiben im Quellordner.",
         &verdict.processedMissing},
        {profile.error, "Fehlerordner (Error)", "Elemente mit Fehler bleiben im Quellordner.",
         &verdict.errorMissing},
    };
    for (const Folder& folder : folders) {
        // Empty paths are never asked for; folderExists is called at most once per folder, in
        // source, Processed, Error order.
        if (folder.path.empty() || folderExists(folder.path))
            continue;
        // The same text goes into lines and into the field the folder points at: a missing source
        // folder fills leftAlone so the whole profile is skipped, while a missing Processed or
        // Error folder only records why its moves will fail.
        verdict.lines.push_back(OfProfile(profile) + "Den " + folder.role + " " +
                                Quoted(folder.path) + " gibt es in David nicht. " +
                                folder.consequence);
        *folder.missing = verdict.lines.back();
    }
    return verdict;
}

ProfileVerdict JudgeProfile(const ProfileFacts& profile,
                            const std::function<bool(const std::string&)>& folderExists) {
    // Checked first, so a profile without Processed never triggers folder queries and its verdict
    // holds just this one line.
    if (auto line = WithoutProcessedLine(profile)) {
        ProfileVerdict verdict;
        verdict.leftAlone = *line;
        verdict.lines.push_back(std::move(*line));
        return verdict;
    }
    return JudgeFolders(profile, folderExists);
}

ExtractionVerdict JudgeExtraction(const ProfileFacts& profile, bool extracted,
                                  const std::string& davidText) {
    ExtractionVerdict verdict;
    // The extraction kind derived from the profile's process number decides how David's text is
    // read.
    switch (ModeOf(profile.process).extraction) {
    case Extraction::WholeElement:
        // For a whole element David's text only serves as the failure reason; on success it is
        // dropped and no note is set.
        verdict.failed = !extracted;
        verdict.failure = extracted ? std::string() : davidText;
        return verdict;
    case Extraction::Attachments:
        // For attachments David's text is kept as note even when extraction succeeded, so the pass
        // still logs what David said about the attachments.
        verdict.note = davidText;
        verdict.failed = !extracted;
        if (extracted)
            return verdict;
        // Attachments, but none the filter takes: the element goes to the
        // error folder with a reason, not with an empty line.
        verdict.failure = !davidText.empty()
                              ? davidText
                              : "Kein Anhang des Elements passt zum Filter " +
                                    Quoted(profile.filter) +
                                    "; das Element wird in den Fehlerordner verschoben.";
        return verdict;
    case Extraction::Unknown:
        break;
    }
    // Reached for Unknown and for any value the switch does not name: the element always fails,
    // e.g. process 5 gives "Die Verarbeitungsart 5 ist unbekannt".
    verdict.failed = true;
    verdict.failure = OfProfile(profile) + "Die Verarbeitungsart " +
                      std::to_string(profile.process) +
                      " ist unbekannt (erlaubt sind 0, 1 und 2). Das Element wird in den "
                      "Fehlerordner verschoben.";
    return verdict;
}

const JournalDocument* DocumentOfContent(const std::optional<JournalElement>& known,
                                         const std::string& hash) {
    // No journal entry for the element means none of its contents is known.
    if (!known)
        return nullptr;
    const auto& docs = known->documents;
    // The first document with this SHA-256 is taken; the pointer refers into the optional's vector
    // and stays valid only while `known` lives unchanged.
    const auto it = std::find_if(docs.begin(), docs.end(),
                                 [&](const JournalDocument& d) { return d.hash == hash; });
    return it == docs.end() ? nullptr : &*it;
}

bool SearchedFirst(const JournalDocument& document) {
    // Both conditions are needed: a document in doubt without a fingerprint cannot be searched for
    // and is left to PlaceAfterFiles instead.
    return document.InDoubt() && document.fingerprint.has_value();
}

Settlement SettleDoubt(const JournalDocument& document, std::int64_t elementNumber,
                       const std::string& subject, const TElo::Lookup& lookup) {
    // Common start of the Found, NotFound and Several lines; it ends with "die Suche im Archiv "
    // so each case completes the sentence.
    const std::string what = DocumentOfElement(document.fileName, subject) +
                             " blieb bei einem früheren Lauf ohne Antwort des Indexservers; die "
                             "Suche im Archiv ";
    Settlement settlement;
    switch (lookup.outcome) {
    case TElo::Lookup::Outcome::Found:
        settlement.kind = Settlement::Kind::Stored;
        // The first id of the answer is taken as the stored document's id.
        settlement.objId = lookup.objIds.front();
        settlement.line = what + "fand es als Dokument " + std::to_string(settlement.objId) +
                          ". Es wird nicht erneut importiert.";
        return settlement;
    case TElo::Lookup::Outcome::NotFound:
        settlement.kind = Settlement::Kind::Abandoned;
        settlement.line = what + "fand es nicht. Die Datei wird jetzt importiert.";
        return settlement;
    case TElo::Lookup::Outcome::Several:
        settlement.kind = Settlement::Kind::ToError;
        // All ids stay in the line so a person can choose one with --resolve; the document remains
        // in doubt.
        settlement.line = SeveralFoundLine(what, elementNumber, lookup.objIds);
        return settlement;
    case TElo::Lookup::Outcome::Failed:
        break;
    }
    // Failed and any unnamed outcome count as a lost server; the line is the lookup's own error
    // text with no prefix added.
    settlement.kind = Settlement::Kind::ServerLost;
    settlement.line = lookup.errorText;
    return settlement;
}

std::string DocumentOfElement(const std::string& fileName, const std::string& subject) {
    return "Das Dokument zu " + Quoted(fileName) + " (Element " + Quoted(subject) + ")";
}

std::string SeveralFoundLine(const std::string& what, std::int64_t elementNumber,
                             const std::vector<std::int32_t>& objIds) {
    std::string list;
    // Joined with ", " and no trailing separator: ids 12 and 15 give "12, 15".
    for (const std::int32_t id : objIds)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    const std::string number = std::to_string(elementNumber);
    return what + "fand mehrere passende Dokumente: " + list +
           ". Das Element wird in den Fehlerordner verschoben: bitte im Archiv prüfen und mit "
           "\"qv_Inbridge_service --resolve " +
           number + " DOKUMENT\" festhalten, welches es ist (oder mit \"--resolve " + number +
           " none\", dass es keines ist); danach das Element zurückverschieben.";
}

Placement PlaceInErrorFolder(const ProfileFacts& profile, const std::string& line) {
    return ToError(profile, line);
}

Placement PlaceAfterFiles(const ProfileFacts& profile, const std::string& subject,
                          const FilesOutcome& files) {
    // The order of checks sets precedence: doubtful files outrank failures, failures outrank
    // stored files. One stored file plus one failure gives ToErrorWithStoredLine with moved true;
    // a failure alone gives its own line.
    if (!files.doubtful.empty())
        return ToError(profile, InDoubtLine(subject, files.doubtful, files.stored));
    if (!files.failures.empty())
        return ToError(profile, files.stored.empty()
                                    ? files.failures.front()
                                    : ToErrorWithStoredLine(subject, files.stored, true));
    if (!files.stored.empty())
        return profile.deleteElements ? Placement{Destination::Deleted, {}, {}}
                                      : Placement{Destination::Processed, profile.processed, {}};
    // The pass writes no line for it.
    return {Destination::Stays, {}, "keine Datei zu archivieren"};
}

Placement WhereItEnds(const Placement& placement, const ProfileVerdict& verdict) {
    // Only Processed and Error moves can fail for a missing folder; Deleted and Stays pass through
    // unchanged.
    if (placement.destination == Destination::Processed && !verdict.processedMissing.empty())
        return {Destination::Stays, {}, verdict.processedMissing};
    // The placement's reason is kept and the cause of the failed move appended, e.g. an extraction
    // failure followed by kNoErrorFolder when no Error folder is set.
    if (placement.destination == Destination::Error && !verdict.errorMissing.empty())
        return {Destination::Stays, {}, Sentence(placement.reason) + " " + verdict.errorMissing};
    return placement;
}

std::string DocumentList(const std::vector<ArchivedFile>& files) {
    std::string text;
    // Each entry reads "Dokument <objId> (<fileName>)"; for a file only the test run would store,
    // the id shows as 0.
    for (const ArchivedFile& file : files)
        text += (text.empty() ? "" : ", ") + ("Dokument " + std::to_string(file.objId)) + " (" +
                file.fileName + ")";
    return text;
}

std::string FinishLine(const ProfileFacts& profile) {
    // Matches PlaceAfterFiles: delete when Delete is set, otherwise the move into the profile's
    // Processed folder.
    return profile.deleteElements ? "Lösche Element."
                                  : "Verschiebe in Processed: " + profile.processed;
}

std::string FinishFailedLine(const ProfileFacts& profile, const std::string& subject,
                             const std::vector<ArchivedFile>& stored,
                             const std::string& davidText) {
    // One flag picks both verbs, so the failure and the retry the line announces always name the
    // same action.
    const bool deleting = profile.deleteElements;
    return "Das Element " + Quoted(subject) + " ist archiviert als " + DocumentList(stored) +
           ", konnte aber nicht " + (deleting ? "gelöscht" : "verschoben") +
           " werden: " + Sentence(davidText) + " Der nächste Lauf versucht erneut, es zu " +
           (deleting ? "löschen" : "verschieben") + ", und importiert es nicht erneut.";
}

std::string ToErrorWithStoredLine(const std::string& subject,
                                  const std::vector<ArchivedFile>& stored, bool moved) {
    // With moved false the line says the element stays in its folder, for when the move into the
    // error folder was not done.
    return "Das Element " + Quoted(subject) +
           (moved ? " wurde in den Fehlerordner verschoben" : " bleibt im Ordner") +
           "; bereits archiviert: " + DocumentList(stored) +
           ". Wird es zurückverschoben, werden nur die übrigen Dateien importiert.";
}

// A document in doubt from a journal that did not yet record what
// identifies it cannot be looked up: rather than risk a second copy, the
// element goes to the error folder for a person to check. Moved back, it
// gets the files that are not safely archived.
std::string InDoubtLine(const std::string& subject, const std::vector<ArchivedFile>& doubtful,
                        const std::vector<ArchivedFile>& stored) {
    std::string files;
    // Only the files left in doubt are named here; safely stored ones are appended afterwards, and
    // only when there are any.
    for (const ArchivedFile& file : doubtful)
        files += (files.empty() ? "" : ", ") + Quoted(file.fileName);
    std::string line = "Ein früherer Lauf endete beim Speichern von " + files + " (Element " +
                       Quoted(subject) +
                       "), bevor der Indexserver antwortete; ob das Dokument im Archiv ist, "
                       "ist unbekannt. Statt es womöglich doppelt zu archivieren, wird das "
                       "Element in den Fehlerordner verschoben: bitte im Archiv nachsehen.";
    if (!stored.empty())
        line += " Sicher archiviert: " + DocumentList(stored) + ".";
    line += " Wird das Element zurückverschoben, werden die Dateien, deren Speichern offen "
            "blieb, erneut importiert.";
    return line;
}

std::string ServerLostLine(const ProfileFacts& profile, const std::string& reason,
                           std::int32_t left, const std::string& subject) {
    // The count and the first waiting subject tell which elements remain in the source folder for
    // the next pass.
    return OfProfile(profile) + "Der Indexserver ist nicht erreichbar: " + Sentence(reason) +
           " Die " + std::to_string(left) + " noch nicht verarbeiteten Elemente (ab " +
           Quoted(subject) + ") bleiben im Ordner " + Quoted(profile.source) +
           " und werden beim nächsten Lauf verarbeitet.";
}

std::vector<std::int32_t> TwiceNamedMaskLines(const IXMLMaskType& mask) {
    std::set<std::int32_t> seen;
    std::set<std::int32_t> twice;
    std::vector<std::int32_t> lines;
    // seen catches each repeat and twice lists a line only once: names 3, 5, 3, 3, 5 give [3, 5],
    // each added when its second item is met.
    for (std::int32_t i = 0; i < mask.Count(); ++i) {
        const std::int32_t line = mask.index(i)->name();
        if (!seen.insert(line).second && twice.insert(line).second)
            lines.push_back(line);
    }
    return lines;
}

std::string TwiceNamedMaskLineText(const std::string& profileName, std::int32_t line) {
    return "Profil " + Quoted(profileName) + ": Die Maskenzeile " + std::to_string(line) +
           " ist mehrfach belegt.";
}

std::string PassFailedLine(const std::string& message) {
    // Fixed prefix that marks the pass-ending failure in the log; the message follows unchanged.
    return "Fehler in RunImport. Meldung: " + message;
}

} // namespace qv
