#pragma once
// The main window of the configuration program on a Config.xml of its own,
// with a David store and, when a test starts one, the Indexserver stand-in.
// Folder choosers and the desktop's shell are answered by the fixture,
// messages are recorded.

#include "common/platform/Shell.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "tests/gui/FixtureDavid.h"
#include "tests/gui/RecordingPresenter.h"
#include "tests/support/ServiceSetup.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class ConfigWindowFixture : public testing::Test {
protected:
    ConfigWindowFixture();
    ~ConfigWindowFixture() override;

    std::filesystem::path Root() const { return root_; }
    std::filesystem::path ConfigFile() const { return root_ / "Config.xml"; }
    void StartStandin() { standin_ = std::make_unique<StandinProcess>(); }
    StandinProcess& Standin() { return *standin_; }

    // Writes Config.xml (the stand-in's address when one runs).
    void WriteConfig(const std::vector<ProfileSetup>& profiles = {},
                     const std::string& password = "elo");
    // Creates the window on Config.xml and shows it; false when FormShow ended
    // the program.
    bool OpenWindow();
    // Writes `profiles`, opens the window and makes it the active one, as a
    // person would find it for typing.
    void OpenActiveWindow(const std::vector<ProfileSetup>& profiles);
    // Chooses the profile `name` in the ribbon's list and waits for what that
    // starts.
    void SelectProfile(const std::string& name);
    TF_MainConfig& Window() { return *window_; }
    // Destroys the window and its dialogs, as the program does at its end.
    void DestroyWindow();
    TF_Profil& ProfileDialog() { return *profileDialog_; }
    TF_DvArchive& ArchiveDialog() { return *archiveDialog_; }
    // Waits until the window's slow calls have been applied.
    void WaitForJobs();
    // Runs `act` once a dialog of type Dialog is shown (for a modal dialog
    // that a click opens: a timer of 0 ms may fire inside the click, before
    // the dialog is there). Looks every 10 ms, for at most 10 s.
    template <class Dialog> void WhenShown(std::function<void(Dialog&)> act) {
        WhenShown([this]() -> QWidget* { return window_->findChild<Dialog*>(); },
                  [act](QWidget& shown) { act(static_cast<Dialog&>(shown)); });
    }

    // A child of the window by object name.
    template <class Widget> Widget* Find(const char* name) {
        Widget* found = window_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    RecordingPresenter messages_;
    std::vector<std::string> Texts() const { return messages_.Texts(); }
    // What the folder and file choosers answer next (nothing: cancel).
    std::optional<QString> nextFolder_;
    std::optional<QString> nextFile_;
    // What was opened on the desktop (the platform's shell), and what the
    // shell answers (above 32: opened).
    std::vector<std::string> Opened() const;
    std::atomic<std::int32_t> shellAnswer_ = 42;
    // What the profile name dialog answers next (nothing: cancel), and the
    // text it showed each time it was asked. With `realProfileDialog` the
    // dialog itself is shown modally instead.
    std::optional<QString> nextProfileName_;
    std::vector<QString> profileNamesShown_;
    bool realProfileDialog_ = false;
    // What the David folder picker answers next (nothing: cancel), and the
    // folder it was started at each time. With `realDavidPicker` the picker
    // itself is shown modally on the fixture's store instead.
    std::optional<QString> nextDavidFolder_;
    std::vector<QString> davidFolderStarts_;
    bool realDavidPicker_ = false;
    // What the ELO folder picker answers next (nothing: cancel), and the
    // target it was opened with each time. With `realEloPicker` the picker
    // itself is shown modally instead.
    std::optional<std::int32_t> nextEloFolder_;
    std::vector<std::int32_t> eloFolderCurrents_;
    bool realEloPicker_ = false;
    // What the profile test answers, and the document and profile name of
    // each run (written by the window's worker thread).
    ProfileTestResult nextProfileTest_;
    struct ProfileTestCall {
        std::string configXml;
        std::string profileName;
    };
    std::vector<ProfileTestCall> profileTestCalls_;
    // With `holdProfileTest`, a run waits until the window stops it.
    std::atomic<bool> holdProfileTest_ = false;
    // With `realProfileTest`, the built service program runs the test.
    bool realProfileTest_ = false;
    std::atomic<bool> profileTestStopped_ = false;

private:
    void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget&)> act);
    class RecordingShell;
    mutable std::mutex openedLock_;
    std::vector<std::string> opened_;
    platform::Override<platform::Shell> shell_;
    TempFolder folder_{"qv_config"};
    std::filesystem::path root_ = folder_.Path();
    std::optional<FixtureDavid> david_;
    std::unique_ptr<StandinProcess> standin_;
    std::unique_ptr<TF_MainConfig> window_;
    std::unique_ptr<TF_Profil> profileDialog_;
    std::unique_ptr<TF_DvArchive> archiveDialog_;
};

} // namespace qv::test
