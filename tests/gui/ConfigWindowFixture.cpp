/*
 * Builds the configuration window for GUI tests on a temporary root. The constructor lays out the
 * temp, log and store folders, the archive folders and a client flags file, and only then sets up
 * the David double. OpenWindow gives the window an Environment whose choosers and pickers answer
 * from the fixture's next* fields and record what they were asked, unless a real* flag shows the
 * real dialog instead. The two dialogs are owned here but parented to the window, so they are
 * always reset before the window goes. WaitForJobs and WhenShown poll the event loop until the
 * window's slow calls end or a modal dialog appears.
 */
#include "tests/gui/ConfigWindowFixture.h"

#include "configurator/ProfileTest.h"
#include "david/DvPlatformBackend.h"
#include "david/U_DvApiWrapper.h"
#include "tests/support/FileContent.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

namespace qv::test {

namespace fs = std::filesystem;

// Records what the window opens on the desktop and answers as told.
class ConfigWindowFixture::RecordingShell final : public platform::Shell {
public:
    // Records under the same lock that Opened takes, so a test reading the list never sees it half
    // written; the answer comes from an atomic that a test may set at any time.
    explicit RecordingShell(ConfigWindowFixture& fixture) : fixture_(fixture) {}
    std::int32_t Open(const std::string& path, std::uintptr_t) override {
        const std::lock_guard hold(fixture_.openedLock_);
        fixture_.opened_.push_back(path);
        return fixture_.shellAnswer_;
    }

private:
    ConfigWindowFixture& fixture_;
};

// david_ is emplaced last: one build of FixtureDavid writes its archive file into the store root,
// which must exist by then.
ConfigWindowFixture::ConfigWindowFixture() : shell_(std::make_unique<RecordingShell>(*this)) {
    for (const char* folder : {"temp", "log", "store/Clients/Windows"})
        fs::create_directories(root_ / folder);
    for (const char* folder : kFixtureDavidFolders)
        fs::create_directories(root_ / "store/archive" / folder);
    WriteFile(root_ / "store/Clients/Windows/tobit!.ger",
              "[MarkFlags]\r\nFlag01=(Ohne)\r\nFlag02=Wichtig\r\nFlag03=Erledigt\r\n");
    david_.emplace(root_ / "store");
}

ConfigWindowFixture::~ConfigWindowFixture() {
    DestroyWindow();
    standin_.reset();
}

void ConfigWindowFixture::DestroyWindow() {
    archiveDialog_.reset(); // children of the window: they go first
    profileDialog_.reset();
    window_.reset();
}

void ConfigWindowFixture::WriteConfig(const std::vector<ProfileSetup>& profiles,
                                      const std::string& password) {
    GlobalSetup global;
    global.ixUrl = standin_ ? standin_->IxUrl() : std::string();
    global.password = password;
    global.tempFolder = root_ / "temp";
    global.logFolder = root_ / "log";
    global.davidRoot = root_ / "store";
    WriteServiceConfig(ConfigFile(), global, profiles);
}

// A failing ASSERT here returns only from this helper; the calling test goes on unless it checks
// HasFatalFailure.
void ConfigWindowFixture::OpenActiveWindow(const std::vector<ProfileSetup>& profiles) {
    WriteConfig(profiles);
    ASSERT_TRUE(OpenWindow());
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
}

void ConfigWindowFixture::SelectProfile(const std::string& name) {
    auto* box = Find<QComboBox>("cxBarEI_Profile");
    // findText gives -1 for a missing name, which the assertion reports with the name.
    const int index = box->findText(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_GE(index, 0) << name;
    box->setCurrentIndex(index);
    // Changing the index starts the window's slow calls; waiting lets their results land before
    // the test looks.
    WaitForJobs();
}

bool ConfigWindowFixture::OpenWindow() {
    TF_MainConfig::Environment env;
    env.folder = root_.string();
    // With no Config.xml written yet, the window gets an empty path and starts without a file.
    env.configFile = fs::exists(ConfigFile()) ? ConfigFile().string() : std::string();
    // std::exchange hands over the prepared answer and resets it to nullopt, so each answer is
    // used once and the next ask cancels.
    env.chooseFolder = [this](QWidget*, const QString&) { return std::exchange(nextFolder_, {}); };
    env.chooseFile = [this](QWidget*, const QString&) { return std::exchange(nextFile_, {}); };
    env.openDavid = [](const std::string& davidRoot) {
        return std::make_unique<TDvApiWrapper>(
            DefaultDvBackendFactory(DvSettings{davidRoot, {}, {}}));
    };
    // The text the dialog showed is recorded before the answer is written into its field as if
    // typed.
    env.askProfileName = [this](TF_Profil& dialog) -> std::optional<QString> {
        if (realProfileDialog_)
            return TF_MainConfig::Environment::ShowProfileDialog(dialog);
        profileNamesShown_.push_back(dialog.E_Profil->text());
        auto answer = std::exchange(nextProfileName_, {});
        if (answer)
            dialog.E_Profil->setText(*answer); // as typed
        return answer;
    };
    env.pickDavidFolder = [this](TF_DvArchive& picker,
                                 const QString& start) -> std::optional<QString> {
        if (realDavidPicker_)
            return TF_MainConfig::Environment::ShowDavidPicker(picker, start);
        davidFolderStarts_.push_back(start);
        return std::exchange(nextDavidFolder_, {});
    };
    env.pickEloFolder = [this](TF_EloFolderSelect& picker,
                               std::int32_t current) -> std::optional<std::int32_t> {
        if (realEloPicker_)
            return TF_MainConfig::Environment::ShowEloPicker(picker, current);
        eloFolderCurrents_.push_back(current);
        return std::exchange(nextEloFolder_, {});
    };
    // Runs on the window's worker thread; while holdProfileTest_ is set it polls every 10 ms until
    // stopProfileTest sets profileTestStopped_, both atomic.
    env.runProfileTest = [this](const std::string& configXml, const std::string& profileName) {
        if (realProfileTest_)
            return RunServiceProfileTest(std::string(QV_BIN_DIR) + "/" + kServiceProgram,
                                         root_.string(), configXml, profileName);
        profileTestCalls_.push_back({configXml, profileName});
        while (holdProfileTest_ && !profileTestStopped_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return nextProfileTest_;
    };
    env.stopProfileTest = [this] { profileTestStopped_ = true; };
    // The old dialogs are reset before window_ is replaced, because replacing it deletes the old
    // window together with its Qt children, which the unique_ptrs still own.
    archiveDialog_.reset(); // children of the old window, if any
    profileDialog_.reset();
    window_ = std::make_unique<TF_MainConfig>(std::move(env));
    profileDialog_ = std::make_unique<TF_Profil>(window_.get());
    archiveDialog_ = std::make_unique<TF_DvArchive>(
        DefaultDvBackendFactory(DvSettings{(root_ / "store").string(), {}, {}}), window_.get());
    window_->SetDialogs(profileDialog_.get(), archiveDialog_.get());
    // When FormShow ends the program, the window is neither shown nor waited on.
    if (!window_->FormShow())
        return false;
    window_->show();
    WaitForJobs();
    return true;
}

// Returns a copy taken under the lock, so the caller never shares the vector with the shell.
std::vector<std::string> ConfigWindowFixture::Opened() const {
    const std::lock_guard hold(openedLock_);
    return opened_;
}

void ConfigWindowFixture::WhenShown(std::function<QWidget*()> find,
                                    std::function<void(QWidget&)> act) {
    // Parenting the timer to the window deletes it with the window should the dialog never come.
    auto* timer = new QTimer(window_.get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // find and act are captured by value, as the timer outlives this call; at 10 ms per tick the
    // deadline allows about 1000 looks.
    QObject::connect(timer, &QTimer::timeout, [timer, find, act, deadline] {
        QWidget* dialog = find();
        const bool shown = dialog && dialog->isVisible();
        if (!shown && std::chrono::steady_clock::now() < deadline)
            return;
        timer->stop();
        timer->deleteLater();
        if (shown)
            act(*dialog);
        else
            ADD_FAILURE() << "the dialog did not open within 10 s";
    });
    timer->start(10);
}

void ConfigWindowFixture::WaitForJobs() {
    // qWait runs the event loop, which applies the results posted back by jobs; EXPECT instead of
    // ASSERT lets the test go on and report more after a timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window_->BusyJobs() > 0 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(10);
    EXPECT_EQ(window_->BusyJobs(), 0) << "slow calls still running after 30 s";
}

} // namespace qv::test
