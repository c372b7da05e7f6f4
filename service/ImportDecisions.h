#pragma once
// The decisions of an import pass, in one place for the pass and the profile
// test run: pure functions over what is known of a profile and of an element
// (its files and what the import journal knows of each, how its extraction
// ended, what a search of the archive answered) that say what is stored,
// where the element goes and which line the log gets. The pass
// (U_RunImport.cpp) acts on them; the test run (DryRun.cpp) reports them, so
// that it tells what a pass would do by construction. Nothing here calls
// David, the archive or the journal.

#include "config/config.h"
#include "elo/U_ELO.h"
#include "journal/ImportJournal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// ---------------------------------------------------------------- a profile

// What the decisions take of a profile (Profile, Profile/Tobit).
struct ProfileFacts {
    std::string name;
    // Profile/process: 0 e-mails, 1 faxes, 2 e-mail attachments.
    std::int32_t process = 0;
    std::string source;
    std::string processed;
    std::string error;
    // The attachment filter (process 2).
    std::string filter;
    // Delete "yes": an archived element is deleted, not moved into Processed.
    bool deleteElements = false;
};

ProfileFacts FactsOfProfile(const IXMLProfileType& profile);

// What the pass makes of an active profile before it lists the source folder.
struct ProfileVerdict {
    // The lines the pass logs as errors of the profile, in order.
    std::vector<std::string> lines;
    // The line (one of `lines`) for which the pass leaves every element of
    // the profile where it is; empty: it handles them.
    std::string leftAlone;
    // Why a move into Processed or Error would fail (the pass tries it, the
    // move fails, the element stays in its folder); empty: it would not. For
    // a folder David does not have it is the pass's line, for an empty Error
    // folder kNoErrorFolder.
    std::string processedMissing;
    std::string errorMissing;
};

// Processed is needed unless Delete is "yes": the pass's line when it is
// not, with which the pass leaves every element of the profile where it is.
std::optional<std::string> WithoutProcessedLine(const ProfileFacts& profile);

// The profile's folders as the pass judges them: a source folder that David
// does not have skips the profile; a missing Processed or Error folder is
// logged and the pass goes on. `folderExists` says whether David has the
// folder a path names; it is asked as the pass asks it.
ProfileVerdict JudgeFolders(const ProfileFacts& profile,
                            const std::function<bool(const std::string&)>& folderExists);

// Both in the pass's order: without Processed (WithoutProcessedLine) no
// folder is asked for.
ProfileVerdict JudgeProfile(const ProfileFacts& profile,
                            const std::function<bool(const std::string&)>& folderExists);

// The test run's words for an empty Error folder: the pass writes no line
// of its own, its move fails with David's.
inline constexpr char kNoErrorFolder[] =
    "Es ist kein Fehlerordner (Error) eingetragen; ein Element mit Fehler bliebe in seinem "
    "Ordner.";

// ------------------------------------------------------------- an extraction

// How the extraction of an element's files ended.
struct ExtractionVerdict {
    // What David said about the attachments (an empty one, or why there are
    // none): the pass logs it as an error first. Empty: nothing.
    std::string note;
    // The element goes into the error folder with `failure` as its line.
    bool failed = false;
    std::string failure;
};

// `extracted` and `davidText` as ExtractFiles (ProcessMode.h) answered.
ExtractionVerdict JudgeExtraction(const ProfileFacts& profile, bool extracted,
                                  const std::string& davidText);

// ------------------------------------------ what the journal knows of a file

// The element's journal document with this content (the file's SHA-256);
// none when the content is new to the journal.
const JournalDocument* DocumentOfContent(const std::optional<JournalElement>& known,
                                         const std::string& hash);

// A document an earlier pass left in doubt with a record of what identifies
// it: the pass searches the archive for it before anything else happens to
// the element. One in doubt without that record cannot be searched for and
// sends its element into the error folder (PlaceAfterFiles).
bool SearchedFirst(const JournalDocument& document);

// What the archive's answer makes of a document that is searched first.
struct Settlement {
    enum class Kind {
        // Found once: it counts as stored as `objId`; note, script and move follow.
        Stored,
        // Not there: the journal forgets the attempt and the file is imported.
        Abandoned,
        // Found several times: the element goes into the error folder for a
        // person to decide (--resolve); the document stays in doubt.
        ToError,
        // The search failed: the element and the rest of the profile wait
        // for the next pass (ServerLostLine).
        ServerLost,
    };
    Kind kind = Kind::ServerLost;
    std::int32_t objId = 0;
    // The pass's line: level 1 for Stored and Abandoned, an error for
    // ToError; for ServerLost why the search failed.
    std::string line;
};

// `elementNumber` is the element's number in the journal (for --resolve).
Settlement SettleDoubt(const JournalDocument& document, std::int64_t elementNumber,
                       const std::string& subject, const TElo::Lookup& lookup);

// "Das Dokument zu "a.pdf" (Element "Angebot")".
std::string DocumentOfElement(const std::string& fileName, const std::string& subject);

// `what` + "fand mehrere passende Dokumente: 12, 15. Das Element wird in den
// Fehlerordner verschoben: …" with the --resolve calls for `elementNumber`.
std::string SeveralFoundLine(const std::string& what, std::int64_t elementNumber,
                             const std::vector<std::int32_t>& objIds);

// ------------------------------------------------- where the element goes

// A file of the element that is in the archive (stored by this pass or an
// earlier one), or whose storing an earlier pass left in doubt.
struct ArchivedFile {
    std::int64_t journalId = 0;
    // 0 for a file in doubt, and in the test run for one it would store.
    std::int32_t objId = 0;
    std::string fileName;
    bool scriptPending = false;
};

// What became of the element's files (in the test run: what would).
struct FilesOutcome {
    std::vector<ArchivedFile> stored;
    // In doubt from an earlier pass, without a record to search for.
    std::vector<ArchivedFile> doubtful;
    // The lines of the files that failed (a refusal of the archive, a file
    // that cannot be read), in order.
    std::vector<std::string> failures;
};

enum class Destination { Deleted, Processed, Error, Stays };

struct Placement {
    Destination destination = Destination::Stays;
    // The David folder it is moved into (Processed, Error).
    std::string folder;
    // Why it goes into the error folder or stays: the pass's line where the
    // pass writes one.
    std::string reason;
};

// Into the error folder with `line` before the element's files are stored:
// its extraction or fields failed (the line says why), or a document in
// doubt was found several times (Settlement::Kind::ToError).
Placement PlaceInErrorFolder(const ProfileFacts& profile, const std::string& line);

// After the element's last file: into the error folder when a file is in
// doubt without a record or a file failed; otherwise deleted or moved into
// Processed when a file is in the archive; left where it is when the element
// has no file.
Placement PlaceAfterFiles(const ProfileFacts& profile, const std::string& subject,
                          const FilesOutcome& files);

// Where the element ends up when the pass carries `placement` out: a move into
// a folder that is empty or not in David fails, and the element stays in its
// folder.
Placement WhereItEnds(const Placement& placement, const ProfileVerdict& verdict);

// ---------------------------------------------------- the lines of the pass

// "Dokument 12 (a.pdf), Dokument 13 (b.pdf)".
std::string DocumentList(const std::vector<ArchivedFile>& files);

// Level 2, before the element is deleted or moved into Processed.
std::string FinishLine(const ProfileFacts& profile);

// The delete or move after a complete check-in failed with `davidText`.
std::string FinishFailedLine(const ProfileFacts& profile, const std::string& subject,
                             const std::vector<ArchivedFile>& stored, const std::string& davidText);

// A file failed, others are stored: the element was `moved` into the error
// folder or stays.
std::string ToErrorWithStoredLine(const std::string& subject,
                                  const std::vector<ArchivedFile>& stored, bool moved);

// A file in doubt without a record sends the element into the error folder.
std::string InDoubtLine(const std::string& subject, const std::vector<ArchivedFile>& doubtful,
                        const std::vector<ArchivedFile>& stored);

// The Indexserver failed (`reason`) at the element `subject`; `left`
// elements, this one included, wait for the next pass.
std::string ServerLostLine(const ProfileFacts& profile, const std::string& reason,
                           std::int32_t left, const std::string& subject);

// The mask lines that two or more index items name, in the order the pass
// meets their second item; empty when each names its own.
std::vector<std::int32_t> TwiceNamedMaskLines(const IXMLMaskType& mask);

// Storing the first new file with such a mask ends the whole pass at the
// first of them, with PassFailedLine of this text.
std::string TwiceNamedMaskLineText(const std::string& profileName, std::int32_t line);

// The line that ends a pass on an unexpected failure.
std::string PassFailedLine(const std::string& message);

} // namespace qv
