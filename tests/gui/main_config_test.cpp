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
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A service that starts and stops as told; `startWorks` and `stopWorks`
// say whether it reaches the wanted state.
class FakeService final : public platform::ServiceHandle {
public:
    struct State {
        std::atomic<bool> running = false;
        std::atomic<bool> startWorks = true;
        std::atomic<bool> stopWorks = true;
        std::atomic<int> starts = 0;
        std::atomic<int> stops = 0;
    };
    explicit FakeService(State& state) : state_(state) {}
    bool Start() override {
        ++state_.starts;
        if (state_.startWorks)
            state_.running = true;
        return true;
    }
    bool Stop() override {
        ++state_.stops;
        if (state_.stopWorks)
            state_.running = false;
        return true;
    }
    std::optional<platform::ServiceStatus> QueryStatus() override {
        platform::ServiceStatus status;
        status.state =
            state_.running ? platform::ServiceState::Running : platform::ServiceState::Stopped;
        return status;
    }

private:
    State& state_;
};

class FakeServiceManager final : public platform::ServiceManager {
public:
    explicit FakeServiceManager(FakeService::State& state) : state_(state) {}
    std::unique_ptr<platform::ServiceHandle> Open(const std::string&, platform::ServiceAccess,
                                                  std::chrono::steady_clock::time_point) override {
        return std::make_unique<FakeService>(state_);
    }

private:
    FakeService::State& state_;
};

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
        {"cxBarEI_CAFile", [&] { Find<QLineEdit>("cxBarEI_CAFile_edit")->setText("/ca.pem"); },
         [&] { return ix->CAFile(); }, "/ca.pem"},
    };
    for (const auto& c : cases) {
        c.edit();
        EXPECT_EQ(c.stored(), c.expected) << c.control;
    }
    // The password is stored encrypted with the key the service uses.
    Find<QLineEdit>("cxBarEI_Password")->setText("geheim");
    const PasswordKey key = LoadPasswordKey(Root().string());
    EXPECT_NE(ix->Password(), "geheim");
    EXPECT_EQ(DecryptText(ix->Password(), key.d, key.n), "geheim");
}

TEST_F(MainConfig, TheTempFolderIsStoredAsTypedAndItsButtonChoosesOnlyAnExistingFolder) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    const auto global = Window().Config()->Global();
    const std::string before = global->TempFileFolder();

    QTest::keyClicks(Find<QLineEdit>("cxBarEI_TempFiles_edit"), "x");
    EXPECT_EQ(global->TempFileFolder(), before + "x") << "what the field shows is stored";
    Find<QToolButton>("dxBarLB_Save")->click();
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->TempFileFolder(), before + "x");

    nextFolder_ = QString::fromStdString((Root() / "gibt-es-nicht").string());
    Find<QToolButton>("cxBarEI_TempFiles_button")->click();
    EXPECT_EQ(global->TempFileFolder(), before + "x");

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
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->Service()->IntervalMin(), 42);

    // A folder in the file's place cannot be replaced.
    fs::remove(ConfigFile());
    fs::create_directory(ConfigFile());
    Find<QToolButton>("dxBarLB_Save")->click();
    ASSERT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Die Datei: \r\n" + ConfigFile().string() +
                                               "\r\nkonnte nicht gespeichert werden!\r\n")));
}

TEST_F(MainConfig, MissingOrUnreadableConfigurationEndsTheProgramWithItsReason) {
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
    EXPECT_EQ(LoadFailureText(ConfigError(denied, true)).toStdString(),
              denied + hint + "\n\rDie Anwendung wird beendet.");
    // Root reads every file; the reader's own refusal needs another user.
    if (RunsAsRoot())
        GTEST_SKIP() << "root may read every file";
    WriteConfig();
    fs::permissions(ConfigFile(), fs::perms::none);
    ASSERT_FALSE(OpenWindow());
    EXPECT_THAT(Texts(), ElementsAre("Fehler: Die Datei: " + ConfigFile().string() +
                                     " konnte nicht gelesen werden: Zugriff verweigert." + hint +
                                     "\n\rDie Anwendung wird beendet."));
}

TEST_F(MainConfig, LogLevelsOutsideTheListAreShownOrReported) {
    WriteConfig();
    const auto setLevel = [&](int level) {
        auto config = TQvInbridgeDocument::LoadFromFile(ConfigFile().string());
        config.Root()->Global()->Log()->SetLevel(level);
        config.Save();
    };
    setLevel(-1);
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(Find<QComboBox>("cxBarEI_LogLevel")->currentText().toStdString(), "kein Log");
    EXPECT_THAT(Texts(), IsEmpty());

    setLevel(5);
    ASSERT_TRUE(OpenWindow());
    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Beim Laden der Settings ist ein Fehler "
                                               "aufgetreten!\n\r")));
}

TEST_F(MainConfig, HelpAndLogFolderOpenOnTheDesktop) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    Find<QToolButton>("dxBarB_OpenLogFoder")->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toLocalFile().toStdString(), (Root() / "log").string());

    // The help lies in the working folder or beside the program.
    const QString beside = QApplication::applicationDirPath() + "/qv_Inbridge.pdf";
    const bool besideTheProgram = QFileInfo::exists(beside);
    Find<QToolButton>("dxRibbonHelpButton")->click();
    if (!besideTheProgram) {
        EXPECT_THAT(Texts(),
                    ElementsAre("Fehler: Die Datei \"qv_Inbridge.pdf\" wurde nicht gefunden!"));
    }
    WriteFile(Root() / "qv_Inbridge.pdf", "%PDF-1.4");
    openSucceeds_ = false;
    Find<QToolButton>("dxRibbonHelpButton")->click();
    EXPECT_EQ(opened_.back().toLocalFile().toStdString(), (Root() / "qv_Inbridge.pdf").string());
    EXPECT_EQ(Texts().back(),
              "Fehler: Die Datei \"qv_Inbridge.pdf\" konnte nicht geöffnet werden!");
}

TEST_F(MainConfig, ServiceLightsFollowStartStopAndRestart) {
    FakeService::State service;
    const platform::Override<platform::ServiceManager> manager{
        std::make_unique<FakeServiceManager>(service)};
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(Window().ServiceLight(), Light::Red);

    messages_.answers = {true};
    Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(9);
    Find<QAction>("dxBarB_ServiceStart")->trigger();
    EXPECT_EQ(Window().ServiceLight(), Light::Yellow);
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Green);
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->Global()->Service()->IntervalMin(), 9)
        << "saved after Ja";
    EXPECT_EQ(Texts().back(), "Frage: Wollen Sie die Einstellungen vorher speichern?");

    // A service that does not stop: red, and no start is tried. Nothing is
    // unsaved now: nothing is asked.
    service.stopWorks = false;
    Find<QAction>("dxBarB_ServiceRestart")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Red);
    EXPECT_EQ(service.starts, 1);
    EXPECT_EQ(messages_.shown.size(), 1u);

    // "stoppen" asks nothing and turns red whatever the outcome.
    const auto asked = messages_.shown.size();
    Find<QAction>("dxBarB_ServiceStop")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Red);
    EXPECT_EQ(messages_.shown.size(), asked);

    service.stopWorks = true;
    Find<QAction>("dxBarB_ServiceRestart")->trigger();
    WaitForJobs();
    EXPECT_EQ(Window().ServiceLight(), Light::Green);
    EXPECT_EQ(service.starts, 2);
}

TEST_F(MainConfig, SecondInstanceSaysSoAndEnds) {
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(Root().string()));
    const auto held = platform::TryLockProgram(kProgramInstanceName);
    ASSERT_TRUE(held.lock);

    EXPECT_EQ(RunConfigurator(*qApp, ProgramOptions{Root().string()}), 1);

    EXPECT_THAT(Texts(), ElementsAre("Fehler: Diese Anwendung läuft bereits!\n\rUm Konflikte zu "
                                     "vermeiden, lässt sich nur eine Instanz zur Zeit ausführen."));
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(QtTexts, AreGerman) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&').toStdString(), "Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&').toStdString(), "Nein");
}

} // namespace
} // namespace qv::test
