#pragma once
// What a profile test run found: per profile the elements it would import,
// with their files, short names and index values, where each would go
// afterwards, and the problems found before they happen. The service prints
// it as text or JSON (--dry-run [--json]); the configuration program reads
// the JSON back.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct DryRunIndexLine {
    // The mask line's position (Mask/index/name) and its name in the mask
    // (empty when the mask has no such line).
    std::int32_t line = 0;
    std::string lineName;
    std::string value;
};

// A file that would be checked in as one document.
struct DryRunFile {
    std::string name;
    std::uint64_t size = 0;
    std::string shortName;
    std::vector<DryRunIndexLine> indexLines;
    // The import journal knows this content of the element: stored as this
    // document by an earlier pass (it is not checked in again), or in doubt
    // (a pass ended while storing it).
    std::int32_t archivedAs = 0;
    bool inDoubt = false;
    // In doubt, with what identifies the document recorded: the pass looks
    // for it in the archive first and imports it only when it is not there
    // (the test run searches as the pass does: found, it is `archivedAs`;
    // not found, it is to `store`).
    bool searchFirst = false;
    // The pass checks it in as a new document.
    bool store = false;
};

// Where the element would go after its files.
enum class DryRunOutcome {
    Deleted,   // deleted in David
    Processed, // moved into the Processed folder
    Error,     // moved into the Error folder (reason in `reason`)
    Stays,     // left where it is (reason in `reason`)
    Taken,     // an earlier profile of the run takes it (its name in `folder`)
};

struct DryRunElement {
    std::string subject;
    std::string sender;
    // "dd.mm.yyyy hh:nn:ss"
    std::string date;
    std::vector<DryRunFile> files;
    // Shortened to a few hundred characters.
    std::string stickyNote;
    std::string additionalText;
    DryRunOutcome outcome = DryRunOutcome::Stays;
    // The David folder it would be moved to (Processed or Error).
    std::string folder;
    std::string reason;
};

struct DryRunProfile {
    std::string name;
    bool active = true;
    std::int32_t process = 0;
    std::string source;
    std::int32_t maskId = 0;
    // Empty when the Indexserver knows no such mask.
    std::string maskName;
    std::int32_t targetId = 0;
    // Empty when the Indexserver knows no such folder.
    std::string targetName;
    std::vector<DryRunElement> elements;
    // German sentences, one per problem.
    std::vector<std::string> problems;
};

struct DryRunReport {
    // Problems that concern the whole run (the login, the configuration).
    std::vector<std::string> problems;
    std::vector<DryRunProfile> profiles;

    bool HasProblems() const;
};

// What the element counts of a profile add up to, for summaries.
struct DryRunSummary {
    std::int32_t elements = 0;
    std::int32_t documents = 0;
    std::int32_t deleted = 0;
    std::int32_t processed = 0;
    std::int32_t toError = 0;
    std::int32_t staying = 0;
    std::int32_t taken = 0;
};
DryRunSummary SummaryOf(const DryRunProfile& profile);
// The summary as a sentence ("5 Elemente, 4 Dokumente würden archiviert;
// danach 0 gelöscht, 4 nach Processed, …").
std::string SummaryText(const DryRunProfile& profile);

// The German name of an outcome with its folder or reason
// ("wird gelöscht", "nach Processed: Erledigt", "nach Error: Fehler (…)",
// "schon vom Profil "Rechnungen" übernommen").
std::string OutcomeText(const DryRunElement& element);

// A report that a text of the configuration program could not be read as JSON.
class DryRunFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string DryRunReportToJson(const DryRunReport& report);
// Throws DryRunFormatError (German) when `json` is no report.
DryRunReport DryRunReportFromJson(std::string_view json);

// The readable form: per profile its elements, then a summary and the
// problems.
std::string DryRunReportText(const DryRunReport& report);

} // namespace qv
