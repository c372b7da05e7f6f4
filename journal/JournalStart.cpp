/*
 * Decides how a pass may open the import journal, using a small trace file beside it as proof that
 * a journal has existed. OpenPassJournal reads the trace and checks for a missing or empty journal
 * before it constructs TImportJournal. It refuses when the journal is gone but the trace remains;
 * otherwise it writes or keeps the trace, which also records whether archive lookups before
 * storing are due. EndJournalLookups clears that flag after a clean pass, and ForgetLostJournal
 * deletes the trace so that the next OpenPassJournal starts a fresh journal with lookups.
 */
#include "journal/JournalStart.h"

#include "common/DateTime.h"
#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/platform/AtomicFile.h"

#include <chrono>
#include <filesystem>

namespace qv {
namespace {

constexpr const char* kTraceFileName = "journal-created";
constexpr std::string_view kCreatedKey = "Importjournal angelegt: ";
constexpr std::string_view kLookupLine = "Suche im Archiv vor dem Speichern: ja";
// The command that starts a new journal on purpose.
constexpr const char* kNewJournalCommand = "qv_Inbridge_service --new-journal";

struct Trace {
    bool present = false;
    std::string created;
    bool lookups = false;
};

// A trace that cannot be read counts as absent. The creation text runs to the end of its line;
// when there is no newline, substr clamps the oversized count and takes the rest of the text.
Trace ReadTrace(const std::string& fileName) {
    std::string text;
    if (platform::ReadWholeFile(JournalTraceFile(fileName), text) != 0)
        return {};
    Trace trace{true, {}, text.find(kLookupLine) != std::string::npos};
    if (const auto at = text.find(kCreatedKey); at != std::string::npos)
        trace.created = text.substr(at + kCreatedKey.size(),
                                    text.find('\n', at) - at - kCreatedKey.size());
    return trace;
}

std::string NowText() {
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", ToLocal(std::chrono::system_clock::now()));
}

void WriteTrace(const std::string& fileName, const std::string& created, bool lookups) {
    std::string text = std::string(kCreatedKey) + created + "\n";
    if (lookups)
        text += std::string(kLookupLine) + "\n";
    if (const int error = platform::ReplaceFileAtomically(JournalTraceFile(fileName), text,
                                                          platform::NewFileAccess::OwnerOnly))
        throw JournalError("Die Datei " + JournalTraceFile(fileName) +
                           " kann nicht geschrieben werden: " + platform::SystemErrorText(error) +
                           ".");
}

// Missing, or a file of 0 bytes.
bool Lost(const std::string& fileName) {
    return GetFileSizeByName(fileName) <= 0;
}

} // namespace

// The trace sits in the journal's folder, so for state/import.db it is state/journal-created, and
// deleting only the journal leaves it behind.
std::string JournalTraceFile(const std::string& fileName) {
    return TextOfPath(PathFromText(fileName).parent_path() / kTraceFileName);
}

PassJournal OpenPassJournal(const std::string& fileName) {
    // Both checks come before the journal is constructed, because the constructor creates a
    // missing file and would hide that the old one was lost.
    const Trace trace = ReadTrace(fileName);
    const bool lost = Lost(fileName);
    if (lost && trace.present)
        throw JournalError(
            "Das Importjournal " + fileName + " fehlt oder ist leer, obwohl der Dienst seit " +
            (trace.created.empty() ? std::string("einem früheren Lauf") : trace.created) +
            " eines führt. Ein neues Journal wüsste nicht, was schon archiviert ist: Elemente, "
            "die noch auf das Verschieben warten oder aus dem Fehlerordner zurückkommen, würden "
            "ein zweites Mal archiviert. Es wird nicht importiert. Lässt sich das Journal nicht "
            "zurückholen, beginnt \"" +
            std::string(kNewJournalCommand) +
            "\" bewusst ein neues; der nächste Lauf sucht dann jedes Element vor dem Speichern "
            "im Archiv, erkennt aber ein Dokument nicht mehr, das dort inzwischen umbenannt, "
            "verschoben oder geändert wurde.");
    PassJournal opened{std::make_unique<TImportJournal>(fileName), lost};
    // Three cases. Lost without a trace: a new trace with lookups is written, and
    // lookupBeforeStore is already true from `lost`. Present without a trace: a trace without
    // lookups is written. Both present: lookups follow the trace.
    if (lost)
        WriteTrace(fileName, NowText(), true);
    else if (!trace.present) // a journal of an earlier version: its existence is kept now
        WriteTrace(fileName, NowText(), false);
    else
        opened.lookupBeforeStore = trace.lookups;
    return opened;
}

void EndJournalLookups(const std::string& fileName) {
    const Trace trace = ReadTrace(fileName);
    if (trace.lookups)
        WriteTrace(fileName, trace.created.empty() ? NowText() : trace.created, false);
}

void ForgetLostJournal(const std::string& fileName) {
    if (!Lost(fileName))
        throw JournalError("Das Importjournal " + fileName +
                           " ist vorhanden und nicht leer; --new-journal beginnt nur dann ein "
                           "neues, wenn es fehlt oder leer ist. Einzelne Elemente gibt "
                           "--forget NUMMER frei.");
    const std::string trace = JournalTraceFile(fileName);
    std::error_code error;
    // The error_code form returns false without an error when the trace is already gone, so a lost
    // journal without a trace passes too.
    std::filesystem::remove(PathFromText(trace), error);
    if (error)
        throw JournalError("Die Datei " + trace + " kann nicht entfernt werden: " +
                           platform::SystemErrorText(error.value()) + ".");
}

} // namespace qv
