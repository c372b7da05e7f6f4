// Every window and dialog of the program fits the screen it opens on and lies
// on it. These tests run in entries of their own on the two screens every
// window must fit (tests/gui/CMakeLists.txt): 1280 × 800 at scale 1, and
// 2560 × 1600 at scale 2 (QT_SCALE_FACTOR=2); both give 1280 × 800 logical
// pixels, in which Qt places windows. On a smaller screen the main window
// stays reachable.

#include "configurator/LogView.h"
#include "configurator/ProfileTest.h"
#include "configurator/ProfileTestDialog.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/PopupEdit.h"
#include "configurator/widgets/Ribbon.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"
#include "tests/support/FileContent.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace qv::test {
namespace {

std::string Text(const QRect& rect) {
    std::ostringstream text;
    text << rect.width() << " × " << rect.height() << " at " << rect.x() << "," << rect.y();
    return text.str();
}

// The window's frame lies inside the room of its screen (and so is no
// larger).
void ExpectOnScreen(QWidget& window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << "not shown";
    const QRect room = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_LE(frame.width(), room.width()) << Text(frame) << " on " << Text(room);
    EXPECT_LE(frame.height(), room.height()) << Text(frame) << " on " << Text(room);
    EXPECT_TRUE(room.contains(frame)) << Text(frame) << " on " << Text(room);
}

// A report of many elements with long texts, as a full David folder gives.
DryRunReport LargeReport() {
    DryRunProfile profile;
    profile.name = "Rechnungen";
    profile.source = "Eingang/Rechnungen/Lieferanten mit Sammelrechnung/Niederlassung Süd";
    profile.maskName = "Eingangsrechnung";
    profile.targetName = "Rechnungen 2026";
    for (int i = 0; i < 40; ++i) {
        DryRunElement element;
        element.subject = "Rechnung 2026-" + std::to_string(i) +
                          " für die Lieferung von Verbrauchsmaterial an die Niederlassung Süd";
        element.sender = "buchhaltung.niederlassung-sued@lieferant-mit-langem-namen.example";
        element.date = "10.12.2026 09:15:00";
        element.files = {{"RE-2026-" + std::to_string(i) + "-Sammelrechnung-Dezember.pdf",
                          123456,
                          element.subject,
                          {{1, "Lieferant", "Müller GmbH"}, {5, "", "2026-118"}}}};
        element.stickyNote = std::string(300, 'n');
        element.additionalText = std::string(2000, 'z');
        element.outcome = DryRunOutcome::Error;
        element.folder = "Fehler";
        element.reason = "kein Anhang passt zum Filter " + std::string(80, 'f');
        profile.elements.push_back(element);
    }
    for (int i = 0; i < 6; ++i)
        profile.problems.push_back("Der Anhang von \"Rechnung " + std::to_string(i) +
                                   "\" fehlt im Ordner " + profile.source + ".");
    DryRunReport report;
    report.profiles = {profile};
    return report;
}

class ScreenFit : public ConfigWindowFixture {
protected:
    using Check = std::function<void(QWidget&)>;

    void SetUp() override {
        StartStandin();
        WriteConfig({Named("Rechnungen", [](ProfileSetup& p) {
            p.source = "Eingang/Rechnungen";
            p.destination = "210";
            p.process = "2";
        })});
        WriteFile(Root() / "log/20260310_1_qv_Inbridge.txt", "10:00:00 Dienst gestartet\n");
        nextProfileTest_ = {LargeReport(), {}};
        ASSERT_TRUE(OpenWindow());
        auto* profiles = Find<QComboBox>("cxBarEI_Profile");
        profiles->setCurrentIndex(0);
        WaitForJobs();
    }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Checks the modal window that `open` shows, once it is up, and closes it
    // (also a window that did not become modal, so that nothing hangs).
    void CheckModal(const std::function<void()>& open, const Check& check) {
        QTimer::singleShot(0, [&] {
            QWidget* modal = nullptr;
            const auto up = [&modal] { return (modal = QApplication::activeModalWidget()); };
            if (QTest::qWaitFor(up, 2000)) {
                check(*modal);
                modal->close();
            } else if (QWidget* shown = QApplication::activeWindow(); shown != &Window()) {
                ADD_FAILURE() << "not modal";
                shown->close();
            }
        });
        open();
    }
};

TEST_F(ScreenFit, TheScreenIsTheOneOfTheEntry) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(screen->availableGeometry(), QRect(0, 0, 1280, 800));
    EXPECT_EQ(screen->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
}

TEST_F(ScreenFit, TheMainWindowOnBothTabs) {
    ExpectOnScreen(Window());
    Window().findChild<Ribbon*>()->Tabs()->setCurrentIndex(1);
    ExpectOnScreen(Window());
}

TEST_F(ScreenFit, TheProfileNameDialog) {
    realProfileDialog_ = true;
    CheckModal([this] { Click(Find<QToolButton>("dxBarLB_Rename")); }, ExpectOnScreen);
}

TEST_F(ScreenFit, TheDavidFolderPicker) {
    realDavidPicker_ = true;
    CheckModal([this] { Click(Find<ButtonEdit>("cxBE_Source")->Button()); }, ExpectOnScreen);
}

TEST_F(ScreenFit, TheEloFolderPicker) {
    realEloPicker_ = true;
    CheckModal([this] { Click(Find<ButtonEdit>("cxBE_DestinationObjId")->Button()); },
               ExpectOnScreen);
}

TEST_F(ScreenFit, TheFolderChooser) {
    const FolderDialogOverride shown{[](QFileDialog& dialog) {
        dialog.show();
        ExpectOnScreen(dialog);
        return std::optional<QString>();
    }};
    QString folder = QString::fromStdString(Root().string());
    SelectDirectory(QStringLiteral("Bitte wählen Sie ein Verzeichnis..."), QString(), folder, true,
                    false, true);
}

TEST_F(ScreenFit, TheReportOfProfilTesten) {
    Click(Find<QToolButton>("btnTestProfile"));
    WaitForJobs();
    auto* dialog = Window().findChild<ProfileTestDialog*>();
    ASSERT_NE(dialog, nullptr);
    ExpectOnScreen(*dialog);
}

TEST_F(ScreenFit, TheLog) {
    Click(Find<QToolButton>("dxBarB_ShowLog"));
    auto* log = Window().findChild<LogView*>();
    ASSERT_NE(log, nullptr);
    ExpectOnScreen(*log);
}

TEST_F(ScreenFit, TheListOfPredefinedFilters) {
    auto* filter = Find<PopupEdit>("cxPE_Filter");
    Click(filter->Button());
    ASSERT_TRUE(filter->PopupVisible());
    ExpectOnScreen(*filter->Popup());
}

// A message box says why a save failed, with the file's long path.
TEST_F(ScreenFit, AMessageWithALongPath) {
    const QString path =
        QString::fromStdString((Root() / std::string(200, 'p') / "Config.xml").string());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                    QStringLiteral("Die Datei: \r\n") + path +
                        QStringLiteral("\r\nkonnte nicht gespeichert werden!"),
                    QMessageBox::Ok, &Window());
    CheckModal([&box] { box.exec(); }, ExpectOnScreen);
}

// On a screen smaller than the main window's controls need (1280 × 1024 at
// scale 2 is 640 × 512 logical pixels), the window keeps its title bar and
// its left edge on the screen. An entry of its own sets that screen.
class SmallScreen : public ConfigWindowFixture {};

TEST_F(SmallScreen, TheMainWindowKeepsItsTitleBarOnTheScreen) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    const QRect room = Window().screen()->availableGeometry();
    ASSERT_EQ(room, QRect(0, 0, 640, 512));
    const QRect frame = Window().frameGeometry();
    EXPECT_TRUE(room.contains(frame.topLeft())) << Text(frame) << " on " << Text(room);
}

} // namespace
} // namespace qv::test
