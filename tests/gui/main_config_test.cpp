// The main window on a real Config.xml: loading, the connection test against
// the stand-in, writing the global settings into the document, saving, the
// service lights, help and the log folder.

#include "common/platform/ServiceManager.h"
#include "common/platform/State.h"
#include "config/U_Secure.h"
#include "configurator/Program.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/platform/Environment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>

using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A service that starts and stops as told; `startWorks` and `stopWorks`
// say whether it reaches the wanted state, `installed` whether the service
// manager finds it and `accepts` whether it takes the request.
class FakeService final : public platform::ServiceHandle {
public:
    // State is shared by the manager and every handle it opens, so a later Open sees earlier
    // starts and stops; the test changes the flags between actions.
    struct State {
        std::atomic<bool> running = false;
        std::atomic<bool> startWorks = true;
        std::atomic<bool> stopWorks = true;
        std::atomic<bool> installed = true;
        std::atomic<bool> accepts = true;
        std::atomic<int> starts = 0;
        std::atomic<int> stops = 0;
    };
    explicit FakeService(State& state) : state_(state) {}
    // Every call is counted; the service runs only when the request is accepted and startWorks
    // holds. The return value is accepts alone, so an accepted start with startWorks false reports
    // success while the service stays stopped, the "ends at once" case.
    bool Start() override {
        ++state_.starts;
        if (state_.accepts && state_.startWorks)
            state_.running = true;
        return state_.accepts;
    }
    // Mirrors Start: an accepted stop with stopWorks false reports success while the service keeps
    // running, the "keeps running" case.
    bool Stop() override {
        ++state_.stops;
        if (state_.accepts && state_.stopWorks)
            state_.running = false;
        return state_.accepts;
    }
    // Only the state is filled, from running: Running or Stopped; the other status fields keep
    // their defaults.
    std::optional<platform::ServiceStatus> QueryStatus() override {
        platform::ServiceStatus status;
        status.state =
            state_.running ? platform::ServiceState::Running : platform::ServiceState::Stopped;
        return status;
    }

private:
    State& state_;
};

// Open ignores the name, the access and the deadline; it returns nullptr when installed is false,
// the "not installed" case, and otherwise a new handle on the shared State.
class FakeServiceManager final : public platform::ServiceManager {
public:
    explicit FakeServiceManager(FakeService::State& state) : state_(state) {}
    std::unique_ptr<platform::ServiceHandle> Open(const std::string&, platform::ServiceAccess,
                                                  std::chrono::steady_clock::time_point) override {
        if (!state_.installed)
            return nullptr;
        return std::make_unique<FakeService>(state_);
    }

private:
    FakeService::State& state_;
};

// Adds nothing to the fixture; it names the suite and serves as the base of
// ClosingDuringASlowCall.
class MainConfig : public ConfigWindowFixture {
protected:
};

TEST_F(MainConfig, ShowsTheSettingsAndLogsInToTheIndexserver) {
    StartStandin();
    WriteConfig({ProfileSetup{}});
    ASSERT_TRUE(OpenWindow());

    EXPECT_EQ(Find<QLineEdit>("cxBarEI_User")->text().toStdString(), "Administrator");
    EXPECT_EQ(Find<QLineEdit>("cxBarEI_Password")->text().toStdString(), "elo");
    EXPECT_EQ(Find<QLineEdit>("cxBarEI_WSDL")->text().toStdString(), Standin().IxUrl());
    EXPECT_EQ(Find<QSpinBox>("dxBarSE_ServiceInterval")->value(), 5);
    EXPECT_EQ(Find<QComboBox>("cxBarEI_LogLevel")->currentText().toStdString(), "Debug");
    EXPECT_EQ(Window().IxLight(), Light::Green);
    EXPECT_GT(Find<QComboBox>("cxCB_Mask")->count(), 0);
    EXPECT_EQ(Find<QComboBox>("cxBarEI_Profile")->count(), 1);
    // The profile list is filled with the one profile, yet none is selected after opening.
    EXPECT_EQ(Find<QComboBox>("cxBarEI_Profile")->currentIndex(), -1) << "no profile selected";
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MainConfig, RefusedLoginShowsTheServersTextAndTurnsTheLightRed) {
    StartStandin();
    WriteConfig({}, "falsch");
    ASSERT_TRUE(OpenWindow());

    EXPECT_EQ(Window().IxLight(), Light::Red);
    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Anmeldung fehlgeschlagen")));
}

TEST_F(MainConfig, WithoutUserOrAddressTheTestDoesNothing) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    Find<QLineEdit>("cxBarEI_User")->setText("");

    // With the user emptied, the connect button starts no job, the light stays red and no message
    // appears.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_IXConnect"), Qt::LeftButton);

    EXPECT_EQ(Window().BusyJobs(), 0);
    EXPECT_EQ(Window().IxLight(), Light::Red);
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MainConfig, EveryGlobalEditGoesIntoTheDocumentAtOnce) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    const auto global = Window().Config()->Global();
    const auto ix = global->ELO()->IX();
    // Each case names a control, edits it, reads the value back from the loaded document as text
    // and gives the expected text.
    const struct {
        const char* control;
        std::function<void()> edit;
        std::function<std::string()> stored;
        std::string expected;
    } cases[] = {
        {"cxBarEI_User", [&] { Find<QLineEdit>("cxBarEI_User")->setText("Neu"); },
         [&] { return ix->User(); }, "Neu"},
        {"cxBarEI_WSDL", [&] { Find<QLineEdit>("cxBarEI_WSDL")->setText("http://x/ix/"); },
         [&] { return ix->WSDL(); }, "http://x/ix/"},
        {"dxBarSE_ServiceInterval",
         [&] { Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(17); },
         [&] { return std::to_string(global->Service()->IntervalMin()); }, "17"},
        {"cxBarEI_LogLevel", [&] { Find<QComboBox>("cxBarEI_LogLevel")->setCurrentIndex(1); },
         [&] { return std::to_string(global->Log()->Level()); }, "1"},
        {"cxBarEI_LogFile", [&] { QTest::keyClicks(Find<QLineEdit>("cxBarEI_LogFile_edit"), "2"); },
         [&] { return global->Log()->Folder(); }, (Root() / "log").string() + "2"},
        {"cxBarEI_AcceptInvalid", [&] { Find<QCheckBox>("cxBarEI_AcceptInvalid")->click(); },
         [&] { return ix->AcceptInvalidCertificates(); }, "yes"},
        {"dxBarSE_Timeout", [&] { Find<QSpinBox>("dxBarSE_Timeout")->setValue(33); },
         [&] { return std::to_string(ix->TimeoutSec()); }, "33"},
        {"dxBarSE_ConnectTimeout", [&] { Find<QSpinBox>("dxBarSE_ConnectTimeout")->setValue(4); },
         [&] { return std::to_string(ix->ConnectTimeoutSec()); }, "4"},
        {"dxBarSE_Connections", [&] { Find<QSpinBox>("dxBarSE_Connections")->setValue(2); },
         [&] { return std::to_string(ix->Connections()); }, "2"},
        {"cxBarEI_CAFile", [&] { Find<QLineEdit>("cxBarEI_CAFile_edit")->setText("/ca.pem"); },
         [&] { return ix->CAFile(); }, "/ca.pem"},
    };
    // Each value is checked right after its edit, without saving, so every control must write into
    // the document at once.
    for (const auto& c : cases) {
        c.edit();
        EXPECT_EQ(c.stored(), c.expected) << c.control;
    }
    // The password is stored encrypted with the key the service uses.
    Find<QLineEdit>("cxBarEI_Password")->setText("geheim");
    // The key is loaded from the same folder the service reads it from; the stored password
    // differs from the typed one but decrypts with key.d and key.n back to "geheim".
    const PasswordKey key = LoadPasswordKey(Root().string());
    EXPECT_NE(ix->Password(), "geheim");
    EXPECT_EQ(DecryptText(ix->Password(), key.d, key.n), "geheim");
}

TEST_F(MainConfig, TheTempFolderIsStoredAsTypedAndItsButtonChoosesOnlyAnExistingFolder) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    const auto global = Window().Config()->Global();
    const std::string before = global->TempFileFolder();

    // One typed character is enough to change the stored folder, before any save.
    QTest::keyClicks(Find<QLineEdit>("cxBarEI_TempFiles_edit"), "x");
    EXPECT_EQ(global->TempFileFolder(), before + "x") << "what the field shows is stored";
    Find<QToolButton>("dxBarLB_Save")->click();
    // Reloading the file after Save proves the typed value was written to disk.
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->TempFileFolder(), before + "x");

    // nextFolder_ is the folder the button's choice yields; a folder that does not exist leaves
    // the stored value as typed.
    nextFolder_ = QString::fromStdString((Root() / "gibt-es-nicht").string());
    Find<QToolButton>("cxBarEI_TempFiles_button")->click();
    EXPECT_EQ(global->TempFileFolder(), before + "x");

    // An existing folder is taken: it is stored and also written into the field.
    nextFolder_ = QString::fromStdString((Root() / "log").string());
    Find<QToolButton>("cxBarEI_TempFiles_button")->click();
    EXPECT_EQ(global->TempFileFolder(), (Root() / "log").string());
    EXPECT_EQ(Find<QLineEdit>("cxBarEI_TempFiles_edit")->text().toStdString(),
              (Root() / "log").string());
}

TEST_F(MainConfig, SavesToTheFileItLoadedAndReportsAFailedSave) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(42);
    Find<QToolButton>("dxBarLB_Save")->click();
    // Reading the file back proves the save went to the file the window loaded.
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->Service()->IntervalMin(), 42);

    // A folder in the file's place cannot be replaced.
    fs::remove(ConfigFile());
    // A folder where the file was makes the next save fail; the message names the full path
    // between CR LF pairs.
    fs::create_directory(ConfigFile());
    Find<QToolButton>("dxBarLB_Save")->click();
    ASSERT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Die Datei: \r\n" + ConfigFile().string() +
                                               "\r\nkonnte nicht gespeichert werden!\r\n")));
}

TEST_F(MainConfig, MissingOrUnreadableConfigurationEndsTheProgramWithItsReason) {
    // No configuration at all, then a folder in its place: both openings fail, and the two
    // messages arrive in that order, the first naming only config.xml.
    ASSERT_FALSE(OpenWindow());
    fs::create_directory(ConfigFile());
    ASSERT_FALSE(OpenWindow());
    EXPECT_THAT(Texts(),
                ElementsAre("Fehler: Die Datei: config.xml wurde nicht gefunden!\n\r"
                            "Die Anwendung wird beendet.",
                            HasSubstr("konnte nicht gelesen werden: Der Name bezeichnet einen "
                                      "Ordner.\n\rDie Anwendung wird beendet.")));
}

TEST_F(MainConfig, ConfigurationOfTheServiceAccountAsksForAdministratorRights) {
    const std::string hint = "\n\rDie Konfiguration gehört dem Dienstkonto; starten Sie das "
                             "Programm mit Administratorrechten (z. B. sudo qv_Inbridge_config).";
    const std::string denied =
        "Die Datei: /etc/qv_Inbridge/Config.xml konnte nicht gelesen werden: Zugriff verweigert.";
    // The true flag of ConfigError adds the administrator hint between the reason and the closing
    // line.
    EXPECT_EQ(LoadFailureText(ConfigError(denied, true)).toStdString(),
              denied + hint + "\n\rDie Anwendung wird beendet.");
    // Root reads every file, and Windows' read-only bit does not stop
    // reading: the reader's own refusal needs a file this user cannot read.
    WriteConfig();
    // All permissions are removed; where root or the platform still lets the file be read, they
    // are restored before skipping.
    fs::permissions(ConfigFile(), fs::perms::none);
    if (RunsAsRoot() || std::ifstream(ConfigFile()).good()) {
        fs::permissions(ConfigFile(), fs::perms::owner_all);
        GTEST_SKIP() << "this user may still read the file";
    }
    // A real refused read produces the same text as the built ConfigError above, hint included.
    ASSERT_FALSE(OpenWindow());
    EXPECT_THAT(Texts(), ElementsAre("Fehler: Die Datei: " + ConfigFile().string() +
                                     " konnte nicht gelesen werden: Zugriff verweigert." + hint +
                                     "\n\rDie Anwendung wird beendet."));
}

TEST_F(MainConfig, LogLevelsOutsideTheListAreShownOrReported) {
    WriteConfig();
    // Sets the level through the document and saves, so the window reads the changed value when it
    // opens.
    const auto setLevel = [&](int level) {
        auto config = TQvInbridgeDocument::LoadFromFile(ConfigFile().string());
        config.Root()->Global()->Log()->SetLevel(level);
        config.Save();
    };
    // Level -1 is shown as "kein Log" without any message.
    setLevel(-1);
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(Find<QComboBox>("cxBarEI_LogLevel")->currentText().toStdString(), "kein Log");
    EXPECT_THAT(Texts(), IsEmpty());

    // Level 5 lies outside the list: the window still opens, but reports a load error.
    setLevel(5);
    ASSERT_TRUE(OpenWindow());
    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Beim Laden der Settings ist ein Fehler "
                                               "aufgetreten!\n\r")));
}

TEST_F(MainConfig, LogFolderAndHelpOpenOnTheDesktopOrSayWhyNotAndWhere) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    // A placeholder PDF in the working folder, so the help is found and only the opening step can
    // fail.
    WriteFile(Root() / "qv_Inbridge.pdf", "%PDF-1.4");
    const std::string log = (Root() / "log").string();
    const std::string help = (Root() / "qv_Inbridge.pdf").string();
    const std::string logFailed = "Fehler: Der Log-Ordner konnte nicht geöffnet werden: ";
    const std::string helpFailed =
        "Fehler: Die Datei \"qv_Inbridge.pdf\" konnte nicht geöffnet werden: ";
    // Each case gives the button, the shell answer the fixture hands back for the next open, the
    // path that must be passed to the opener and the messages expected; 42 opens without a
    // message, the other answers lead to their reasons.
    const struct {
        const char* label;
        const char* button;
        std::int32_t shellAnswer;
        std::string opened;
        std::vector<std::string> messages;
    } cases[] = {
        {"log folder opened", "dxBarB_OpenLogFoder", 42, log, {}},
        {"no file manager",
         "dxBarB_OpenLogFoder",
         31,
         log,
         {logFailed + "Auf diesem System ist kein Dateimanager eingerichtet.\n\rPfad: " + log}},
        {"no opener at all",
         "dxBarB_OpenLogFoder",
         32,
         log,
         {logFailed + "Auf diesem System ist kein Dateimanager eingerichtet.\n\rPfad: " + log}},
        {"help opened", "dxRibbonHelpButton", 42, help, {}},
        {"no PDF viewer",
         "dxRibbonHelpButton",
         31,
         help,
         {helpFailed + "Auf diesem System ist kein PDF-Betrachter eingerichtet.\n\rPfad: " + help}},
        {"viewer failed",
         "dxRibbonHelpButton",
         29,
         help,
         {helpFailed + "Der PDF-Betrachter hat einen Fehler gemeldet (29).\n\rPfad: " + help}},
        {"access denied",
         "dxRibbonHelpButton",
         5,
         help,
         {helpFailed + "Der Zugriff wurde verweigert.\n\rPfad: " + help}},
    };
    // Messages are cleared per case, so each case sees only its own; the path is passed to the
    // opener even when the answer is a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages_.shown.clear();
        shellAnswer_ = c.shellAnswer;
        Find<QToolButton>(c.button)->click();
        WaitForJobs();
        ASSERT_FALSE(Opened().empty());
        EXPECT_EQ(Opened().back(), c.opened);
        EXPECT_THAT(Texts(), ElementsAreArray(c.messages));
    }
}

TEST_F(MainConfig, AMissingLogFolderOrHelpFileSaysWhereItWasLookedFor) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    // Without the log folder nothing is opened, and the message names the full path where it was
    // looked for.
    fs::remove_all(Root() / "log");
    Find<QToolButton>("dxBarB_OpenLogFoder")->click();
    WaitForJobs();
    EXPECT_THAT(Opened(), IsEmpty());
    EXPECT_THAT(Texts(), ElementsAre("Fehler: Den Log-Ordner \"" + (Root() / "log").string() +
                                     "\" gibt es nicht. Der Dienst legt ihn an, sobald er ein "
                                     "Log schreibt."));

    // The help lies in the working folder or beside the program.
    if (QFileInfo::exists(QApplication::applicationDirPath() + "/qv_Inbridge.pdf"))
        GTEST_SKIP() << "the build put the help beside the program";
    // Cleared so only the help's message is checked.
    messages_.shown.clear();
    Find<QToolButton>("dxRibbonHelpButton")->click();
    // The message lists the working folder, then the program's folder in native separators, then a
    // further place ending in "qv_Inbridge".
    EXPECT_THAT(
        Texts(),
        ElementsAre(AllOf(
            StartsWith("Fehler: Die Datei \"qv_Inbridge.pdf\" wurde nicht "
                       "gefunden!\n\rGesucht in: " +
                       Root().string() + ", " +
                       QDir::toNativeSeparators(QApplication::applicationDirPath()).toStdString() +
                       ", "),
            EndsWith("qv_Inbridge"))));
    EXPECT_THAT(Opened(), IsEmpty());
}

TEST_F(MainConfig, ServiceLightsFollowStartStopAndRestart) {
    FakeService::State service;
    // The fake manager stands in for the platform's one while the override lives, that is for the
    // whole test.
    const platform::Override<platform::ServiceManager> manager{
        std::make_unique<FakeServiceManager>(service)};
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(Window().ServiceLight(), Light::Red);

    // The save question will be answered with "Ja"; the interval change just below leaves an
    // unsaved edit, so the question is asked.
    messages_.answers = {true};
    Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(9);
    Find<QAction>("dxBarB_ServiceStart")->trigger();
    // Yellow right after the trigger, while the start job runs; green once the job has ended.
    EXPECT_EQ(Window().ServiceLight(), Light::Yellow);
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Green);
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->Service()->IntervalMin(), 9)
        << "saved after Ja";
    EXPECT_EQ(Texts().back(), "Frage: Wollen Sie die Einstellungen vorher speichern?");

    // A service that does not stop: red, the reason, and no start is tried.
    // Nothing is unsaved now: nothing is asked.
    service.stopWorks = false;
    Find<QAction>("dxBarB_ServiceRestart")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Red);
    EXPECT_EQ(service.starts, 1);
    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown.back().heading, "Fehler") << "the reason, no question";

    // "stoppen" asks nothing and turns red whatever the outcome.
    const auto asked = messages_.shown.size();
    Find<QAction>("dxBarB_ServiceStop")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Red);
    ASSERT_EQ(messages_.shown.size(), asked + 1);
    EXPECT_EQ(messages_.shown.back().heading, "Fehler") << "the reason, no question";

    // With a stop that works, the restart stops and starts again: green and a second start.
    service.stopWorks = true;
    Find<QAction>("dxBarB_ServiceRestart")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Green);
    EXPECT_EQ(service.starts, 2);
}

// A start, stop or restart that does not get there says why; the light
// turns red.
TEST_F(MainConfig, AServiceThatCannotBeStartedOrStoppedSaysWhy) {
    FakeService::State service;
    const platform::Override<platform::ServiceManager> manager{
        std::make_unique<FakeServiceManager>(service)};
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    const struct {
        const char* label;
        const char* action;
        bool running, installed, accepts, startWorks, stopWorks;
        std::string reason;
    } cases[] = {
        {"not installed", "dxBarB_ServiceStart", false, false, true, true, true,
         "Der Dienst \"qv_Inbridge\" ist nicht erreichbar: Er ist nicht eingerichtet, oder es "
         "fehlen die Rechte, ihn zu steuern."},
        {"start refused", "dxBarB_ServiceStart", false, true, false, true, true,
         "Die Dienstverwaltung des Systems hat das Starten des Dienstes \"qv_Inbridge\" "
         "abgelehnt; meist fehlen die Rechte dazu."},
        {"ends at once", "dxBarB_ServiceStart", false, true, true, false, true,
         "Der Dienst \"qv_Inbridge\" wurde nicht gestartet: Er ist beendet."},
        {"stop refused", "dxBarB_ServiceStop", true, true, false, true, true,
         "Die Dienstverwaltung des Systems hat das Stoppen des Dienstes \"qv_Inbridge\" "
         "abgelehnt; meist fehlen die Rechte dazu."},
        {"keeps running", "dxBarB_ServiceStop", true, true, true, true, false,
         "Der Dienst \"qv_Inbridge\" wurde nicht gestoppt: Er läuft."},
        {"restart that does not stop", "dxBarB_ServiceRestart", true, true, true, true, false,
         "Der Dienst \"qv_Inbridge\" wurde nicht gestoppt: Er läuft."},
        {"restart that does not start", "dxBarB_ServiceRestart", true, true, true, false, true,
         "Der Dienst \"qv_Inbridge\" wurde nicht gestartet: Er ist beendet."},
    };
    // Every flag is set per case, so no case depends on the one before; "Nein" is ready in case a
    // save question comes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service.running = c.running;
        service.installed = c.installed;
        service.accepts = c.accepts;
        service.startWorks = c.startWorks;
        service.stopWorks = c.stopWorks;
        messages_.shown.clear();
        messages_.answers = {false}; // not saved first

        Find<QAction>(c.action)->trigger();
        WaitForJobs();

        // Whatever the action, a failure leaves the light red and ends with "Fehler: " and the
        // reason.
        EXPECT_EQ(Window().ServiceLight(), Light::Red);
        ASSERT_FALSE(Texts().empty());
        EXPECT_EQ(Texts().back(), "Fehler: " + c.reason);
    }
}

// The window goes while the Indexserver takes 20 s to answer a login.
class ClosingDuringASlowCall : public MainConfig {
protected:
    void SetUp() override {
        StartStandin();
        WriteConfig({ProfileSetup{}});
        ASSERT_TRUE(OpenWindow());
        Standin().SetFaults({"login:*:delay:20000"});
        QTest::mouseClick(Find<QToolButton>("dxBarLB_IXConnect"), Qt::LeftButton);
        ASSERT_EQ(Window().BusyJobs(), 1);
        QTest::qWait(300); // the login is on its way
    }
    // The worker threads are free again: the login was aborted.
    static bool CallsEnded() { return QThreadPool::globalInstance()->waitForDone(3000); }
};

// Closing must take under 500 ms and leave no busy cursor, although the login is still pending.
TEST_F(ClosingDuringASlowCall, TheWindowGoesAtOnceAndAppliesNothingOfTheAbortedCall) {
    const auto start = std::chrono::steady_clock::now();
    Window().close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "closing waited for the call";
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "busy cursor left";

    // The worker threads end within 3 s, so the call was aborted; the 50 ms wait gives a late
    // result the chance to show, and none may.
    EXPECT_TRUE(CallsEnded());
    QTest::qWait(50); // a result would arrive now
    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_EQ(Window().BusyJobs(), 0);
}

TEST_F(ClosingDuringASlowCall, TheProgramsEndWaitsOnlyForTheAbort) {
    const auto start = std::chrono::steady_clock::now();
    // Destroying the window without closing it first must still end within 2.5 s, waiting only for
    // the abort.
    DestroyWindow(); // the program's end, also without a close before
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(CallsEnded());
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MainConfig, SecondInstanceSaysSoAndEnds) {
    // The runtime folder points into the test's root before the lock is taken, so the test's lock
    // and the configurator's attempt meet there.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(Root().string()));
    const auto held = platform::TryLockProgram(kProgramInstanceName);
    ASSERT_TRUE(held.lock);

    // With the lock held by the test, RunConfigurator returns 1 and shows only the single message.
    EXPECT_EQ(RunConfigurator(*qApp, ProgramOptions{Root().string()}), 1);

    EXPECT_THAT(Texts(), ElementsAre("Fehler: Diese Anwendung läuft bereits!\n\rUm Konflikte zu "
                                     "vermeiden, lässt sich nur eine Instanz zur Zeit ausführen."));
    qunsetenv("XDG_RUNTIME_DIR");
}

// The standard buttons of a QMessageBox read "Ja" and "Nein" once the mnemonic "&" is removed, so
// Qt's own texts in this process are German.
TEST(QtTexts, AreGerman) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&').toStdString(), "Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&').toStdString(), "Nein");
}

} // namespace
} // namespace qv::test
