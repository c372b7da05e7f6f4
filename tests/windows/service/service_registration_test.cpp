/*
 * Tests Windows command-line quoting and service registration. Joining and then splitting a
 * command line must give back any argument list, and QuoteArgument must leave plain words bare.
 * InstallService and UninstallService report each outcome in a German message, and
 * InstalledServiceConfigDir reads back the folder given after --config-dir. The fixture uninstalls
 * its service when it is destroyed, so a failed assertion leaves no service behind for the next
 * test.
 */
#include "common/platform/ServiceUnit.h"
#include "common/platform/windows/CommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qv::platform;

namespace {

// Arguments that the C runtime's rules treat specially, each given back
// unchanged after quoting and splitting.
TEST(CommandLine, EveryArgumentSurvivesQuotingAndSplitting) {
    const std::vector<std::string> arguments = {
        "C:\\Program Files\\qv_Inbridge\\qv_Inbridge_service.exe",
        "--config-dir",
        "C:\\Daten\\Eingänge mit Blank\\",
        "",
        "say \"hi\"",
        "a\\\\\"b",
        "trailing\\",
        "plain",
        "tab\there",
    };
    // Joining and then splitting must give back the exact vector, including the empty argument and
    // the trailing backslashes.
    EXPECT_EQ(windows::SplitCommandLine(windows::JoinCommandLine(arguments)), arguments);
}

TEST(CommandLine, PlainWordsStayUnquoted) {
    EXPECT_EQ(windows::QuoteArgument("--once"), "--once");
    // Worked example: "C:\a b\" holds a blank, so it gets quotes, and its trailing backslash is
    // doubled so that the closing quote is not escaped.
    EXPECT_EQ(windows::QuoteArgument("C:\\a b\\"), "\"C:\\a b\\\\\"");
    // An empty argument becomes a pair of quotes, because left bare it would vanish on splitting.
    EXPECT_EQ(windows::QuoteArgument(""), "\"\"");
}

class ServiceRegistration : public testing::Test {
protected:
    // A name of its own, so that the test never meets an installed service.
    const std::string name_ = "qv_Inbridge_Test";
    // Runs after every test, even after a failed ASSERT. Its result is ignored because the test
    // itself may already have removed the service.
    ~ServiceRegistration() override { UninstallService(name_, ""); }
};

TEST_F(ServiceRegistration, InstallStoresTheFolderAndUninstallRemovesTheService) {
    const std::string folder = "C:\\Konfiguration für den Dienst\\";
    const ServiceDefinition definition{name_,
                                       "qv_Inbridge Test",
                                       "C:\\Programme\\qv Inbridge\\qv_Inbridge_service.exe",
                                       {"--config-dir", folder}};
    const auto installed = InstallService(definition);
    ASSERT_TRUE(installed.ok) << installed.message;
    EXPECT_EQ(installed.message, "Der Dienst " + name_ + " wurde installiert.");
    // The folder, with its blank, umlaut and trailing backslash, must come back unchanged from the
    // stored command line.
    EXPECT_EQ(InstalledServiceConfigDir(name_), folder);

    // A second install under the same name must fail rather than replace the first.
    const auto again = InstallService(definition);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, "Der Dienst " + name_ + " ist bereits installiert.");

    const auto removed = UninstallService(name_, "");
    ASSERT_TRUE(removed.ok) << removed.message;
    // Once uninstalled there is no stored command line, so there is no folder.
    EXPECT_EQ(InstalledServiceConfigDir(name_), std::nullopt);
    const auto missing = UninstallService(name_, "");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "Der Dienst " + name_ + " ist nicht installiert.");
}

TEST_F(ServiceRegistration, ACommandLineWithoutFolderNamesNone) {
    ASSERT_TRUE(InstallService({name_, "qv_Inbridge Test", "C:\\qv.exe", {"--once"}}).ok);
    // The stored command line has arguments but no --config-dir, so no folder is reported.
    EXPECT_EQ(InstalledServiceConfigDir(name_), std::nullopt);
}

} // namespace
