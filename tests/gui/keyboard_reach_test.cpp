// Every action from the keyboard: Tab walks the main window as a person does
// (the hidden pages shown with the arrow keys on their tab bars) and reaches
// every button, every "…" and every ribbon action; Space triggers them; each
// dialog opens from the keyboard and Tab reaches all its buttons too.

#include "common/platform/ServiceManager.h"
#include "configurator/widgets/Ribbon.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"
#include "tests/support/FileContent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <set>

using testing::IsEmpty;

namespace qv::test {
namespace {

// More presses than any window of the program has stops, grid cells included.
constexpr int kMostPresses = 400;

QWidget* Focused() {
    return QApplication::focusWidget();
}

void Press(Qt::Key key) {
    ASSERT_NE(Focused(), nullptr) << "nothing has the focus";
    QTest::keyClick(Focused(), key);
}

// The widgets the focus stops at while Tab is pressed until it comes back to
// where it started.
std::set<const QWidget*> TabRound() {
    const QWidget* start = Focused();
    std::set<const QWidget*> reached{start};
    bool left = false;
    for (int i = 0; i < kMostPresses && Focused(); ++i) {
        Press(Qt::Key_Tab);
        left = left || Focused() != start;
        if (left && Focused() == start)
            break;
        reached.insert(Focused());
    }
    return reached;
}

// Presses Tab until `target` has the focus; false when it never gets it.
bool TabTo(const QWidget* target) {
    for (int i = 0; i < kMostPresses && Focused(); ++i) {
        if (Focused() == target)
            return true;
        Press(Qt::Key_Tab);
    }
    return Focused() == target;
}

std::string NameOf(const QObject* object) {
    if (!object->objectName().isEmpty())
        return object->objectName().toStdString();
    return std::string(object->metaObject()->className()) + " in " +
           (object->parent() ? NameOf(object->parent()) : std::string("?"));
}

// The buttons of `window` a person sees and may use that one Tab round does
// not reach, by name.
std::set<std::string> Unreached(const QWidget& window) {
    const std::set<const QWidget*> reached = TabRound();
    std::set<std::string> missing;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->window() == &window && button->isVisible() && button->isEnabled() &&
            !reached.count(button))
            missing.insert(NameOf(button));
    return missing;
}

// A service that stops when asked.
class StoppingService final : public platform::ServiceHandle {
public:
    explicit StoppingService(std::atomic<int>& stops) : stops_(stops) {}
    bool Start() override { return true; }
    bool Stop() override {
        ++stops_;
        return true;
    }
    std::optional<platform::ServiceStatus> QueryStatus() override {
        return platform::ServiceStatus{};
    }

private:
    std::atomic<int>& stops_;
};

class StoppingServiceManager final : public platform::ServiceManager {
public:
    explicit StoppingServiceManager(std::atomic<int>& stops) : stops_(stops) {}
    std::unique_ptr<platform::ServiceHandle> Open(const std::string&, platform::ServiceAccess,
                                                  std::chrono::steady_clock::time_point) override {
        return std::make_unique<StoppingService>(stops_);
    }

private:
    std::atomic<int>& stops_;
};

class KeyboardReach : public ConfigWindowFixture {
protected:
    // Logged in to the stand-in (the mask grid has rows), a profile that uses
    // every control (the attachment filter too) selected, the window active
    // and the focus on the profile list.
    void Open() {
        StartStandin();
        WriteConfig({Named("Anhänge", [](ProfileSetup& p) { p.process = "2"; })});
        ASSERT_TRUE(OpenWindow());
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        auto* profiles = Find<QComboBox>("cxBarEI_Profile");
        profiles->setCurrentIndex(0);
        WaitForJobs();
        profiles->setFocus();
    }
    QTabBar* RibbonTabs() { return Find<Ribbon>("dxRibbon")->Tabs(); }
    QTabBar* EloPageTabs() { return Find<QTabWidget>("cxPC_EloPages")->tabBar(); }
    // Shows the next page of `tabs` as a person does: Tab to its tab bar,
    // then the right arrow.
    void NextPage(QTabBar* tabs) {
        ASSERT_TRUE(TabTo(tabs)) << NameOf(tabs);
        Press(Qt::Key_Right);
    }
    // Tabs to `opener`, presses Space and, once the dialog it opens is the
    // active window, walks it with Tab and closes it with Escape; the buttons
    // of the dialog that the walk did not reach.
    std::set<std::string> WalkDialogOpenedBy(const char* opener) {
        std::set<std::string> missing{"(kein Dialog)"};
        if (!TabTo(Find<QWidget>(opener)))
            return {std::string("(nicht erreicht) ") + opener};
        bool done = false;
        QTimer::singleShot(0, [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (QApplication::activeWindow() == &Window() &&
                   std::chrono::steady_clock::now() < deadline)
                QTest::qWait(10);
            QWidget* dialog = QApplication::activeWindow();
            if (dialog && dialog != &Window()) {
                // A dialog that reads first (the busy cursor shows) is walked
                // once it has read.
                while (QApplication::overrideCursor() &&
                       std::chrono::steady_clock::now() < deadline)
                    QTest::qWait(10);
                missing = Unreached(*dialog);
                Press(Qt::Key_Escape);
            }
            done = true;
        });
        Press(Qt::Key_Space);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(10);
        EXPECT_TRUE(done) << opener;
        // The desktop hands the window its focus back.
        Window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window()));
        return missing;
    }
};

TEST_F(KeyboardReach, TabReachesEveryButtonOfTheWindowOnEveryPage) {
    Open();
    std::set<std::string> missing;
    const auto walk = [&] {
        const std::set<std::string> round = Unreached(Window());
        missing.insert(round.begin(), round.end());
    };
    // Ribbon "Profile" with each of the four ELO pages, then ribbon "Global".
    walk();
    for (int page = 1; page < 4; ++page) {
        NextPage(EloPageTabs());
        ASSERT_EQ(EloPageTabs()->currentIndex(), page);
        walk();
    }
    NextPage(RibbonTabs());
    ASSERT_EQ(RibbonTabs()->currentIndex(), 1);
    walk();
    EXPECT_THAT(missing, IsEmpty());
}

TEST_F(KeyboardReach, SpaceTriggersAFolderButtonAndTheServiceMenu) {
    std::atomic<int> stops = 0;
    const platform::Override<platform::ServiceManager> manager{
        std::make_unique<StoppingServiceManager>(stops)};
    Open();
    NextPage(RibbonTabs());

    ASSERT_TRUE(TabTo(Find<QWidget>("cxBarEI_TempFiles_button")));
    nextFolder_ = QString::fromStdString((Root() / "log").string());
    Press(Qt::Key_Space);
    EXPECT_EQ(Window().Config()->Global()->TempFileFolder(), (Root() / "log").string());

    // The service's menu opens on Space; the arrows choose "stoppen".
    ASSERT_TRUE(TabTo(Find<QWidget>("dxBarSI_Service")));
    QTimer::singleShot(0, [] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!qobject_cast<QMenu*>(menu)) {
            ADD_FAILURE() << "no menu";
            return;
        }
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Press(Qt::Key_Space);
    WaitForJobs();
    EXPECT_EQ(stops, 1);
}

TEST_F(KeyboardReach, EachDialogOpensFromTheKeyboardAndTabReachesAllItsButtons) {
    Open();
    realProfileDialog_ = true;
    realDavidPicker_ = true;
    realEloPicker_ = true;
    DryRunProfile tested;
    tested.name = "Anhänge";
    tested.elements = {DryRunElement{}, DryRunElement{}};
    tested.problems = {"eins", "zwei"};
    nextProfileTest_.report = DryRunReport{};
    nextProfileTest_.report->profiles = {tested};
    WriteFile(Root() / "log" / "20260311_1_qv_Inbridge.txt", "Zeile 1\nZeile 2\n");

    // From the ribbon "Profile" and the page "Tobit".
    EXPECT_THAT(WalkDialogOpenedBy("dxBarLB_New"), IsEmpty());
    EXPECT_THAT(WalkDialogOpenedBy("btnTestProfile"), IsEmpty());
    EXPECT_THAT(WalkDialogOpenedBy("cxBE_Source_button"), IsEmpty());
    NextPage(EloPageTabs()); // "Zusatz"
    EXPECT_THAT(WalkDialogOpenedBy("cxBE_DestinationObjId_button"), IsEmpty());
    NextPage(RibbonTabs()); // "Global"
    EXPECT_THAT(WalkDialogOpenedBy("dxBarB_ShowLog"), IsEmpty());
    EXPECT_THAT(Texts(), IsEmpty());
}

} // namespace
} // namespace qv::test
