/*
 * Assembles the configuration program: it reads the command line, loads Qt's German catalogues and
 * locale, picks the font and the Config.xml, and builds the main window with callbacks for
 * choosing folders and files, opening David sessions, showing dialogs and running profile tests.
 * RunConfigurator takes the instance lock first, then creates ProgramWindows and enters the event
 * loop only when the main window's FormShow succeeds. ProgramWindows must create the main window
 * before its two dialogs, which hang under it. A profile test and its stop request share one flag
 * made in MakeEnvironment.
 */
#include "configurator/Program.h"

#include "common/U_misc.h"
#include "common/platform/Process.h"
#include "common/platform/ServiceUnit.h"
#include "common/platform/State.h"
#include "configurator/ConfigLocation.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ProfileTest.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "david/DvPlatformBackend.h"
#include "david/U_DvApiWrapper.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <atomic>
#include <memory>

namespace qv {

namespace {

const QString kChooseFolderTitle = QStringLiteral("Bitte wählen Sie ein Verzeichnis...");
const QString kSecondInstance =
    QStringLiteral("Diese Anwendung läuft bereits!\n\rUm Konflikte zu vermeiden, lässt sich nur "
                   "eine Instanz zur Zeit ausführen.");

// The parent is not passed on; `folder` goes in holding `start` and is returned as SelectDirectory
// leaves it, while a false result (cancel) becomes nothing.
std::optional<QString> ChooseFolder(QWidget*, const QString& start) {
    QString folder = start;
    if (!SelectDirectory(kChooseFolderTitle, QString(), folder, true, false, true))
        return std::nullopt;
    return folder;
}

std::optional<QString> ChooseFile(QWidget* parent, const QString& start) {
    const QString chosen = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Bitte wählen Sie eine Datei..."), start,
        QStringLiteral("Zertifikate (*.pem *.crt *.cer);;Alle Dateien (*)"));
    // The file dialog reports a cancel as an empty path, so that becomes nothing.
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
}

TF_MainConfig::Environment MakeEnvironment(const ConfigChoice& choice) {
    TF_MainConfig::Environment env;
    env.folder = choice.folder;
    env.configFile = choice.file;
    env.chooseFolder = ChooseFolder;
    env.chooseFile = ChooseFile;
    env.openDavid = [](const std::string& root) {
        // The configuration program exports no e-mails: the root is all it needs.
        return std::make_unique<TDvApiWrapper>(DefaultDvBackendFactory(DvSettings{root, {}, {}}));
    };
    env.askProfileName = TF_MainConfig::Environment::ShowProfileDialog;
    env.pickDavidFolder = TF_MainConfig::Environment::ShowDavidPicker;
    env.pickEloFolder = TF_MainConfig::Environment::ShowEloPicker;
    // The service's program lies beside this one; closing the window stops
    // a test that still runs.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The test runs the service program with the config folder, the XML text and the profile name,
    // within kProfileTestTimeout. `stop` is the same flag that stopProfileTest sets, and the
    // shared pointer keeps it alive as long as either callback.
    env.runProfileTest = [folder = choice.folder, stop](const std::string& configXml,
                                                        const std::string& profileName) {
        return RunServiceProfileTest(platform::ProgramDirectory() + "/" + kServiceProgram, folder,
                                     configXml, profileName, kProfileTestTimeout, stop.get());
    };
    env.stopProfileTest = [stop] { *stop = true; };
    return env;
}

} // namespace

const QString kProgramUsage = QStringLiteral(
    "Aufruf: qv_Inbridge_config [--config-dir ORDNER]\n"
    "        qv_Inbridge_config --help | --version\n"
    "\n"
    "  --config-dir ORDNER  die Config.xml in diesem Ordner bearbeiten (Vorgabe: der\n"
    "                       Arbeitsordner, wenn dort eine liegt, sonst der Ordner des\n"
    "                       eingerichteten Dienstes, sonst der des Programms)\n"
    "  --help, -h           diese Übersicht zeigen\n"
    "  --version            die Version des Programms zeigen\n");

// Index 0 is the program's name and is skipped. --config-dir takes the next argument, made
// absolute against the working folder. A later --help or --version overrides an earlier one.
// Example: {prog, --config-dir} fails at i = 1 because 1 + 1 < 2 is false, and the else branch
// reports the incomplete option with the usage appended.
std::optional<ProgramOptions> ParseProgramArguments(const QStringList& arguments, QString& error) {
    using Action = ProgramOptions::Action;
    ProgramOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--config-dir") && i + 1 < arguments.size())
            options.configDir = QDir(arguments[++i]).absolutePath().toStdString();
        else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))
            options.action = Action::Help;
        else if (argument == QStringLiteral("--version"))
            options.action = Action::Version;
        else {
            error = (argument == QStringLiteral("--config-dir")
                         ? QStringLiteral("--config-dir ist unvollständig: erwartet wird "
                                          "--config-dir ORDNER.")
                         : QStringLiteral("Unbekannter Parameter: ") + argument) +
                    QStringLiteral("\n\n") + kProgramUsage;
            return std::nullopt;
        }
    }
    return options;
}

void InstallGermanTranslations(QApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Each catalogue is tried on its own. A translator that fails to load is deleted again, so
    // only loaded ones are installed under the app.
    for (const char* catalogue : {"qtbase_de", "qt_de"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
    // German also becomes the default locale for the numbers and dates that Qt formats.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

QFont ProgramFont() {
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font = QFontDatabase::families().contains(tahoma)
                     ? QFont(tahoma)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// Members are built in declaration order: the window first, because both dialogs take it as parent
// and the picker's lambda keeps its pointer.
ProgramWindows::ProgramWindows(const ConfigChoice& choice)
    : window(std::make_unique<TF_MainConfig>(MakeEnvironment(choice))),
      profileDialog(std::make_unique<TF_Profil>(window.get())),
      // The picker opens a David session of its own on the store configured
      // at the time it is shown.
      archiveDialog(std::make_unique<TF_DvArchive>(
          [main = window.get()] {
              // The root is read at each call, so the picker uses the root configured at that
              // moment. With no configuration loaded, the root is empty before Resolved sees it.
              const auto root =
                  main->Config() ? main->Config()->Global()->David()->Root() : std::string();
              // DefaultDvBackendFactory returns a factory; the trailing call makes the backend at
              // once.
              return DefaultDvBackendFactory(DvSettings{main->Resolved(root), {}, {}})();
          },
          window.get())) {
    window->SetDialogs(profileDialog.get(), archiveDialog.get());
}

ProgramWindows::~ProgramWindows() {
    // The dialogs are children of the window: they go first.
    archiveDialog.reset();
    profileDialog.reset();
}

ConfigChoice ProgramConfigChoice(const ProgramOptions& options) {
    ConfigPlaces places;
    places.commandLine = options.configDir;
    places.workingFolder = QDir::currentPath().toStdString();
    places.serviceFolder = platform::InstalledServiceConfigDir(kServiceName);
    places.programFolder = platform::ProgramDirectory();
    return ChooseConfig(places);
}

int RunConfigurator(QApplication& app, const ProgramOptions& options) {
    const platform::InstanceLockAttempt lock = platform::TryLockProgram(kProgramInstanceName);
    // Only a failed lock with error 0 counts as a second instance. When the attempt itself reports
    // an error, the program runs without the lock. `lock` stays alive until this function returns.
    if (!lock.lock && lock.error == 0) {
        Messages().Error(nullptr, kSecondInstance);
        return 1;
    }
    ProgramWindows windows(ProgramConfigChoice(options));
    // When FormShow fails, the window is never shown and the exit code is 1. The windows are
    // destroyed on return either way.
    if (!windows.window->FormShow())
        return 1;
    windows.window->show();
    return app.exec();
}

} // namespace qv
