/*
 * Drives the import worker and the service host with a pass function injected through
 * TImportThread::Options, so each test only counts or blocks passes and checks timing and the log.
 * A test::ServiceFolder supplies a config with an interval in minutes and optionally a log level.
 * The worker runs a first pass at once, then waits the interval counted in steps of options.step
 * before the next. Tests that read the log close the worker in an inner scope first, so it is gone
 * before the log is read. The host tests start and stop Tqv_Inbridge and watch the shared
 * StopRequested flag.
 */
#include "service/ImportThread.h"
#include "service/U_MainService.h"
#include "tests/support/FileContent.h"
#include "tests/support/RecordingEventLog.h"
#include "tests/support/ServiceFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace qv;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Waits until `done` holds, at most a few seconds.
template <class Predicate>
bool Eventually(Predicate done) {
    // Polls every 10 ms up to 500 times, about five seconds. It then checks once more, so a
    // condition met during the last sleep still counts.
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

// The counter is captured by reference, so it must outlive the worker that runs these options.
TImportThread::Options CountingPasses(std::atomic<int>& passes, std::chrono::milliseconds step) {
    TImportThread::Options options;
    options.step = step;
    options.pass = [&passes](const auto&, TLog&, const auto&) { ++passes; };
    return options;
}

} // namespace

// An interval of 1 minute is 60 seconds, so 60 steps. With 1 ms steps the next pass follows after
// about 60 ms, and three passes arrive well within the wait. The log then begins with the init,
// start and first wait lines.
TEST(ImportThread, LogsStartRunsAPassAtOnceAndThenAfterTheInterval) {
    // IntervalMin 1 gives 60 steps between passes; a step here lasts 1 ms.
    test::ServiceFolder folder("thread_interval", 1);
    std::atomic<int> passes = 0;
    {
        TImportThread thread(folder.Dir(), CountingPasses(passes, 1ms));
        // SecBetweenRuns reports the configured interval in seconds, independent of the step
        // length.
        EXPECT_EQ(thread.SecBetweenRuns(), 60);
        ASSERT_TRUE(Eventually([&] { return passes >= 3; }));
    }
    const auto messages = folder.LogMessages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Log wurde initialisiert.");
    EXPECT_EQ(messages[1], "Der Dienst beginnt mit dem Import.");
    EXPECT_EQ(messages[2],
              "Wartezeit von 60 Sekunden abgelaufen, der nächste Importlauf beginnt.");
}

// With a 999-minute interval and 1 s steps no second pass can come in time, so seeing one pass
// proves the first does not wait.
TEST(ImportThread, FirstPassDoesNotWaitForTheInterval) {
    test::ServiceFolder folder("thread_first", 999);
    std::atomic<int> passes = 0;
    TImportThread thread(folder.Dir(), CountingPasses(passes, 1s));
    ASSERT_TRUE(Eventually([&] { return passes == 1; }));
}

// Interval 0 leaves no wait between passes. Twenty of them within the time limit show the loop
// does not stall.
TEST(ImportThread, ZeroIntervalRunsAPassAfterEveryStep) {
    test::ServiceFolder folder("thread_zero", 0);
    std::atomic<int> passes = 0;
    TImportThread thread(folder.Dir(), CountingPasses(passes, 1ms));
    EXPECT_TRUE(Eventually([&] { return passes >= 20; }));
}

// The first pass throws. The loop logs "Fehler in Execute. Meldung:" with the exception text and
// goes on to passes 2 and 3.
TEST(ImportThread, APassThatThrowsIsLoggedAndTheLoopGoesOn) {
    test::ServiceFolder folder("thread_throw", 0);
    std::atomic<int> passes = 0;
    TImportThread::Options options;
    options.step = 1ms;
    options.pass = [&passes](const auto&, TLog&, const auto&) {
        if (++passes == 1)
            throw std::runtime_error("Ordner fehlt");
    };
    {
        TImportThread thread(folder.Dir(), options);
        ASSERT_TRUE(Eventually([&] { return passes >= 3; }));
    }
    EXPECT_THAT(folder.LogMessages(), testing::Contains("Fehler in Execute. Meldung: Ordner fehlt"));
}

// In once mode the worker ends after its first pass. WaitFor blocks until then, so Finished is
// true and the count is exactly 1 without polling.
TEST(ImportThread, OnceModeRunsExactlyOnePass) {
    test::ServiceFolder folder("thread_once", 0);
    std::atomic<int> passes = 0;
    auto options = CountingPasses(passes, 1ms);
    options.once = true;
    TImportThread thread(folder.Dir(), options);
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(passes, 1);
}

// The third ServiceFolder argument is the log level. At 1 only the init line is written; the start
// and wait lines are suppressed.
TEST(ImportThread, LogLevelOneHidesTheProgressLines) {
    test::ServiceFolder folder("thread_level1", 5, 1);
    std::atomic<int> passes = 0;
    {
        TImportThread thread(folder.Dir(), CountingPasses(passes, 1ms));
        ASSERT_TRUE(Eventually([&] { return passes == 1; }));
    }
    EXPECT_THAT(folder.LogMessages(), ElementsAre("Log wurde initialisiert."));
}

// Construction throws runtime_error for a missing config, a truncated config, and a malformed
// Config.key beside a valid config. In none of these is the log folder created.
TEST(ImportThread, MissingOrBrokenConfigFailsWithoutWritingALog) {
    test::ServiceFolder folder("thread_noconfig");
    std::filesystem::remove(folder.Dir() + "Config.xml");
    EXPECT_THROW(TImportThread(folder.Dir(), TImportThread::Options{}), std::runtime_error);
    test::WriteFile(folder.Dir() + "Config.xml", "<qvInbridge><Global>");
    EXPECT_THROW(TImportThread(folder.Dir(), TImportThread::Options{}), std::runtime_error);
    folder.WriteConfig(5, 2);
    test::WriteFile(folder.Dir() + "Config.key", "n = kaputt\n");
    EXPECT_THROW(TImportThread(folder.Dir(), TImportThread::Options{}), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(folder.LogDir()));
}

// While the worker waits between passes in 1 s steps, ServiceStop returns within 500 ms, so the
// wait is cut short rather than run out. Afterwards the worker is released and StopRequested is
// set.
TEST(ServiceHost, StopWhileIdleEndsTheWorkerAtOnce) {
    test::ServiceFolder folder("host_stop");
    std::atomic<int> passes = 0;
    Tqv_Inbridge service(folder.Dir(), CountingPasses(passes, 1s));
    bool started = true;
    service.ServiceStart(started);
    ASSERT_TRUE(Eventually([&] { return passes == 1; }));
    const auto before = std::chrono::steady_clock::now();
    bool stopped = true;
    service.ServiceStop(stopped);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, 500ms);
    EXPECT_EQ(service.Worker(), nullptr);
    EXPECT_TRUE(StopRequested);
}

// The pass blocks until StopRequested is set, standing in for a long run. ServiceStop must wait
// until the pass has seen the flag and returned, and no second pass may start even though the
// interval is 0.
TEST(ServiceHost, StopDuringAPassWaitsForThePassAndStartsNoOther) {
    test::ServiceFolder folder("host_stop_pass", 0);
    std::atomic<int> passes = 0;
    std::atomic<bool> inPass = false;
    std::atomic<bool> sawStop = false;
    TImportThread::Options options;
    options.step = 1ms;
    options.pass = [&](const auto&, TLog&, const auto&) {
        ++passes;
        inPass = true;
        // The run polls the stop flag between elements.
        while (!StopRequested)
            std::this_thread::sleep_for(1ms);
        sawStop = true;
    };
    Tqv_Inbridge service(folder.Dir(), options);
    bool flag = true;
    service.ServiceStart(flag);
    ASSERT_TRUE(Eventually([&] { return inPass.load(); }));
    service.ServiceStop(flag);
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(passes, 1);
}

// For a folder that does not exist, the host writes one event-log line and creates no worker. The
// line holds the source, the message and two numeric fields, separated by "|".
TEST(ServiceHost, MissingFolderIsReportedToTheEventLogAndNoWorkerRuns) {
    const test::RecordingEventLog events;
    Tqv_Inbridge service("/nonexistent/qv_Inbridge");
    bool started = true;
    service.ServiceStart(started);
    EXPECT_EQ(service.Worker(), nullptr);
    EXPECT_THAT(events.Lines(), ElementsAre("qv_Inbridge|Der Ordner: /nonexistent/qv_Inbridge existiert "
                                     "nicht!|0|0"));
}
