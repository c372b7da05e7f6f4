// config-screenshots: renders the configuration program's windows to PNG
// pictures for its documentation: the main window on both ribbon tabs with
// the first profile selected, the inner pages of the page "ELO", the profile
// name dialog, the David and ELO folder pickers, the list of predefined
// filters, the report of "Profil testen" (from a sample report) and the dialog
// "Protokoll" (on sample log files). The windows are the program's own, built as the program builds
// them.
//
//   config-screenshots OUTPUT_FOLDER CONFIG_FOLDER

#include "configurator/LogView.h"
#include "configurator/ProfileTestDialog.h"
#include "configurator/Program.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_EloFolderSelect.h"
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
#include <QTemporaryDir>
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

// What a test run of an invoice profile reports: three mails with PDF
// invoices, one of which has no attachment the filter takes.
DryRunReport SampleProfileTest() {
    DryRunProfile profile;
    profile.name = "Rechnungen PDF";
    profile.process = 2;
    profile.source = "Posteingang/Rechnungen";
    profile.maskId = 12;
    profile.maskName = "Eingangsrechnung";
    profile.targetId = 4711;
    profile.targetName = "Rechnungen 2026";
    const auto invoice = [](std::string number, std::string supplier, std::string sender,
                            std::string date, std::uint64_t size) {
        DryRunElement element;
        element.subject = "Rechnung " + number;
        element.sender = std::move(sender);
        element.date = std::move(date);
        element.files = {{"RE_" + number + ".pdf",
                          size,
                          supplier + " " + number,
                          {{1, "Lieferant", supplier},
                           {2, "Rechnungsnummer", number},
                           {3, "Eingangsdatum", element.date.substr(0, 10)}}}};
        element.stickyNote = "Bitte bis Monatsende freigeben.";
        element.additionalText = "Sehr geehrte Damen und Herren, anbei erhalten Sie unsere "
                                 "Rechnung " +
                                 number + ". Mit freundlichen Grüßen";
        element.outcome = DryRunOutcome::Processed;
        element.folder = "Posteingang/Rechnungen/Erledigt";
        return element;
    };
    profile.elements = {
        invoice("2026-1187", "Bürobedarf Krämer GmbH", "rechnung@kraemer-buero.de",
                "09.12.2026 08:14:52", 184'320),
        invoice("R-55012", "Stadtwerke Neustadt", "service@stadtwerke-neustadt.de",
                "10.12.2026 11:02:17", 96'874),
        invoice("0815-26", "Hansen Logistik", "buchhaltung@hansen-logistik.de",
                "11.12.2026 15:47:03", 0),
    };
    DryRunElement& scan = profile.elements.back();
    scan.files.clear();
    scan.additionalText.clear();
    scan.outcome = DryRunOutcome::Error;
    scan.folder = "Posteingang/Rechnungen/Fehler";
    scan.reason = "kein Anhang passt zum Filter";
    profile.problems = {"\"Rechnung 0815-26\" von buchhaltung@hansen-logistik.de hat keinen "
                        "Anhang, der zum Filter .*\\.((PDF)|(pdf)) passt; das Element käme in "
                        "den Fehlerordner."};
    DryRunReport report;
    report.profiles = {profile};
    return report;
}

bool SaveProfileTest(TF_MainConfig& main, const QDir& out) {
    ProfileTestDialog dialog(SampleProfileTest(), QStringLiteral("Rechnungen PDF"), &main);
    return SaveModal(dialog, out.filePath(QStringLiteral("profile-test.png")));
}

// The dialog "Protokoll" on two log files of its own, with a search done.
bool SaveLogView(TF_MainConfig& main, const QDir& out) {
    QTemporaryDir folder;
    const auto write = [&folder](const char* name, const QString& text) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
    };
    QString today = QStringLiteral("Datum      - Zeit     : Message\r\n");
    const char* const lines[] = {
        "08:00:00 : Dienst gestartet, Intervall 5 Minuten",
        "08:00:01 : Anmeldung am Indexserver als Administrator",
        "08:00:02 : Profil \"Rechnungen PDF\": 3 Elemente in Posteingang/Rechnungen",
        "08:00:03 : Rechnung 2026-1187: RE_2026-1187.pdf abgelegt (ObjId 5120)",
        "08:00:04 : Rechnung R-55012: RE_R-55012.pdf abgelegt (ObjId 5121)",
        "08:00:04 : Rechnung 0815-26: kein Anhang passt zum Filter, nach Fehler verschoben",
        "08:00:05 : Profil \"Faxe\": keine Elemente",
        "08:05:00 : Profil \"Rechnungen PDF\": keine Elemente",
    };
    for (const char* line : lines)
        today += QStringLiteral("12.12.2026 - ") + QString::fromUtf8(line) + QStringLiteral("\r\n");
    if (!folder.isValid() || !write("20261212_7_qv_Inbridge.txt", today) ||
        !write("20261211_6_qv_Inbridge.txt",
               QStringLiteral("Datum      - Zeit     : Message\r\n")) ||
        !write("20261210_5_qv_Inbridge.txt", QStringLiteral("Datum      - Zeit     : Message\r\n")))
        return false;
    LogView view(folder.path(), &main);
    view.resize(1100, 420);
    view.findChild<QLineEdit*>(QStringLiteral("edtFind"))->setText(QStringLiteral("fehler"));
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
    ok = SaveProfileTest(main, out) && ok;
    ok = SaveLogView(main, out) && ok;
    return ok ? 0 : 1;
}
