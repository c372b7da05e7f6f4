#pragma once
// Puts the configuration program together: Qt's own texts in German, the
// font, one instance per user, which Config.xml, and the windows in the order
// the program creates them.

#include "configurator/ConfigLocation.h"

#include <QFont>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace qv {

struct ProgramOptions {
    std::optional<std::string> configDir;
    // Help and Version print their text and end the program.
    enum class Action { Run, Help, Version } action = Action::Run;
};

// What --help prints.
extern const QString kProgramUsage;

// The command line, the program's name first; nothing (and the German reason
// in `error`) when it is not understood.
std::optional<ProgramOptions> ParseProgramArguments(const QStringList& arguments, QString& error);

// Loads Qt's German translations, so that its own buttons say "Ja" and "Nein".
void InstallGermanTranslations(QApplication& app);

// Tahoma 8 pt where it is installed, else the desktop's sans serif font at
// the same size.
QFont ProgramFont();

// The name of the lock that keeps a second instance of the program from
// running in the user's session.
constexpr const char* kProgramInstanceName = "quorvane Inbridge Config";

class TF_MainConfig;
class TF_Profil;
class TF_DvArchive;

// The program's three windows, created in the program's order: the main
// window, then the profile name dialog and the David folder picker, which
// live as long as it.
struct ProgramWindows {
    explicit ProgramWindows(const ConfigChoice& choice);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    std::unique_ptr<TF_MainConfig> window;
    std::unique_ptr<TF_Profil> profileDialog;
    std::unique_ptr<TF_DvArchive> archiveDialog;
};

// Which Config.xml the program edits, from the command line, the working
// folder, the installed service and the program's folder.
ConfigChoice ProgramConfigChoice(const ProgramOptions& options);

// Runs the program; its exit code.
int RunConfigurator(QApplication& app, const ProgramOptions& options);

} // namespace qv
