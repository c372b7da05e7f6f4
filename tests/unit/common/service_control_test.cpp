/*
 * Tests StartServiceAndWait, StopServiceAndWait and IsServiceRunning against a service manager
 * that answers from a Script, with a clock that advances only by the time slept. Both are
 * installed through platform::Override for the whole fixture. Each call on the handle, the access
 * the service was opened for and the total sleep land in a Record. Each case reassigns script_ and
 * record_ before running, and the handles see these changes because they hold references. The
 * waiting rules are checked through the exact call sequence and the total time slept, which follow
 * from the wait hints in the scripted statuses; the reason texts are checked word for word.
 */
#include "common/U_misc.h"
#include "common/platform/MonotonicClock.h"
#include "common/platform/ServiceManager.h"
#include "tests/unit/common/TestEnv.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace qv;
using namespace qv::test;
using platform::ServiceAccess;
using platform::ServiceState;
using platform::ServiceStatus;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// --- The waiting logic against a scripted service manager and a fake clock ---

struct Script {
    // opens false makes Open return no handle, as for a service that is missing or cannot be
    // reached; accepts is what Start and Stop return.
    bool opens = true;
    bool accepts = true;
    // Answers to the status queries in turn; the last one repeats.
    std::vector<std::optional<ServiceStatus>> statuses;
    // What the service manager says when it refuses.
    std::string refusal;
};

struct Record {
    std::vector<std::string> calls;
    std::optional<ServiceAccess> openedFor;
    // The sum of all sleeps; the clock's Now is derived from it, so time passes only by sleeping.
    milliseconds slept{0};
};

class ScriptedService final : public platform::ServiceHandle {
public:
    ScriptedService(const Script& script, Record& record) : script_(script), record_(record) {}
    bool Start() override {
        record_.calls.push_back("start");
        return script_.accepts;
    }
    bool Stop() override {
        record_.calls.push_back("stop");
        return script_.accepts;
    }
    std::string RefusalReason() const override { return script_.refusal; }
    std::optional<ServiceStatus> QueryStatus() override {
        record_.calls.push_back("query");
        // next_ rises by one per query and is capped at the last index, so the last scripted
        // status repeats; statuses must hold at least one entry.
        const auto index = std::min(next_++, script_.statuses.size() - 1);
        return script_.statuses.at(index);
    }

private:
    // References into the fixture's script_ and record_, so a case's reassignment of them is seen
    // by every handle.
    const Script& script_;
    Record& record_;
    std::size_t next_ = 0;
};

class ScriptedManager final : public platform::ServiceManager {
public:
    ScriptedManager(const Script& script, Record& record) : script_(script), record_(record) {}
    std::unique_ptr<platform::ServiceHandle> Open(const std::string& name, ServiceAccess access,
                                                  steady_clock::time_point) override {
        EXPECT_EQ(name, "qv_Inbridge");
        // Records the access even when no handle is then returned, so the test can check it in the
        // "not installed" case too.
        record_.openedFor = access;
        if (!script_.opens)
            return nullptr;
        return std::make_unique<ScriptedService>(script_, record_);
    }

private:
    const Script& script_;
    Record& record_;
};

class FakeClock final : public platform::MonotonicClock {
public:
    explicit FakeClock(Record& record) : record_(record) {}
    // Now is the zero time point plus everything slept so far, so each SleepFor moves it forward
    // by exactly that much.
    steady_clock::time_point Now() override { return steady_clock::time_point() + record_.slept; }
    void SleepFor(milliseconds duration) override { record_.slept += duration; }

private:
    Record& record_;
};

// script_ and record_ are declared before the overrides, which receive references to them during
// construction.
class ServiceWaitTest : public testing::Test {
protected:
    Script script_;
    Record record_;
    platform::Override<platform::ServiceManager> manager_{
        std::make_unique<ScriptedManager>(script_, record_)};
    platform::Override<platform::MonotonicClock> clock_{std::make_unique<FakeClock>(record_)};
};

// Builds a status with a checkpoint and a wait hint in milliseconds; both default to 0 for settled
// states.
ServiceStatus Status(ServiceState state, std::uint32_t checkPoint = 0, int waitMs = 0) {
    return {state, checkPoint, milliseconds(waitMs)};
}

constexpr auto kStopped = ServiceState::Stopped;
constexpr auto kRunning = ServiceState::Running;
constexpr auto kStartPending = ServiceState::StartPending;
constexpr auto kStopPending = ServiceState::StopPending;

// Waiting goes on while a pending status reports a checkpoint that does not go back. It ends at
// once on a settled state, a lost status or a checkpoint that goes back, and it succeeds only when
// the target state is reached. A refused request makes no query, and a service that cannot be
// opened makes no call at all.
TEST_F(ServiceWaitTest, StopAndStartWaitWhileTheServiceReportsProgress) {
    using Statuses = std::vector<std::optional<ServiceStatus>>;
    const struct {
        const char* name;
        bool start;
        bool opens;
        bool accepts;
        Statuses statuses;
        bool result;
        std::vector<std::string> calls;
        // The total of the wait hints slept on. In "stops with progress" this is 300 + 200 = 500
        // ms, and the third query sees Stopped. In "checkpoint goes back" only the first 100 ms is
        // slept before checkpoint 1 follows 3.
        milliseconds slept;
    } cases[] = {
        {"not installed", false, false, true, {Status(kStopped)}, false, {}, milliseconds(0)},
        {"stop refused", false, true, false, {Status(kRunning)}, false, {"stop"}, milliseconds(0)},
        {"stops with progress",
         false,
         true,
         true,
         {Status(kStopPending, 1, 300), Status(kStopPending, 2, 200), Status(kStopped)},
         true,
         {"stop", "query", "query", "query"},
         milliseconds(500)},
        {"already stopped",
         false,
         true,
         true,
         {Status(kStopped)},
         true,
         {"stop", "query"},
         milliseconds(0)},
        {"checkpoint goes back",
         false,
         true,
         true,
         {Status(kStopPending, 3, 100), Status(kStopPending, 1, 100), Status(kStopped)},
         false,
         {"stop", "query", "query"},
         milliseconds(100)},
        {"status lost while waiting",
         false,
         true,
         true,
         {Status(kStopPending, 1, 100), std::nullopt},
         false,
         {"stop", "query", "query"},
         milliseconds(100)},
        {"no status after the request",
         false,
         true,
         true,
         {std::nullopt},
         false,
         {"stop", "query"},
         milliseconds(0)},
        {"starts with progress",
         true,
         true,
         true,
         {Status(kStartPending, 1, 250), Status(kRunning)},
         true,
         {"start", "query", "query"},
         milliseconds(250)},
        {"fails while starting",
         true,
         true,
         true,
         {Status(kStartPending, 1, 250), Status(kStopped)},
         false,
         {"start", "query", "query"},
         milliseconds(250)},
        // A service that has settled in another state will not change by itself.
        {"fails at once",
         true,
         true,
         true,
         {Status(kStopped)},
         false,
         {"start", "query"},
         milliseconds(0)},
    };
    for (const auto& c : cases) {
        script_ = {c.opens, c.accepts, c.statuses, {}};
        record_ = {};
        EXPECT_EQ(c.start ? StartServiceAndWait() : StopServiceAndWait(), c.result) << c.name;
        EXPECT_EQ(record_.calls, c.calls) << c.name;
        EXPECT_EQ(record_.slept, c.slept) << c.name;
        // Start requests open with Start access and stops with Stop access, also when Open then
        // fails.
        EXPECT_EQ(record_.openedFor, c.start ? ServiceAccess::Start : ServiceAccess::Stop)
            << c.name;
    }
}

TEST_F(ServiceWaitTest, AStartOrStopThatDoesNotGetThereSaysWhy) {
    const std::string service = "Der Dienst \"qv_Inbridge\" ";
    const struct {
        const char* name;
        bool start;
        bool opens;
        bool accepts;
        std::vector<std::optional<ServiceStatus>> statuses;
        std::string reason;
    } cases[] = {
        {"not installed",
         true,
         false,
         true,
         {Status(kStopped)},
         service + "ist nicht erreichbar: Er ist nicht eingerichtet, oder es fehlen die Rechte, "
                   "ihn zu steuern."},
        {"stop refused",
         false,
         true,
         false,
         {Status(kRunning)},
         "Die Dienstverwaltung des Systems hat das Stoppen des Dienstes \"qv_Inbridge\" "
         "abgelehnt; meist fehlen die Rechte dazu."},
        {"no status",
         true,
         true,
         true,
         {std::nullopt},
         "Der Zustand des Dienstes \"qv_Inbridge\" kann nicht gelesen werden."},
        {"fails while starting",
         true,
         true,
         true,
         {Status(kStartPending, 1, 250), Status(kStopped)},
         service + "wurde nicht gestartet: Er ist beendet."},
        {"status lost while stopping",
         false,
         true,
         true,
         {Status(kStopPending, 1, 100), std::nullopt},
         service + "wurde nicht gestoppt: Er wird noch beendet."},
        {"stops", false, true, true, {Status(kStopped)}, ""},
    };
    for (const auto& c : cases) {
        script_ = {c.opens, c.accepts, c.statuses, {}};
        record_ = {};
        // Begins as "vorher", so each case shows that the reason is overwritten, and that it is
        // emptied on success.
        std::string reason = "vorher";
        // The result must be true exactly when the expected reason is empty.
        EXPECT_EQ(c.start ? StartServiceAndWait(reason) : StopServiceAndWait(reason),
                  c.reason.empty())
            << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST_F(ServiceWaitTest, ARefusalWithTheSystemsReasonNamesItInsteadOfRights) {
    // A refusal that carries a reason from the system puts that reason into the text in place of
    // the remark about missing rights.
    script_ = {true, false, {Status(kStopped)}, "Die Dienstdatenbank ist gesperrt."};
    std::string reason;
    EXPECT_FALSE(StartServiceAndWait(reason));
    EXPECT_EQ(reason, "Die Dienstverwaltung des Systems hat das Starten des Dienstes "
                      "\"qv_Inbridge\" abgelehnt: Die Dienstdatenbank ist gesperrt.");
}

TEST_F(ServiceWaitTest, TheWaitEndsAfterTwoMinutesWhateverTheServiceReports) {
    // Pending for ever with a checkpoint that never goes back.
    script_.statuses = {Status(kStartPending, 1, 7'000)};
    std::string reason;
    EXPECT_FALSE(StartServiceAndWait(reason));
    EXPECT_EQ(reason, "Der Dienst \"qv_Inbridge\" wurde nicht gestartet: Er startet noch.");
    EXPECT_EQ(record_.slept, kServiceWaitLimit);
    EXPECT_EQ(kServiceWaitLimit, std::chrono::seconds(120));
}

// Only Running counts. Pending, stopped, unreadable and unopenable services all give false; each
// is opened for Query and nothing sleeps.
TEST_F(ServiceWaitTest, IsServiceRunningOnlyForARunningService) {
    const struct {
        const char* name;
        bool opens;
        std::optional<ServiceStatus> answer;
        bool running;
    } cases[] = {
        {"running", true, Status(kRunning), true},
        {"starting", true, Status(kStartPending, 1, 100), false},
        {"stopped", true, Status(kStopped), false},
        {"status unreadable", true, std::nullopt, false},
        {"not installed", false, Status(kRunning), false},
    };
    for (const auto& c : cases) {
        script_ = {c.opens, true, {c.answer}, {}};
        record_ = {};
        EXPECT_EQ(IsServiceRunning(), c.running) << c.name;
        EXPECT_EQ(record_.openedFor, ServiceAccess::Query) << c.name;
        EXPECT_EQ(record_.slept, milliseconds(0)) << c.name;
    }
}

} // namespace
