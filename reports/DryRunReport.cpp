/*
 * Converts the dry-run report to and from JSON and renders it as German text. One name table maps
 * outcomes in both directions, and the NLOHMANN macros build the struct conversions on top of it,
 * so DryRunReportToJson and DryRunReportFromJson use the same keys. DryRunReportText walks the
 * report, then its profiles, elements and files in order. For each file, JournalNote explains what
 * the journal knows, and each profile ends with SummaryText, which rests on the counts from
 * SummaryOf.
 */
#include "reports/DryRunReport.h"

#include "common/MessageText.h"
#include "reports/ServiceJson.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace qv {

namespace {

// The outcomes by their JSON names.
constexpr std::pair<DryRunOutcome, const char*> kOutcomeNames[] = {
    {DryRunOutcome::Stays, "stays"},         {DryRunOutcome::Deleted, "deleted"},
    {DryRunOutcome::Processed, "processed"}, {DryRunOutcome::Error, "error"},
    {DryRunOutcome::Taken, "taken"},
};

} // namespace

// An unknown name is an error, not the first outcome of the list. The names
// are the ones the JSON library looks for.
// NOLINTNEXTLINE(readability-identifier-naming)
void to_json(nlohmann::json& json, const DryRunOutcome& outcome) {
    // A linear scan of the five entries; the matching name is written as a JSON string such as
    // "processed".
    for (const auto& [value, name] : kOutcomeNames)
        if (value == outcome)
            json = name;
}

// NOLINTNEXTLINE(readability-identifier-naming)
void from_json(const nlohmann::json& json, DryRunOutcome& outcome) {
    // get<std::string> throws the library's type error when the value is not a string, before any
    // name is compared.
    const std::string name = json.get<std::string>();
    for (const auto& [value, known] : kOutcomeNames)
        if (name == known) {
            outcome = value;
            return;
        }
    throw DryRunFormatError("Das Ergebnis des Profiltests ist nicht lesbar: unbekannter Verbleib " +
                            json.dump() + ".");
}

// With the WITH_DEFAULT variant, a key missing from the JSON leaves the member at the value of a
// default-constructed object: a file without "searchFirst" reads as false, and an element without
// "outcome" reads as Stays.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DryRunIndexLine, line, lineName, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DryRunFile, name, size, shortName, indexLines,
                                                archivedAs, inDoubt, searchFirst, store)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DryRunElement, subject, sender, date, files,
                                                stickyNote, additionalText, outcome, folder, reason)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DryRunProfile, name, active, process, source,
                                                maskId, maskName, targetId, targetName, elements,
                                                problems)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DryRunReport, problems, profiles)

namespace {

constexpr int kJsonIndent = 2;

// What the search for a document in doubt found; nothing when the element
// went elsewhere before its files.
std::string SearchResult(const DryRunFile& file) {
    // Example: a searched file found as document 4711 gives " und findet es als Dokument 4711";
    // one not found but to be stored gives " und findet es nicht"; with neither, nothing is added.
    if (file.archivedAs != 0)
        return " und findet es als Dokument " + std::to_string(file.archivedAs);
    return file.store ? " und findet es nicht" : "";
}

std::string JournalNote(const DryRunFile& file) {
    // The order matters. A file with searchFirst is also in doubt, so testing inDoubt first would
    // hide the search and its result. archivedAs comes last because a successful search also sets
    // it.
    if (file.searchFirst)
        return ", Speichern blieb bei einem früheren Lauf ohne Antwort: der Lauf sucht das "
               "Dokument zuerst im Archiv" +
               SearchResult(file);
    if (file.inDoubt)
        return ", Speichern durch einen früheren Lauf unterbrochen";
    if (file.archivedAs != 0)
        return ", bereits archiviert als Dokument " + std::to_string(file.archivedAs);
    return {};
}

void WriteElement(std::ostringstream& out, std::size_t number, const DryRunElement& element) {
    out << "\n  Element " << number << ": " << Quoted(element.subject) << "\n";
    out << "    Von: " << element.sender << "\n";
    out << "    Datum: " << element.date << "\n";
    if (element.files.empty())
        out << "    Dateien: keine\n";
    for (const DryRunFile& file : element.files) {
        out << "    Datei: " << file.name << " (" << file.size << " Bytes)" << JournalNote(file)
            << "\n";
        out << "      Kurzbezeichnung: " << file.shortName << "\n";
        // The line name and its parentheses are left out when the mask has no such line.
        for (const DryRunIndexLine& line : file.indexLines)
            out << "      Zeile " << line.line
                << (line.lineName.empty() ? "" : " (" + line.lineName + ")") << ": " << line.value
                << "\n";
    }
    if (!element.stickyNote.empty())
        out << "    Haftnotiz: " << element.stickyNote << "\n";
    if (!element.additionalText.empty())
        out << "    Zusatztext: " << element.additionalText << "\n";
    out << "    Danach: " << OutcomeText(element) << "\n";
}

void WriteProfile(std::ostringstream& out, const DryRunProfile& profile) {
    out << "\nProfil " << Quoted(profile.name) << (profile.active ? "" : " (inaktiv)")
        << ": Ordner " << Quoted(profile.source) << ", Verarbeitungsart " << profile.process
        << "\n";
    out << "  Maske: " << profile.maskId
        << (profile.maskName.empty() ? "" : " (" + profile.maskName + ")") << "\n";
    out << "  Zielordner: " << profile.targetId
        << (profile.targetName.empty() ? "" : " (" + profile.targetName + ")") << "\n";
    // Elements are numbered from 1 in report order.
    for (std::size_t i = 0; i < profile.elements.size(); ++i)
        WriteElement(out, i + 1, profile.elements[i]);
    out << "\n  Zusammenfassung: " << SummaryText(profile) << "\n";
    if (profile.problems.empty())
        out << "  Keine Probleme gefunden.\n";
    for (const std::string& problem : profile.problems)
        out << "  Problem: " << problem << "\n";
}

} // namespace

bool DryRunReport::HasProblems() const {
    // True when the run itself or any profile lists a problem; elements alone never make it true.
    return !problems.empty() ||
           std::any_of(profiles.begin(), profiles.end(),
                       [](const DryRunProfile& p) { return !p.problems.empty(); });
}

DryRunSummary SummaryOf(const DryRunProfile& profile) {
    DryRunSummary sum;
    for (const DryRunElement& element : profile.elements) {
        ++sum.elements;
        switch (element.outcome) {
        case DryRunOutcome::Deleted:
            ++sum.deleted;
            break;
        case DryRunOutcome::Processed:
            ++sum.processed;
            break;
        case DryRunOutcome::Error:
            ++sum.toError;
            break;
        case DryRunOutcome::Stays:
            ++sum.staying;
            break;
        case DryRunOutcome::Taken:
            ++sum.taken;
            break;
        }
        // Only elements that are deleted or processed after their files add documents, and only
        // files not already archived. Example: a Processed element with three files, one of them
        // with archivedAs 17, adds 2. Elements that stay, go to Error or are taken add none.
        if (element.outcome == DryRunOutcome::Deleted ||
            element.outcome == DryRunOutcome::Processed)
            sum.documents += static_cast<std::int32_t>(
                std::count_if(element.files.begin(), element.files.end(),
                              [](const DryRunFile& f) { return f.archivedAs == 0; }));
    }
    return sum;
}

std::string SummaryText(const DryRunProfile& profile) {
    const DryRunSummary sum = SummaryOf(profile);
    std::string text = std::to_string(sum.elements) + " Elemente, " +
                       std::to_string(sum.documents) + " Dokumente würden archiviert; danach " +
                       std::to_string(sum.deleted) + " gelöscht, " + std::to_string(sum.processed) +
                       " nach Processed, " + std::to_string(sum.toError) + " nach Error, " +
                       std::to_string(sum.staying) + " bleiben im Ordner";
    // The part about taken elements is added only when at least one element is taken.
    if (sum.taken > 0)
        text += ", " + std::to_string(sum.taken) + " übernimmt ein früheres Profil";
    return text + ".";
}

std::string OutcomeText(const DryRunElement& element) {
    // The reason is used only by the Error and Stays texts; the Taken text reads the profile name
    // from `folder`.
    const std::string reason = element.reason.empty() ? "" : " (" + element.reason + ")";
    switch (element.outcome) {
    case DryRunOutcome::Deleted:
        return "wird gelöscht";
    case DryRunOutcome::Processed:
        return "nach Processed: " + element.folder;
    case DryRunOutcome::Error:
        return "nach Error: " + element.folder + reason;
    case DryRunOutcome::Stays:
        return "bleibt im Ordner" + reason;
    case DryRunOutcome::Taken:
        return "schon vom Profil " + Quoted(element.folder) + " übernommen";
    }
    // Reached only for a value outside the five enumerators.
    return {};
}

std::string DryRunReportToJson(const DryRunReport& report) {
    // Texts that are not UTF-8 are written with replacement characters
    // rather than failing the whole report.
    return nlohmann::json(report).dump(kJsonIndent, ' ', false,
                                       nlohmann::json::error_handler_t::replace);
}

DryRunReport DryRunReportFromJson(std::string_view json) {
    try {
        // A ServiceJsonError is rethrown as DryRunFormatError with this report's German prefix and
        // a closing full stop.
        return ReadServiceJson<DryRunReport>(json);
    } catch (const ServiceJsonError& e) {
        throw DryRunFormatError(std::string("Das Ergebnis des Profiltests ist nicht lesbar: ") +
                                e.what() + ".");
    }
}

std::string DryRunReportText(const DryRunReport& report) {
    std::ostringstream out;
    // The heading is always written. The note on missing profiles is written only when the report
    // has neither profiles nor run problems.
    out << "Profiltest (es wird nichts verändert)\n";
    for (const std::string& problem : report.problems)
        out << "Problem: " << problem << "\n";
    for (const DryRunProfile& profile : report.profiles)
        WriteProfile(out, profile);
    if (report.profiles.empty() && report.problems.empty())
        out << "Es ist kein aktives Profil eingetragen.\n";
    return out.str();
}

} // namespace qv
