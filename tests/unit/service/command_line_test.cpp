// The service program's command line: what each call chooses, and the German
// reason for every call it refuses.

#include "service/CommandLine.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

using Action = CommandLine::Action;

// Clears the error first, so a message left from an earlier call cannot pass for this one. A
// refusal returns nullopt with the reason in error.
std::optional<CommandLine> Parsed(const std::vector<std::string>& args, std::string& error) {
    error.clear();
    return ParseCommandLine(args, error);
}

TEST(CommandLine, ChoosesOneActionWithItsValues) {
    std::string error;
    ASSERT_TRUE(Parsed({}, error));
    // No arguments chooses Run.
    EXPECT_EQ(Parsed({}, error)->action, Action::Run);

    // 9223372036854775807 is the largest int64 and still accepted; one more is refused among the
    // cases below.
    const auto forget = Parsed({"--forget", "9223372036854775807"}, error);
    ASSERT_TRUE(forget) << error;
    EXPECT_EQ(forget->action, Action::Forget);
    EXPECT_EQ(forget->elementId, 9223372036854775807);

    // --config-dir may come before the action. 2147483647, the largest int32, is accepted as an
    // object id.
    const auto resolve = Parsed({"--config-dir", "/etc/qv", "--resolve", "7", "2147483647"}, error);
    ASSERT_TRUE(resolve) << error;
    EXPECT_EQ(resolve->action, Action::Resolve);
    EXPECT_EQ(resolve->elementId, 7);
    EXPECT_EQ(resolve->resolvedObjId, 2147483647);
    EXPECT_EQ(resolve->configDir, "/etc/qv");

    // The word none gives no object id at all, not zero.
    const auto notStored = Parsed({"--resolve", "7", "none"}, error);
    ASSERT_TRUE(notStored) << error;
    EXPECT_EQ(notStored->resolvedObjId, std::nullopt);

    const auto test =
        Parsed({"--dry-run", "--profile", "eMails", "--json", "--config-stdin"}, error);
    ASSERT_TRUE(test) << error;
    EXPECT_EQ(test->action, Action::DryRun);
    EXPECT_EQ(test->profile, "eMails");
    EXPECT_TRUE(test->json && test->configFromStdin);

    // The dashless upper-case words are accepted as actions too; SILENT sets only the flag.
    const auto install = Parsed({"INSTALL", "SILENT"}, error);
    ASSERT_TRUE(install) << error;
    EXPECT_EQ(install->action, Action::Install);
    EXPECT_TRUE(install->silent);

    for (const auto& [argument, action] :
         {std::pair{"--help", Action::Help}, std::pair{"-h", Action::Help},
          std::pair{"--version", Action::Version}, std::pair{"--journal", Action::Journal}}) {
        const auto chosen = Parsed({argument}, error);
        ASSERT_TRUE(chosen) << argument;
        EXPECT_EQ(chosen->action, action) << argument;
    }
}

TEST(CommandLine, RefusesWithTheReason) {
    // These ranges are appended to each number refusal: element numbers run from 1 to the int64
    // maximum, documents from 1 to the int32 maximum or none.
    const std::string elementRange = "Die Nummer eines Elements ist eine ganze Zahl von 1 bis "
                                     "9223372036854775807, wie --journal sie zeigt.";
    const std::string documentRange = "Das Dokument ist seine Objekt-ID im Archiv, eine ganze "
                                      "Zahl von 1 bis 2147483647, oder none, wenn es nicht im "
                                      "Archiv ist.";
    // What the cases fix: "12x" and "" are not integers, so the whole word must be a number. A
    // negative value past int64 is still "zu klein", so its sign decides over overflow. A missing
    // value gives the usage form. Two different actions are refused together, and the same option
    // twice is refused as doubled. The dry-run options need --dry-run, and an unknown word is
    // named as it stands.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--forget", "0"}, "--forget: \"0\" ist zu klein. " + elementRange},
        {{"--forget", "-1"}, "--forget: \"-1\" ist zu klein. " + elementRange},
        {{"--forget", "abc"}, "--forget: \"abc\" ist keine ganze Zahl. " + elementRange},
        {{"--forget", "12x"}, "--forget: \"12x\" ist keine ganze Zahl. " + elementRange},
        {{"--forget", ""}, "--forget: \"\" ist keine ganze Zahl. " + elementRange},
        {{"--forget", "9223372036854775808"},
         "--forget: \"9223372036854775808\" ist zu groß. " + elementRange},
        {{"--forget", "-99999999999999999999"},
         "--forget: \"-99999999999999999999\" ist zu klein. " + elementRange},
        {{"--forget"}, "--forget ist unvollständig: erwartet wird --forget NUMMER."},
        {{"--resolve", "0", "none"}, "--resolve: \"0\" ist zu klein. " + elementRange},
        {{"--resolve", "5", "x"}, "--resolve: \"x\" ist keine ganze Zahl. " + documentRange},
        {{"--resolve", "5", "0"}, "--resolve: \"0\" ist zu klein. " + documentRange},
        {{"--resolve", "5", "2147483648"},
         "--resolve: \"2147483648\" ist zu groß. " + documentRange},
        {{"--resolve", "5"},
         "--resolve ist unvollständig: erwartet wird --resolve NUMMER DOKUMENT|none."},
        {{"--config-dir"}, "--config-dir ist unvollständig: erwartet wird --config-dir ORDNER."},
        {{"--journal", "--forget", "3"},
         "--journal und --forget lassen sich nicht zusammen angeben: ein Aufruf führt genau eine "
         "Aktion aus."},
        {{"--once", "--status"},
         "--once und --status lassen sich nicht zusammen angeben: ein Aufruf führt genau eine "
         "Aktion aus."},
        {{"--forget", "1", "--forget", "2"}, "--forget ist doppelt angegeben."},
        {{"--install", "UNINSTALL"},
         "--install und UNINSTALL lassen sich nicht zusammen angeben: ein Aufruf führt genau "
         "eine Aktion aus."},
        {{"--json"}, "--profile, --json und --config-stdin gelten nur mit --dry-run."},
        {{"--status", "--profile", "eMails"},
         "--profile, --json und --config-stdin gelten nur mit --dry-run."},
        {{"--once", "extra"}, "Unbekannter Parameter: extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        // Each case must both refuse and give exactly the expected text.
        EXPECT_FALSE(Parsed(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace qv
