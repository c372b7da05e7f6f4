/*
 * Command-line handlers for the import journal. They print German text to out or err and return 0
 * on success and 1 on failure. Any std::exception is caught, and its text goes to err. The show,
 * forget and resolve commands check first that the journal file exists, so that none of them
 * creates one. Showing opens the journal read-only and prints each element, and the documents
 * whose storing got no answer get their own archive-search lines. StartNewJournal leaves all file
 * handling to ForgetLostJournal.
 */
#include "service/JournalCommands.h"

#include "common/DateTime.h"
#include "common/ErrorText.h"
#include "common/MessageText.h"
#include "common/platform/RegularFile.h"
#include "journal/ImportJournal.h"
#include "journal/JournalStart.h"

namespace qv {

namespace {

std::string TimeText(std::int64_t seconds) {
    // The seconds are converted to local time before they are formatted with the pattern shown.
    const DateTime time{std::chrono::seconds(seconds)};
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", ToLocal(time));
}

// "1 "Absender" = "Müller", 51 "ELO_FNAME" = "a.pdf"".
std::string IndexLinesText(const std::vector<ArchiveIndexLine>& lines) {
    std::string text;
    for (const ArchiveIndexLine& line : lines) {
        std::string values;
        for (const std::string& value : line.values)
            values += (values.empty() ? "" : "¶") + value;
        text += (text.empty() ? "" : ", ") + std::to_string(line.id) + " " + Quoted(line.name) +
                " = " + Quoted(values);
    }
    return text;
}

// A document whose storing got no answer, with what the archive is searched for.
void PrintDocumentInDoubt(const JournalDocument& doc, std::ostream& out) {
    out << "    Speichern offen: " << doc.fileName << ", begonnen " << TimeText(doc.storedAt)
        << ", SHA-256 " << doc.hash << "\n";
    // Without a fingerprint there is nothing to search the archive for, so only the first line is
    // printed.
    if (!doc.fingerprint) {
        out << "      (ohne Angaben zur Suche im Archiv)\n";
        return;
    }
    const ArchiveFingerprint& f = *doc.fingerprint;
    out << "      gesucht wird: Ordner " << f.folderId << ", Kurzbezeichnung "
        << Quoted(f.shortName) << ", Maske " << f.maskId << ", " << f.fileSize << " Bytes\n";
    if (!f.indexLines.empty())
        out << "      Indexzeilen: " << IndexLinesText(f.indexLines) << "\n";
}

void PrintElement(const JournalElement& element, std::ostream& out) {
    out << "[" << element.id << "] Profil " << Quoted(element.profile) << ": "
        << Quoted(element.summary.subject) << " von " << element.summary.sender << ", "
        << element.summary.date << " - " << StateText(element.state) << ", zuletzt "
        << TimeText(element.lastChange) << "\n";
    for (const JournalDocument& doc : element.documents) {
        // Documents in doubt are printed with their archive-search data. The continue keeps them
        // from also being printed as stored documents.
        if (doc.InDoubt()) {
            PrintDocumentInDoubt(doc, out);
            continue;
        }
        out << "    Dokument " << doc.objId << ": " << doc.fileName << ", gespeichert "
            << TimeText(doc.storedAt);
        if (doc.notePending)
            out << ", Haftnotiz fehlt noch";
        if (doc.scriptPending)
            out << ", AS-Skript noch nicht gestartet";
        out << "\n";
    }
}

// The commands create no journal: a missing one has nothing to show or
// change. A journal that is there but cannot be opened says why itself.
bool JournalMissing(const std::string& fileName) {
    // Only EntryKind::Missing counts; every other kind goes on to the open call.
    return platform::KindOfEntry(fileName) == platform::EntryKind::Missing;
}

std::string NoJournalText(const std::string& fileName, std::int64_t elementId) {
    return "Es gibt noch kein Importjournal (" + fileName + "), also auch kein Element " +
           std::to_string(elementId) + ".";
}

std::string NoElementText(std::int64_t elementId) {
    return "Im Importjournal gibt es kein Element " + std::to_string(elementId) + ".";
}

} // namespace

int ShowJournal(const std::string& fileName, std::ostream& out, std::ostream& err) {
    try {
        if (JournalMissing(fileName)) {
            out << "Es gibt noch kein Importjournal (" << fileName
                << "): noch kein Importlauf hat etwas archiviert.\n";
            // For showing, a missing journal is not an error, so the exit code is 0.
            return 0;
        }
        // Reading only: the journal stays as it is, whoever calls.
        const auto journal = TImportJournal::OpenForReading(fileName);
        const auto elements = journal->List();
        out << "Importjournal " << fileName << ": " << elements.size() << " Elemente\n";
        for (const JournalElement& element : elements)
            PrintElement(element, out);
        return 0;
    } catch (const std::exception& e) {
        err << ErrorText(e) << "\n";
        return 1;
    }
}

int ForgetJournalElement(const std::string& fileName, std::int64_t elementId, std::ostream& out,
                         std::ostream& err) {
    try {
        if (JournalMissing(fileName)) {
            err << NoJournalText(fileName, elementId) << "\n";
            return 1;
        }
        TImportJournal journal(fileName);
        // Forget answers false when no element has this number. This is reported with exit code 1
        // instead of an exception.
        if (!journal.Forget(elementId)) {
            err << NoElementText(elementId) << "\n";
            return 1;
        }
        out << "Element " << elementId
            << " wurde aus dem Importjournal entfernt; liegt es im Quellordner eines Profils, "
               "wird es beim nächsten Lauf erneut importiert.\n";
        return 0;
    } catch (const std::exception& e) {
        err << ErrorText(e) << "\n";
        return 1;
    }
}

int ResolveJournalElement(const std::string& fileName, std::int64_t elementId,
                          std::optional<std::int32_t> objId, std::ostream& out,
                          std::ostream& err) {
    try {
        if (JournalMissing(fileName)) {
            err << NoJournalText(fileName, elementId) << "\n";
            return 1;
        }
        TImportJournal journal(fileName);
        const auto element = journal.FindById(elementId);
        if (!element) {
            err << NoElementText(elementId) << "\n";
            return 1;
        }
        std::vector<const JournalDocument*> open;
        for (const JournalDocument& doc : element->documents)
            if (doc.InDoubt())
                open.push_back(&doc);
        // Exactly one open document is needed. None, or several (for example two documents both
        // without an answer), end with exit code 1 before anything is settled.
        if (open.size() != 1) {
            err << "Element " << elementId
                << (open.empty() ? " hat kein Dokument, dessen Speichern offen ist."
                                 : " hat mehrere Dokumente, deren Speichern offen ist; --resolve "
                                   "gilt für genau eines. --forget entfernt das ganze Element.")
                << "\n";
            return 1;
        }
        const JournalDocument& doc = *open.front();
        // With an object id, the document is recorded as stored under that id. Without one it is
        // abandoned, so the next run imports the file again.
        if (objId) {
            // The note and the script were not done: the answer never came.
            journal.CompleteStore(doc.id, *objId, true, true);
            out << "Element " << elementId << ": " << Quoted(doc.fileName)
                << " ist als Dokument " << *objId
                << " archiviert. Liegt das Element im Quellordner eines Profils, trägt der "
                   "nächste Lauf die Haftnotiz nach, startet das AS-Skript und verschiebt oder "
                   "löscht es, ohne die Datei erneut zu importieren.\n";
        } else {
            journal.AbandonStore(doc.id);
            out << "Element " << elementId << ": " << Quoted(doc.fileName)
                << " gilt als nicht archiviert. Liegt das Element im Quellordner eines Profils, "
                   "wird die Datei beim nächsten Lauf importiert.\n";
        }
        return 0;
    } catch (const std::exception& e) {
        err << ErrorText(e) << "\n";
        return 1;
    }
}

int StartNewJournal(const std::string& fileName, std::ostream& out, std::ostream& err) {
    try {
        // Any exception from ForgetLostJournal is caught below and becomes exit code 1, with its
        // text on err.
        ForgetLostJournal(fileName);
        out << "Der nächste Lauf beginnt ein neues Importjournal " << fileName
            << " und sucht jedes Element vor dem Speichern im Archiv.\n";
        return 0;
    } catch (const std::exception& e) {
        err << ErrorText(e) << "\n";
        return 1;
    }
}

} // namespace qv
