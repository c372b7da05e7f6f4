// config-screenshots: renders the configuration program's windows to PNG
// pictures for its documentation: the main window on both ribbon tabs with
// the first profile selected, the profile name dialog, the David folder
// picker and the list of predefined filters. The windows are the program's
// own, built as the program builds them.
//
//   config-screenshots OUTPUT_FOLDER CONFIG_FOLDER

#include "configurator/Program.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "configurator/widgets/PopupEdit.h"
#include "configurator/widgets/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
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
    return ok ? 0 : 1;
}
