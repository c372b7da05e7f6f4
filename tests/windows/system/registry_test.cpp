/*
 * Tests the registry-backed parts of the platform layer against helpers that read and write the
 * registry directly. The start counter must keep a 32-bit number in a machine-wide value and turn
 * a missing or mistyped value into a stored zero. A StartCounterView must follow every write. User
 * settings must return only text values from the current user's hive. The counter's key is deleted
 * before and after each counter test, which writes to the local-machine hive.
 */
#include "common/platform/PlatformFactory.h"
#include "tests/support/platform/Registry.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr const char* kCounterKey = "Software\\Haldenwerk\\qv_Inbridge";

// The counter's key as the test leaves it: removed before and after.
class StartCounterTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteRegistryKey(RegistryRoot::LocalMachine, kCounterKey); }
    void TearDown() override { DeleteRegistryKey(RegistryRoot::LocalMachine, kCounterKey); }

    // Reads the raw value directly, bypassing the counter, to check what was really stored.
    std::optional<std::uint32_t> Stored() const {
        return RegistryNumber(RegistryRoot::LocalMachine, kCounterKey, "count");
    }

    std::unique_ptr<platform::StartCounter> counter_ = platform::MakeStartCounter();
};

TEST_F(StartCounterTest, WritesAndReadsTheNumberAsAMachineValue) {
    counter_->Write(41);
    EXPECT_EQ(Stored(), 41u);
    EXPECT_EQ(counter_->Read(), 41u);
    // The largest 32-bit value must come back without any sign or overflow change.
    counter_->Write(0xFFFFFFFFu);
    EXPECT_EQ(counter_->Read(), 0xFFFFFFFFu);
}

TEST_F(StartCounterTest, AMissingOrMalformedValueReadsAsZeroAndIsStoredAsZero) {
    struct Case {
        const char* what;
        void (*prepare)();
    };
    // Each case spoils the counter a different way: no key, a key holding only an unrelated value,
    // or "count" stored as text instead of a number.
    const Case cases[] = {
        {"no key", [] {}},
        {"key without value",
         [] { SetRegistryText(RegistryRoot::LocalMachine, kCounterKey, "andere", "x"); }},
        {"text value",
         [] { SetRegistryText(RegistryRoot::LocalMachine, kCounterKey, "count", "7"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case so that one case's value cannot leak into the next.
        DeleteRegistryKey(RegistryRoot::LocalMachine, kCounterKey);
        c.prepare();
        EXPECT_EQ(counter_->Read(), 0u);
        // Reading also writes the zero back, so afterwards a proper number is stored.
        EXPECT_EQ(Stored(), 0u);
    }
}

TEST_F(StartCounterTest, TheViewFollowsEveryChange) {
    // Made before any write, so Current must read the stored value on each call to see 3 and then
    // 4.
    platform::StartCounterView view;
    counter_->Write(3);
    EXPECT_EQ(view.Current(), 3u);
    counter_->Write(4);
    EXPECT_EQ(view.Current(), 4u);
}

TEST(UserSettings, ReadsTextValuesOfTheCurrentUserOnly) {
    constexpr const char* kKey = "Software\\qv_Inbridge-Test\\Einstellungen";
    DeleteRegistryKey(RegistryRoot::CurrentUser, "Software\\qv_Inbridge-Test");
    SetRegistryText(RegistryRoot::CurrentUser, kKey, "Pfad", "C:\\Archiv\\Ablage für Müller");
    SetRegistryText(RegistryRoot::CurrentUser, kKey, "Leer", "");
    SetRegistryNumber(RegistryRoot::CurrentUser, kKey, "Zahl", 5);
    // The same key under the local machine, so a lookup that fell back to the machine hive would
    // find this value.
    SetRegistryText(RegistryRoot::LocalMachine, kKey, "NurMaschine", "x");

    auto settings = platform::MakeUserSettings();
    EXPECT_EQ(settings->ReadString(kKey, "Pfad"), "C:\\Archiv\\Ablage für Müller");
    EXPECT_EQ(settings->ReadString(kKey, "Leer"), "");
    // A numeric value is not text, so it reads as nothing rather than "5".
    EXPECT_EQ(settings->ReadString(kKey, "Zahl"), std::nullopt);
    EXPECT_EQ(settings->ReadString(kKey, "Fehlt"), std::nullopt);
    EXPECT_EQ(settings->ReadString(kKey, "NurMaschine"), std::nullopt);
    EXPECT_EQ(settings->ReadString("Software\\qv_Inbridge-Test\\Fehlt", "Pfad"), std::nullopt);

    // This test has no fixture, so it removes its keys from both hives itself.
    DeleteRegistryKey(RegistryRoot::CurrentUser, "Software\\qv_Inbridge-Test");
    DeleteRegistryKey(RegistryRoot::LocalMachine, "Software\\qv_Inbridge-Test");
}

} // namespace
