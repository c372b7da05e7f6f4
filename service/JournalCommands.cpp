#include "service/JournalCommands.h"

#include "common/ErrorText.h"
#include "common/U_DateTime.h"
#include "journal/ImportJournal.h"
#include "service/MessageText.h"

namespace qv {

namespace {

std::string TimeText(std::int64_t seconds) {
    const DateTime time{std::chrono::seconds(seconds)};
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", ToLocal(time));
}

void PrintElement(const JournalElement& element, std::ostream& out) {
    out << "[" << element.id << "] Profil " << Quoted(element.profile) << ": "
        << Quoted(element.summary.subject) << " von " << element.summary.sender << ", "
        << element.summary.date << " - " << StateText(element.state) << ", zuletzt "
        << TimeText(element.lastChange) << "\n";
    for (const JournalDocument& doc : element.documents) {
        out << "    Dokument " << doc.objId << ": " << doc.fileName << ", gespeichert "
            << TimeText(doc.storedAt);
        if (doc.notePending)
            out << ", Haftnotiz fehlt noch";
        if (doc.scriptPending)
            out << ", AS-Skript noch nicht gestartet";
        out << "\n";
    }
}

} // namespace

int ShowJournal(const std::string& fileName, std::ostream& out, std::ostream& err) {
    try {
        TImportJournal journal(fileName);
        const auto elements = journal.List();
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
        TImportJournal journal(fileName);
        if (!journal.Forget(elementId)) {
            err << "Im Importjournal gibt es kein Element " << elementId << ".\n";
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

} // namespace qv
