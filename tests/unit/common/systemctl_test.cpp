/*
 * Tests the systemd side of StartServiceAndWait, StopServiceAndWait and IsServiceRunning with a
 * shell script named systemctl placed first on PATH. The script keeps the unit's load state and
 * active state in files of the test folder. It moves a start or stop job to its end only after a
 * few status queries, so the code under test has to poll. Each invocation is appended to "calls",
 * letting tests check which requests were made.
 */
#include "common/U_misc.h"
#include "tests/unit/common/TestEnv.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using std::chrono::steady_clock;

namespace {

// --- The systemd implementation against a stand-in systemctl on PATH ---

// Keeps the unit's state in files: "load" (LoadState), "active"
// (ActiveState), and while a job runs "target" (where it ends) and "left" (how
// many more status queries it takes). Every call is appended to "calls".
const char* const kSystemctlStandIn = R"sh(#!/bin/sh
dir="$QV_TEST_SYSTEMCTL_DIR"
printf '%s\n' "$*" >> "$dir/calls"
[ -e "$dir/broken" ] && exit 1
for arg in "$@"; do unit="$arg"; done
[ "$unit" = qv_Inbridge.service ] || exit 4
load=$(cat "$dir/load")
active=$(cat "$dir/active")
case "$*" in
*" show "*)
    if [ "$active" = activating ] || [ "$active" = deactivating ]; then
        left=$(cat "$dir/left")
        if [ "$left" -le 0 ]; then
            active=$(cat "$dir/target")
            echo "$active" > "$dir/active"
        else
            echo $((left - 1)) > "$dir/left"
        fi
    fi
    echo "LoadState=$load"
    echo "ActiveState=$active"
    exit 0 ;;
*" start --no-block "*)
    [ "$load" = loaded ] || exit 5
    [ "$active" = active ] && exit 0
    echo activating > "$dir/active"
    cat "$dir/start-ends-in" > "$dir/target"
    echo 2 > "$dir/left"
    exit 0 ;;
*" stop --no-block "*)
    [ "$load" = loaded ] || exit 5
    [ "$active" = active ] || exit 0
    echo deactivating > "$dir/active"
    echo inactive > "$dir/target"
    echo 2 > "$dir/left"
    exit 0 ;;
esac
exit 2
)sh";

class SystemctlTest : public testing::Test {
protected:
    SystemctlTest() {
        fs::create_directories(temp_ / "bin");
        WriteScript(temp_ / "bin" / "systemctl", kSystemctlStandIn);
        // Each test starts with an installed unit that is not running, and a start job that ends
        // in active.
        SetUnit("loaded", "inactive");
        WriteFile(temp_ / "start-ends-in", "active\n");
    }

    void SetUnit(const std::string& load, const std::string& active) {
        WriteFile(temp_ / "load", load + "\n");
        WriteFile(temp_ / "active", active + "\n");
    }
    std::string Calls() const { return ReadFile(temp_ / "calls"); }
    // Reads the unit's current ActiveState as the script stores it, newline included.
    std::string active() const { return ReadFile(temp_ / "active"); }

    TempFolder temp_;
    // Prepends the script folder so its systemctl is found before any system one.
    ScopedEnv path_{"PATH", (temp_ / "bin").string() + ":" + EnvValue("PATH").value_or("")};
    ScopedEnv stateDir_{"QV_TEST_SYSTEMCTL_DIR", temp_.Path().string()};
};

TEST_F(SystemctlTest, StartWaitsUntilTheUnitIsActiveThenStopUntilItIsInactive) {
    EXPECT_FALSE(IsServiceRunning());
    // The script sets "left" to 2 on a start and counts it down on each show query, switching to
    // the target state only on the third. Start must therefore poll until it sees active.
    EXPECT_TRUE(StartServiceAndWait());
    EXPECT_EQ(active(), "active\n");
    // The request goes out without blocking, with paging and password prompts off; the caller then
    // waits through its own status queries.
    EXPECT_NE(Calls().find("--no-pager --no-ask-password start --no-block qv_Inbridge.service\n"),
              std::string::npos);
    EXPECT_TRUE(IsServiceRunning());

    EXPECT_TRUE(StopServiceAndWait());
    EXPECT_EQ(active(), "inactive\n");
    EXPECT_FALSE(IsServiceRunning());
}

TEST_F(SystemctlTest, AStartingUnitIsNotRunning) {
    // With "left" at 5, the status query still reports activating, and a unit that is activating
    // is not running.
    SetUnit("loaded", "activating");
    WriteFile(temp_ / "target", "active\n");
    WriteFile(temp_ / "left", "5\n");
    EXPECT_FALSE(IsServiceRunning());
}

TEST_F(SystemctlTest, FailedStartEndsTheWaitAtOnce) {
    // The start job now ends in failed. The wait must stop on that state within 10 seconds instead
    // of waiting for active.
    WriteFile(temp_ / "start-ends-in", "failed\n");
    const auto started = steady_clock::now();
    EXPECT_FALSE(StartServiceAndWait());
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(active(), "failed\n");
}

// A unit whose LoadState is not-found gets no start or stop request. A systemctl that exits 1 on
// every call, and a PATH without systemctl, both also give false.
TEST_F(SystemctlTest, NoServiceOrNoSystemdGivesFalseWithoutARequest) {
    SetUnit("not-found", "inactive");
    EXPECT_FALSE(StopServiceAndWait());
    EXPECT_FALSE(StartServiceAndWait());
    EXPECT_FALSE(IsServiceRunning());
    EXPECT_EQ(Calls().find("--no-block"), std::string::npos);

    SetUnit("loaded", "active");
    WriteFile(temp_ / "broken", "");
    EXPECT_FALSE(StopServiceAndWait());
    EXPECT_FALSE(IsServiceRunning());

    const ScopedEnv noSystemctl("PATH", (temp_ / "empty").string());
    EXPECT_FALSE(StartServiceAndWait());
    EXPECT_FALSE(IsServiceRunning());
}

} // namespace
