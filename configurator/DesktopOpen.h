#pragma once
// Files and folders opened with the desktop's program through the platform's
// shell (RunProgram); a failure says why, in German, and where the item is.

#include <QString>

class QWidget;

namespace qv {

class BackgroundWork;

// A file or folder to open, and how a failure names it.
struct DesktopItem {
    QString path;    // as shown to the user
    QString subject; // "Der Log-Ordner"
    // The kind of program that opens it, a masculine noun ("Dateimanager",
    // "PDF-Betrachter").
    QString handler;
};

// Opens `item` with the desktop's program beside the window (the shell may
// take a moment), `button` disabled meanwhile. A failure is shown as an
// error of `parent`: "<subject> konnte nicht geöffnet werden: <reason>" and
// the path.
void OpenOnDesktop(BackgroundWork& jobs, QWidget* parent, QWidget* button, DesktopItem item);

} // namespace qv
