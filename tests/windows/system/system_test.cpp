/*
 * Tests the remaining Windows platform pieces: the state folder and its locks, the user runtime
 * folder, the event log, the shell and the service manager. StateTest points QV_INBRIDGE_STATE_DIR
 * at a two-level folder inside a temporary directory, and ScopedEnv restores the variable when the
 * fixture ends. The cross-process lock tests start windows_system_helper.exe, wait for its
 * "locked" line, then kill it to show the lock ends with the process. The service manager tests
 * start and stop the real print spooler.
 */
#include "common/platform/PlatformFactory.h"
#include "common/platform/Process.h"
#include "common/platform/State.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/Environment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;
using namespace qv::test;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

namespace fs = std::filesystem;

std::string Helper() {
    return platform::ProgramDirectory() + "\\windows_system_helper.exe";
}

// A lock holder is reported as a process id, so the tests expect a non-empty string of digits
// only.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// --- The state folder and the locks ---

class StateTest : public ::testing::Test {
protected:
    TempFolder temp_;
    // Two levels deep, with a blank and an umlaut, so preparing must create the parent and handle
    // non-ASCII paths.
    fs::path state_ = temp_.Path() / "Zustand für Dienst" / "unten";
    // Declared after state_ because members are initialised in declaration order and this one
    // reads it.
    ScopedEnv stateDir_{"QV_INBRIDGE_STATE_DIR", state_.string()};
};

TEST_F(StateTest, TheFolderComesFromTheEnvironmentOrIsTheMachinesProgramData) {
    EXPECT_EQ(platform::StateFolder(), state_.string());
    // With the variable removed, the folder falls back to a qv_Inbridge folder under ProgramData.
    const ScopedEnv unset("QV_INBRIDGE_STATE_DIR", std::nullopt);
    const std::string folder = platform::StateFolder();
    EXPECT_TRUE(folder.ends_with("\\qv_Inbridge")) << folder;
    EXPECT_NE(folder.find("ProgramData"), std::string::npos) << folder;
}

TEST_F(StateTest, PreparingCreatesTheFolderAndTellsAFileInTheWay) {
    EXPECT_EQ(platform::PrepareStateFolder(), 0);
    EXPECT_TRUE(fs::is_directory(state_));
    // Calling again on the existing folder must succeed too.
    EXPECT_EQ(platform::PrepareStateFolder(), 0);

    const fs::path file = temp_.Path() / "Datei";
    std::FILE* made = std::fopen(file.string().c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    // The variable now names an ordinary file, so no folder can be made there and a nonzero error
    // comes back.
    const ScopedEnv onFile("QV_INBRIDGE_STATE_DIR", file.string());
    EXPECT_NE(platform::PrepareStateFolder(), 0);
    // A plain file in the way is not reported as a folder owned by someone else.
    EXPECT_FALSE(platform::ForeignStateFolderOwner());
}

TEST_F(StateTest, APrivateFileIsCreatedOnceAndKeptWhenThere) {
    ASSERT_EQ(platform::PrepareStateFolder(), 0);
    const fs::path file = state_ / "journal.db";
    EXPECT_EQ(platform::CreatePrivateFile(file.string()), 0);
    EXPECT_TRUE(fs::exists(file));
    // A second call finds the file in place, keeps it and succeeds.
    EXPECT_EQ(platform::CreatePrivateFile(file.string()), 0);
    // The parent "fehlt" does not exist and is not created, so the call fails.
    EXPECT_NE(platform::CreatePrivateFile((state_ / "fehlt" / "x").string()), 0);
}

TEST_F(StateTest, TheInstanceLockIsHeldOnlyOnceAtATime) {
    auto first = platform::TryLockInstance();
    ASSERT_TRUE(first.lock) << first.error;
    const auto second = platform::TryLockInstance();
    EXPECT_FALSE(second.lock);
    // Being busy is not an error: error stays 0 and holder names the holding process, here this
    // one.
    EXPECT_EQ(second.error, 0);
    EXPECT_TRUE(AllDigits(second.holder)) << second.holder;
    // Resetting the first lock releases it, so the next attempt succeeds.
    first.lock.reset();
    EXPECT_TRUE(platform::TryLockInstance().lock);
}

TEST_F(StateTest, ALockOfAnotherProcessIsReleasedWhenThatProcessEnds) {
    ASSERT_EQ(platform::PrepareStateFolder(), 0);
    const std::string file = (state_ / "lock").string();
    ChildProcess holder({Helper(), "lock", file}, OutputToPipe{});
    // Waits for the helper's confirmation so that the lock is held before it is tested.
    ASSERT_EQ(holder.ReadLine(seconds(30)), "locked");

    const auto busy = platform::TryLockFile(file);
    EXPECT_FALSE(busy.lock);
    EXPECT_EQ(busy.error, 0);
    EXPECT_TRUE(AllDigits(busy.holder)) << busy.holder;

    holder.Kill();
    // Waits until the child has ended before retrying, since the lock is freed only then.
    ASSERT_TRUE(holder.Wait(seconds(30)));
    const auto taken = platform::TryLockFile(file);
    EXPECT_TRUE(taken.lock) << taken.error;
}

TEST(ProgramLock, IsHeldOncePerSessionUntilTheHolderEnds) {
    const std::string name = "qv_Inbridge Test Programmsperre";
    {
        const auto first = platform::TryLockProgram(name);
        ASSERT_TRUE(first.lock) << first.error;
        const auto second = platform::TryLockProgram(name);
        EXPECT_FALSE(second.lock);
        EXPECT_EQ(second.error, 0);
    }
    ChildProcess holder({Helper(), "program", name}, OutputToPipe{});
    ASSERT_EQ(holder.ReadLine(seconds(30)), "locked");
    const auto busy = platform::TryLockProgram(name);
    EXPECT_FALSE(busy.lock);
    EXPECT_EQ(busy.error, 0);
    holder.Kill();
    ASSERT_TRUE(holder.Wait(seconds(30)));
    // The killed holder's lock is gone, so this process can take it.
    EXPECT_TRUE(platform::TryLockProgram(name).lock);
}

TEST_F(StateTest, ALockFileThatCannotBeMadeGivesTheError) {
    const auto attempt = platform::TryLockFile((state_ / "fehlt" / "lock").string());
    EXPECT_FALSE(attempt.lock);
    EXPECT_NE(attempt.error, 0);
}

TEST(UserRuntimeFolder, IsTheUsersLocalApplicationDataFolder) {
    TempFolder temp;
    // LOCALAPPDATA points into the temporary folder, so the real profile is untouched and the
    // folder's creation can be checked.
    const ScopedEnv local("LOCALAPPDATA", temp.Path().string());
    const std::string folder = platform::UserRuntimeFolder();
    EXPECT_EQ(folder, (temp.Path() / "qv_Inbridge").string());
    EXPECT_TRUE(fs::is_directory(temp.Path() / "qv_Inbridge"));
}

// --- The event log ---

TEST(EventLog, TakesEntriesOfEveryKind) {
    auto log = platform::MakeEventLog();
    for (const auto kind : {EventKind::Error, EventKind::Warning, EventKind::Information,
                            EventKind::AuditSuccess, EventKind::AuditFailure})
        log->Write("qv_Inbridge-Test", "Eintrag mit Umlauten: äöü ß", kind, 4711);
    // Kind 9 lies outside the named kinds and -1 is an unusual event number; the test passes as
    // long as Write accepts them without crashing or throwing.
    log->Write("qv_Inbridge-Test", "Unbekannte Art", static_cast<EventKind>(9), -1);
}

// --- The shell ---

TEST(Shell, AMissingFileGivesTheShellsErrorNumber) {
    TempFolder temp;
    const auto result =
        platform::MakeShell()->Open((temp.Path() / "fehlt" / "nicht da.pdf").string(), 0);
    // Values from 0 to 32 are the shell's error numbers, and a missing file must give one of them.
    EXPECT_GE(result, 0);
    EXPECT_LE(result, 32);
}

// --- The service manager ---

steady_clock::time_point Soon() {
    // A deadline far enough away that only the service itself can make a call fail.
    return steady_clock::now() + seconds(60);
}

TEST(ServiceManager, AServiceThatIsNotInstalledCannotBeOpened) {
    auto manager = platform::MakeServiceManager();
    for (const auto access : {platform::ServiceAccess::Query, platform::ServiceAccess::Start,
                              platform::ServiceAccess::Stop})
        EXPECT_FALSE(manager->Open("qv_Inbridge_gibt_es_nicht", access, Soon()));
}

TEST(ServiceManager, NothingIsOpenedOrAskedPastTheDeadline) {
    auto manager = platform::MakeServiceManager();
    // A deadline of "now" has already passed by the time Open checks it.
    EXPECT_FALSE(manager->Open("Spooler", platform::ServiceAccess::Query, steady_clock::now()));
    auto service = manager->Open("Spooler", platform::ServiceAccess::Start,
                                 steady_clock::now() + std::chrono::milliseconds(500));
    ASSERT_TRUE(service);
    // Sleeping past the half-second deadline given to Open makes every later call on this handle
    // refuse.
    std::this_thread::sleep_for(seconds(1));
    EXPECT_FALSE(service->QueryStatus());
    EXPECT_FALSE(service->Start());
}

// Queries the status until it is `goal` or the service makes no more
// progress, as the service helpers do.
std::optional<platform::ServiceStatus> AwaitState(platform::ServiceHandle& service,
                                                  platform::ServiceState goal) {
    // The 30-second bound makes a service stuck in a pending state fail the test instead of
    // hanging it.
    const auto giveUp = steady_clock::now() + seconds(30);
    auto status = service.QueryStatus();
    while (status && status->state != goal && steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = service.QueryStatus();
    }
    return status;
}

// The print spooler is a service every Windows (and Wine) has that starts on
// demand and can be stopped.
TEST(ServiceManager, StartsAndStopsAServiceAndFollowsItsState) {
    auto manager = platform::MakeServiceManager();
    auto starter = manager->Open("Spooler", platform::ServiceAccess::Start, Soon());
    ASSERT_TRUE(starter);
    const auto before = starter->QueryStatus();
    ASSERT_TRUE(before);
    // The spooler may already be running, so Start is only expected to succeed when it was not.
    if (before->state != platform::ServiceState::Running) {
        EXPECT_TRUE(starter->Start());
    }
    const auto running = AwaitState(*starter, platform::ServiceState::Running);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->state, platform::ServiceState::Running);
    // A second start is refused, and RefusalReason explains why.
    EXPECT_FALSE(starter->Start()) << "a running service is not started again";
    EXPECT_EQ(starter->RefusalReason(), "Der Dienst läuft bereits.");

    // A separate handle, opened with stop access.
    auto stopper = manager->Open("Spooler", platform::ServiceAccess::Stop, Soon());
    ASSERT_TRUE(stopper);
    EXPECT_TRUE(stopper->Stop());
    const auto stopped = AwaitState(*stopper, platform::ServiceState::Stopped);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->state, platform::ServiceState::Stopped);
    EXPECT_FALSE(stopper->Stop()) << "a stopped service takes no stop request";
    EXPECT_EQ(stopper->RefusalReason(), "Der Dienst läuft nicht.");
}

} // namespace
