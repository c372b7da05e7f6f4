#include "common/platform/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {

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
};

} // namespace

std::string SystemErrorText(int error) {
    for (const auto& entry : kErrorTexts)
        if (entry.error == error)
            return entry.text;
    return std::string(std::strerror(error)) + " (Fehler " + std::to_string(error) + ")";
}

bool IsAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace qv::platform
