// config-screenshots: renders the configuration program's windows to PNG
// pictures for its documentation: the main window on both ribbon tabs with
// the first profile selected, the inner pages of the page "ELO", the profile
// name dialog, the David and ELO folder pickers, the list of predefined
// filters, the report of "Profil testen" (from a sample report) and the dialog
// "Protokoll" (on sample log files). The windows are the program's own, built as the program builds
// them.
//
//   config-screenshots OUTPUT_FOLDER CONFIG_FOLDER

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
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <functional>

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

// The inner pages of the page "ELO" after "Maske", which the main window's
// picture shows.
bool SaveEloPages(TF_MainConfig& main, const QDir& out) {
    auto* outer = main.findChild<QTabWidget*>(QStringLiteral("cxPC_ELO"));
    auto* pages = main.findChild<QTabWidget*>(QStringLiteral("cxPC_EloPages"));
    if (!outer || !pages)
        return false;
    const char* const files[] = {"elo-zusatz.png", "elo-kurzbezeichnung.png", "elo-as.png"};
    bool ok = true;
    for (int page = 1; page <= 3; ++page) {
        pages->setCurrentIndex(page);
        SettleUntil([&] { return main.BusyJobs() == 0; });
        ok = Save(*outer, out.filePath(QString::fromLatin1(files[page - 1]))) && ok;
    }
    pages->setCurrentIndex(0);
    return ok;
}

// The ELO folder picker on a session of its own with the window's login,
// opened at the first profile's target.
bool SaveEloPicker(TF_MainConfig& main, const QDir& out) {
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
    const bool saved = Save(picker, out.filePath(QStringLiteral("elo-picker.png")));
    picker.reject();
    elo.Logout();
    return saved;
}

// The real test run of the sample's e-mail profile: the service program
// beside this one reads the sample store and asks the stand-in.
bool SaveProfileTest(TF_MainConfig& main, const std::string& configDir, const QDir& out) {
    QFile config(QDir(QString::fromStdString(configDir)).filePath(QStringLiteral("Config.xml")));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    const std::string program =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/") + kServiceProgram)
            .toStdString();
    const ProfileTestResult result =
        RunServiceProfileTest(program, configDir, config.readAll().toStdString(), "eMails");
    if (!result.report) {
        std::fprintf(stderr, "Profiltest: %s\n", result.error.c_str());
        return false;
    }
    ProfileTestDialog dialog(*result.report, QStringLiteral("eMails"), &main);
    return SaveModal(dialog, out.filePath(QStringLiteral("profile-test.png")));
}

// The dialog "Protokoll" on the log of a real pass over the sample (run by
// the service program beside this one), with a search done.
bool SaveLogView(TF_MainConfig& main, const std::string& configDir, const QDir& out) {
    const std::string program =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/") + kServiceProgram)
            .toStdString();
    if (platform::RunCommand({program, "--once", "--config-dir", configDir}) != 0) {
        std::fprintf(stderr, "Der Importlauf für das Protokoll ist fehlgeschlagen.\n");
        return false;
    }
    LogView view(QDir(QString::fromStdString(configDir)).filePath(QStringLiteral("log")), &main);
    view.resize(1100, 420);
    view.findChild<QLineEdit*>(QStringLiteral("edtFind"))->setText(QStringLiteral("Fehler"));
    view.FindNext();
    return SaveModal(view, out.filePath(QStringLiteral("log-view.png")));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallGermanTranslations(app);
    QApplication::setFont(ProgramFont());
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "Aufruf: config-screenshots AUSGABEORDNER KONFIGURATIONSORDNER\n");
        return 2;
    }
    const QDir out(args[1]);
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
    SettleUntil([] { return true; });

    bool ok = Save(main, out.filePath(QStringLiteral("main-profile.png")));
    main.findChild<Ribbon*>()->Tabs()->setCurrentIndex(1);
    SettleUntil([] { return true; });
    ok = Save(main, out.filePath(QStringLiteral("main-global.png"))) && ok;
    main.findChild<Ribbon*>()->Tabs()->setCurrentIndex(0);
    ok = SaveEloPages(main, out) && ok;

    if (auto* filter = main.findChild<PopupEdit*>(QStringLiteral("cxPE_Filter"))) {
        filter->ShowPopup();
        SettleUntil([] { return true; });
        ok = Save(*filter->Popup(), out.filePath(QStringLiteral("filter-list.png"))) && ok;
        filter->ClosePopup();
    }

    windows.profileDialog->E_Profil->setText(QStringLiteral("Rechnungen PDF"));
    ok = SaveModal(*windows.profileDialog, out.filePath(QStringLiteral("profile-name.png"))) && ok;
    windows.archiveDialog->SetArcPath("Posteingang");
    ok = SaveModal(*windows.archiveDialog, out.filePath(QStringLiteral("david-picker.png"))) && ok;
    ok = SaveEloPicker(main, out) && ok;
    ok = SaveProfileTest(main, *options.configDir, out) && ok;
    // Last: the pass empties the sample's David folders.
    ok = SaveLogView(main, *options.configDir, out) && ok;
    return ok ? 0 : 1;
}
