// config-screenshots: renders the configuration program's windows to PNG
// pictures for its documentation: the main window on both ribbon tabs with
// the first profile selected, the inner pages of the page "ELO", the profile
// name dialog, the David and ELO folder pickers, the list of predefined
// filters, the report of "Profil testen" (a real test run of the service
// program beside this one) and the dialog "Protokoll" (on the log of a real
// pass). The windows are the program's own, built as the program builds them.
//
//   config-screenshots [--windows] OUTPUT_FOLDER CONFIG_FOLDER
//
// --windows takes the pictures of docs/windows.md instead, named windows-*:
// the main window, the test run and both pickers (the Windows build under
// Wine, David through COM).

#include "common/platform/Process.h"
#include "configurator/EloFolderSelect.h"
#include "configurator/LogView.h"
#include "configurator/ProfileTest.h"
#include "configurator/ProfileTestDialog.h"
#include "configurator/Program.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "configurator/widgets/PopupEdit.h"
#include "configurator/widgets/Ribbon.h"
#include "elo/EloFolderTree.h"
#include "elo/U_ELO.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace qv;

// Lets the event loop run until `done` holds (at most ten seconds).
void SettleUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget& widget, const QString& file) {
    const bool saved = widget.grab().save(file);
    std::printf("%s %s\n", saved ? "geschrieben:" : "FEHLER:", file.toLocal8Bit().constData());
    return saved;
}

// Shows a modal dialog, takes its picture once it is painted, and closes it.
bool SaveModal(QDialog& dialog, const QString& file) {
    bool saved = false;
    QTimer::singleShot(400, &dialog, [&] {
        saved = Save(dialog, file);
        dialog.reject();
    });
    dialog.exec();
    return saved;
}

// One inner page of the page "ELO" (after "Maske", which the main window's
// picture shows).
bool SaveEloPage(TF_MainConfig& main, int page, const QString& file) {
    auto* outer = main.findChild<QTabWidget*>(QStringLiteral("cxPC_ELO"));
    auto* pages = main.findChild<QTabWidget*>(QStringLiteral("cxPC_EloPages"));
    if (!outer || !pages)
        return false;
    pages->setCurrentIndex(page);
    SettleUntil([&] { return main.BusyJobs() == 0; });
    const bool saved = Save(*outer, file);
    pages->setCurrentIndex(0);
    return saved;
}

// The main window on its second ribbon tab, "Global".
bool SaveGlobalTab(TF_MainConfig& main, const QString& file) {
    QTabBar* tabs = main.findChild<Ribbon*>()->Tabs();
    tabs->setCurrentIndex(1);
    SettleUntil([] { return true; });
    const bool saved = Save(main, file);
    tabs->setCurrentIndex(0);
    return saved;
}

// The list of predefined filters that opens below the filter field.
bool SaveFilterList(TF_MainConfig& main, const QString& file) {
    auto* filter = main.findChild<PopupEdit*>(QStringLiteral("cxPE_Filter"));
    if (!filter)
        return false;
    filter->ShowPopup();
    SettleUntil([] { return true; });
    const bool saved = Save(*filter->Popup(), file);
    filter->ClosePopup();
    return saved;
}

// The ELO folder picker on a session of its own with the window's login,
// opened at the first profile's target.
bool SaveEloPicker(TF_MainConfig& main, const QString& file) {
    const auto text = [&main](const char* name) {
        const auto* edit = main.findChild<QLineEdit*>(QString::fromLatin1(name));
        return edit ? edit->text().toStdString() : std::string();
    };
    TElo elo;
    elo.SetIXUrl(text("cxBarEI_WSDL"));
    elo.SetUsername(text("cxBarEI_User"));
    elo.SetPassword(text("cxBarEI_Password"));
    elo.SetWarningSink([](const std::string&) {});
    std::string error;
    if (!elo.Login(error)) {
        std::fprintf(stderr, "Anmeldung für die Ordnerauswahl: %s\n", error.c_str());
        return false;
    }
    const auto profiles = main.Config()->profiles();
    const std::int32_t target =
        profiles->Count() > 0 ? profiles->profile(0)->ELO()->DestinationObjId() : 0;
    TEloFolderSource source(elo);
    TF_EloFolderSelect picker(source, &main);
    picker.Begin(target);
    SettleUntil([&] { return picker.BusyJobs() == 0; });
    // The target opened, so that the picture shows a level below it.
    if (QTreeWidgetItem* current = picker.TV_Folders->currentItem())
        current->setExpanded(true);
    SettleUntil([&] { return picker.BusyJobs() == 0; });
    const bool saved = Save(picker, file);
    picker.reject();
    elo.Logout();
    return saved;
}

// The service program beside this one.
std::string ServiceProgram() {
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/") + kServiceProgram)
        .toStdString();
}

// The real test run of the sample's e-mail profile: the service program
// reads the sample's David folder and asks the stand-in.
bool SaveProfileTest(TF_MainConfig& main, const std::string& configDir, const QString& file) {
    QFile config(QDir(QString::fromStdString(configDir)).filePath(QStringLiteral("Config.xml")));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    const ProfileTestResult result = RunServiceProfileTest(
        ServiceProgram(), configDir, config.readAll().toStdString(), "eMails");
    if (!result.report) {
        std::fprintf(stderr, "Profiltest: %s\n", result.error.c_str());
        return false;
    }
    ProfileTestDialog dialog(*result.report, QStringLiteral("eMails"), &main);
    return SaveModal(dialog, file);
}

// The dialog "Protokoll" on the log of a real pass over the sample (run by
// the service program), with a search done.
bool SaveLogView(TF_MainConfig& main, const std::string& configDir, const QString& file) {
    if (platform::RunCommand({ServiceProgram(), "--once", "--config-dir", configDir}) != 0) {
        std::fprintf(stderr, "Der Importlauf für das Protokoll ist fehlgeschlagen.\n");
        return false;
    }
    LogView view(QDir(QString::fromStdString(configDir)).filePath(QStringLiteral("log")), &main);
    view.resize(1100, 420);
    view.findChild<QLineEdit*>(QStringLiteral("edtFind"))->setText(QStringLiteral("Fehler"));
    view.FindNext();
    return SaveModal(view, file);
}

// One picture: its file name and whether docs/windows.md shows it too.
struct Shot {
    const char* file;
    bool onWindows;
    std::function<bool(const QString& file)> take;
};

// In the order they are taken: the log's pass empties the sample's David
// folders, so it comes last.
std::vector<Shot> Shots(ProgramWindows& windows, const std::string& configDir) {
    TF_MainConfig& main = *windows.window;
    return {
        {"main-profile.png", true, [&main](const QString& file) { return Save(main, file); }},
        {"main-global.png", false,
         [&main](const QString& file) { return SaveGlobalTab(main, file); }},
        {"elo-zusatz.png", false,
         [&main](const QString& file) { return SaveEloPage(main, 1, file); }},
        {"elo-kurzbezeichnung.png", false,
         [&main](const QString& file) { return SaveEloPage(main, 2, file); }},
        {"elo-as.png", false, [&main](const QString& file) { return SaveEloPage(main, 3, file); }},
        {"filter-list.png", false,
         [&main](const QString& file) { return SaveFilterList(main, file); }},
        {"profile-name.png", false,
         [&windows](const QString& file) {
             windows.profileDialog->E_Profil->setText(QStringLiteral("Rechnungen PDF"));
             return SaveModal(*windows.profileDialog, file);
         }},
        {"david-picker.png", true,
         [&windows](const QString& file) {
             windows.archiveDialog->SetArcPath("Posteingang");
             return SaveModal(*windows.archiveDialog, file);
         }},
        {"elo-picker.png", true,
         [&main](const QString& file) { return SaveEloPicker(main, file); }},
        {"profile-test.png", true,
         [&main, &configDir](const QString& file) {
             return SaveProfileTest(main, configDir, file);
         }},
        {"log-view.png", false,
         [&main, &configDir](const QString& file) { return SaveLogView(main, configDir, file); }},
    };
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallGermanTranslations(app);
    QApplication::setFont(ProgramFont());
    QStringList args = QApplication::arguments();
    const bool windowsSet = args.size() > 1 && args[1] == QStringLiteral("--windows");
    if (windowsSet)
        args.removeAt(1);
    if (args.size() != 3) {
        std::fprintf(stderr,
                     "Aufruf: config-screenshots [--windows] AUSGABEORDNER KONFIGURATIONSORDNER\n");
        return 2;
    }
    // What draws the pictures (on Windows: "windowsvista" and Tahoma).
    std::printf("Stil: %s, Schrift: %s\n", QApplication::style()->name().toLocal8Bit().constData(),
                QFontInfo(QApplication::font()).family().toLocal8Bit().constData());
    const QDir out(args[1]);
    const QString prefix = windowsSet ? QStringLiteral("windows-") : QString();
    ProgramOptions options;
    options.configDir = QDir(args[2]).absolutePath().toStdString();
    ProgramWindows windows(ProgramConfigChoice(options));
    TF_MainConfig& main = *windows.window;
    if (!main.FormShow())
        return 1;
    main.show();
    SettleUntil([&] { return main.BusyJobs() == 0; });
    auto* profiles = main.findChild<QComboBox*>(QStringLiteral("cxBarEI_Profile"));
    if (profiles && profiles->count() > 0)
        profiles->setCurrentIndex(0);
    SettleUntil([&] { return main.BusyJobs() == 0; });

    bool ok = true;
    for (const Shot& shot : Shots(windows, *options.configDir))
        if (shot.onWindows || !windowsSet)
            ok = shot.take(out.filePath(prefix + QString::fromLatin1(shot.file))) && ok;
    return ok ? 0 : 1;
}
