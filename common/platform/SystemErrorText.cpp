/*
 * Turns an errno value from any platform layer into a fixed German message for log and error
 * texts. SystemErrorText scans one constant table from the top and returns the first matching
 * entry, so where two names share a number (as ENOTSUP and EOPNOTSUPP may) the earlier entry
 * answers. Numbers the table lacks, including those left out by the #ifdef guards, fall back to a
 * text that carries the number. IsAccessDenied groups the two refusals that share one text.
 */
#include "common/platform/AtomicFile.h"

#include <array>
#include <cerrno>

namespace qv::platform {

namespace {

// One row of the table: an errno value and its German text, a string literal that lives for the
// whole program.
struct ErrorText {
    int error;
    const char* text;
};

// The same German texts on every system; the numbers are the errno values
// each platform layer reports.
constexpr std::array kErrorTexts{
    ErrorText{EACCES, "Zugriff verweigert"},
    ErrorText{EPERM, "Zugriff verweigert"},
    ErrorText{ENOENT, "Datei oder Ordner nicht gefunden"},
    ErrorText{ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
    ErrorText{EISDIR, "Der Name bezeichnet einen Ordner"},
    ErrorText{ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
#ifdef EDQUOT
    ErrorText{EDQUOT, "Das Speicherkontingent ist erschöpft"},
#endif
    ErrorText{EROFS, "Das Dateisystem ist schreibgeschützt"},
    ErrorText{EIO, "Ein-/Ausgabefehler"},
    ErrorText{ENAMETOOLONG, "Der Dateiname ist zu lang"},
    ErrorText{EMFILE, "Zu viele offene Dateien"},
    ErrorText{ENFILE, "Zu viele offene Dateien"},
    ErrorText{ELOOP, "Zu viele symbolische Verknüpfungen"},
    ErrorText{EEXIST, "Die Datei ist bereits vorhanden"},
    ErrorText{EXDEV, "Ziel liegt auf einem anderen Datenträger"},
    ErrorText{EINVAL, "Ungültiges Argument"},
    ErrorText{EFBIG, "Die Datei ist zu groß"},
    ErrorText{ENOMEM, "Nicht genügend Arbeitsspeicher"},
    ErrorText{EAGAIN, "Die Ressource ist vorübergehend nicht verfügbar"},
    ErrorText{EBUSY, "Die Datei oder das Gerät ist belegt"},
    ErrorText{ENOTEMPTY, "Der Ordner ist nicht leer"},
    ErrorText{ENXIO, "Das Gerät oder die Adresse ist nicht vorhanden"},
    ErrorText{ENODEV, "Das Gerät ist nicht vorhanden"},
    ErrorText{EINTR, "Der Aufruf wurde unterbrochen"},
    ErrorText{EPIPE, "Die Gegenseite hat die Verbindung geschlossen"},
    ErrorText{EBADF, "Ungültiger Dateizugriff"},
    ErrorText{ESPIPE, "Die Datei lässt keinen wahlfreien Zugriff zu"},
    ErrorText{ENOSYS, "Das System kennt diese Funktion nicht"},
    ErrorText{ENOEXEC, "Die Datei ist kein ausführbares Programm"},
    ErrorText{E2BIG, "Die Argumentliste ist zu lang"},
    ErrorText{EMLINK, "Zu viele Verknüpfungen"},
    ErrorText{EDEADLK, "Eine Verklemmung wurde vermieden"},
    ErrorText{ENOLCK, "Keine Sperre mehr verfügbar"},
#ifdef ETXTBSY
    ErrorText{ETXTBSY, "Die Datei wird gerade ausgeführt"},
#endif
#ifdef ENOTSUP
    ErrorText{ENOTSUP, "Der Vorgang wird nicht unterstützt"},
#endif
#ifdef EOPNOTSUPP
    ErrorText{EOPNOTSUPP, "Der Vorgang wird nicht unterstützt"},
#endif
#ifdef ETIMEDOUT
    ErrorText{ETIMEDOUT, "Zeitüberschreitung"},
#endif
#ifdef ECONNREFUSED
    ErrorText{ECONNREFUSED, "Die Verbindung wurde abgelehnt"},
#endif
#ifdef ECONNRESET
    ErrorText{ECONNRESET, "Die Verbindung wurde von der Gegenseite zurückgesetzt"},
#endif
#ifdef EHOSTUNREACH
    ErrorText{EHOSTUNREACH, "Der Rechner ist nicht erreichbar"},
#endif
#ifdef ENETUNREACH
    ErrorText{ENETUNREACH, "Das Netz ist nicht erreichbar"},
#endif
};

} // namespace

// Returns a copy of the text. EACCES gives "Zugriff verweigert", while a number not in the table,
// say 9999, gives "Systemfehler Nummer 9999".
std::string SystemErrorText(int error) {
    for (const auto& entry : kErrorTexts)
        if (entry.error == error)
            return entry.text;
    // The system's own text is English; the number is what can be looked up.
    return "Systemfehler Nummer " + std::to_string(error);
}

// True for both EACCES and EPERM, the two numbers the table also maps to "Zugriff verweigert", so
// callers can treat a refusal alike whichever of the two the system reported.
bool IsAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace qv::platform
