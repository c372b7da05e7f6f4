// Runs the real qv_Inbridge_service program: one pass, stop by signal, start
// failures, its arguments, the root rule for the state folder and the systemd
// unit installer (also beside a package's unit); and both programs' --help and
// --version.

#include "journal/ImportJournal.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceFolder.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/Environment.h"
#include "tests/support/platform/SpecialFiles.h"

#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qv::test::ReadFile;
using qv::test::ServiceProgram;
using qv::test::WriteFile;
using testing::HasSubstr;

// Integration tests that start the built service and configuration programs as child processes,
// capture their console output in a file inside a ServiceFolder, and check exit codes, log lines
// and what is left on disk. Exit code 0 marks success and 1 a failed start or refused action. Exit
// code 2 marks rejected arguments or, for --status, no recorded pass. The systemd tests point
// QV_INBRIDGE_UNIT_DIR at test folders and put a recording systemctl first on PATH, so unit files
// and systemctl calls can be checked without touching the system. The root test needs root rights
// and is skipped otherwise.
TEST(ServiceProgram, OnceRunsOnePassAndExitsZero) {
    qv::test::ServiceFolder folder("prog_once");
    // The sample folder's Config.xml is used as it is, and the log is read back through
    // LogMessages.
    ServiceProgram program({"--once", "--config-dir", folder.Dir()}, folder.Dir() + "out.txt");
    EXPECT_EQ(program.Wait(), 0);
    // The sample folder names no Indexserver, so the pass ends at the login;
    // the first pass says that its journal is new.
    EXPECT_THAT(folder.LogMessages(),
                testing::ElementsAre("Log wurde initialisiert.",
                                     "Der Dienst beginnt mit dem Import.",
                                     HasSubstr("ist neu und kennt kein früher archiviertes"),
                                     "Keine Indexserver-Adresse eingetragen."));
}

TEST(ServiceProgram, RelativeFoldersAreTakenBelowTheConfigFolder) {
    // The program runs in the test's working folder, not in the config folder.
    qv::test::ServiceFolder folder("prog_relative");
    folder.WriteConfig(5, 2, true);
    ServiceProgram program({"--once", "--config-dir", folder.Dir()}, folder.Dir() + "out.txt");
    EXPECT_EQ(program.Wait(), 0);
    // The same four log lines as for the sample show that the log landed below the config folder,
    // not in the working folder.
    EXPECT_THAT(folder.LogMessages(),
                testing::ElementsAre("Log wurde initialisiert.",
                                     "Der Dienst beginnt mit dem Import.",
                                     HasSubstr("ist neu und kennt kein früher archiviertes"),
                                     "Keine Indexserver-Adresse eingetragen."));
}

TEST(ServiceProgram, SigtermWhileIdleEndsTheServiceWellUnderASecond) {
    qv::test::ServiceFolder folder("prog_sigterm");
    // Without --once the program idles after its first pass until it is stopped.
    ServiceProgram program({"--config-dir", folder.Dir()}, folder.Dir() + "out.txt");
    // Wait for the first pass to have ended (at the login).
    for (int i = 0; i < 400 && folder.LogMessages().size() < 4; ++i)
        std::this_thread::sleep_for(5ms);
    // The wait above allows 400 times 5 ms, about 2 s, for the four lines of the first pass, so
    // the stop is only sent once the service is idle.
    ASSERT_EQ(folder.LogMessages().size(), 4u);
    const auto before = std::chrono::steady_clock::now();
    program.RequestStop();
    EXPECT_EQ(program.Wait(), 0);
    // The time counts from the stop request to the exit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

TEST(ServiceProgram, MissingConfigFailsTheStartWithTheLoadersMessage) {
    qv::test::ServiceFolder folder("prog_noconfig");
    std::filesystem::remove(folder.Dir() + "Config.xml");
    ServiceProgram program({"--once", "--config-dir", folder.Dir()}, folder.Dir() + "out.txt");
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"), HasSubstr("Config.xml"));
    // No log folder appears, so the config is read before logging is set up.
    EXPECT_FALSE(std::filesystem::exists(folder.LogDir()));
}

TEST(ServiceProgram, MissingFolderIsReportedAndTheOnceRunFails) {
    qv::test::ServiceFolder folder("prog_nofolder");
    // folder.Dir() ends in a separator, so this names a missing subfolder "fehlt" inside it.
    ServiceProgram program({"--once", "--config-dir", folder.Dir() + "fehlt"},
                           folder.Dir() + "out.txt");
    // A missing config folder is a failed start, so the exit code is 1.
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"), HasSubstr("fehlt existiert nicht!"));
}

TEST(ServiceProgram, WrongArgumentsAreNamedAndChangeNothing) {
    qv::test::ServiceFolder folder("prog_arguments");
    const struct {
        std::vector<std::string> call;
        std::string begins;
    } cases[] = {
        {{"--forget", "0"}, "--forget: \"0\" ist zu klein."},
        {{"--forget", "abc"}, "--forget: \"abc\" ist keine ganze Zahl."},
        {{"--forget", "99999999999999999999"}, "--forget: \"99999999999999999999\" ist zu groß."},
        {{"--resolve", "1", "-5"}, "--resolve: \"-5\" ist zu klein."},
        {{"--journal", "--forget", "3"},
         "--journal und --forget lassen sich nicht zusammen angeben: ein Aufruf führt genau "
         "eine Aktion aus."},
    };
    // Zero, a non-number, a value past the 64-bit range, a negative second --resolve value and two
    // actions in one call each make the program exit 2.
    for (const auto& c : cases) {
        // The first and last word of the call tell the cases apart in failure messages.
        SCOPED_TRACE(c.call.front() + " " + c.call.back());
        ServiceProgram program(c.call, folder.Dir() + "out.txt");
        EXPECT_EQ(program.Wait(), 2);
        const std::string output = ReadFile(folder.Dir() + "out.txt");
        EXPECT_THAT(output, testing::StartsWith(c.begins));
        // The error comes first, then a blank line and the usage text.
        EXPECT_THAT(output, HasSubstr("\n\nAufruf: qv_Inbridge_service"));
        // An empty state folder shows that the arguments are checked before anything is written.
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder.Dir()) / "state"));
    }
}

// Both programs answer --help and --version on the console; the
// configuration program needs no display for it.
TEST(Programs, AnswerHelpAndVersion) {
    qv::test::ServiceFolder folder("prog_help");
    const qv::test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const qv::test::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    const qv::test::ScopedEnv noPlatform("QT_QPA_PLATFORM", std::nullopt);
    for (const std::string program : {"qv_Inbridge_service", "qv_Inbridge_config"}) {
        // Each program is taken from QV_BIN_DIR, not looked up on PATH.
        const std::string path = std::string(QV_BIN_DIR) + "/" + program;
        for (const std::string option : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + option);
            qv::test::ChildProcess child({path, option},
                                         qv::test::OutputToFile{folder.Dir() + "out.txt", {}});
            EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
            const std::string output = ReadFile(folder.Dir() + "out.txt");
            // --version prints exactly the program name, a space, QV_VERSION and a newline, while
            // --help begins with the usage line.
            if (option == "--version")
                EXPECT_EQ(output, program + " " + QV_VERSION + "\n");
            else
                EXPECT_THAT(output, testing::StartsWith("Aufruf: " + program));
        }
    }
}

namespace {

// A systemctl first on PATH that records its calls in `Calls()`, one line each.
class RecordingSystemctl {
public:
    // Writes a shell script that appends all its arguments, joined by spaces, as one line to
    // calls.txt beside the bin folder.
    explicit RecordingSystemctl(const std::filesystem::path& folder)
        : calls_(folder / "calls.txt") {
        WriteFile(folder / "bin" / "systemctl",
                  "#!/bin/sh\necho \"$*\" >> '" + calls_.string() + "'\n");
        // owner_all gives the owner execute rights, so the script can be run when it is found on
        // PATH.
        std::filesystem::permissions(folder / "bin" / "systemctl",
                                     std::filesystem::perms::owner_all);
    }

    const std::filesystem::path& Calls() const { return calls_; }

private:
    // It is declared before path_, so it is set first and path_ can build the bin folder from its
    // parent.
    std::filesystem::path calls_;
    // Puts the script's folder in front of the inherited PATH, so programs started meanwhile find
    // this systemctl first.
    qv::test::ScopedEnv path_{"PATH", (calls_.parent_path() / "bin").string() + ":" +
                                          qv::test::EnvValue("PATH").value_or("")};
};

} // namespace

TEST(ServiceProgram, InstallWritesTheUnitAndUninstallRemovesIt) {
    qv::test::ServiceFolder folder("prog_install");
    const auto units = std::filesystem::path(folder.Dir()) / "units";
    std::filesystem::create_directories(units);
    const RecordingSystemctl systemctl(folder.Dir());
    const auto& calls = systemctl.Calls();
    // Units are written to the test folder rather than the system's unit folder.
    const qv::test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR", units.string());

    // The config path holds a space and a percent sign, and the folder itself need not exist for
    // --install.
    ServiceProgram install({"--install", "--config-dir", folder.Dir() + "mit 100% Blanks"},
                           folder.Dir() + "out.txt");
    EXPECT_EQ(install.Wait(), 0);
    EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"), HasSubstr("wurde installiert"));
    const std::string unit = ReadFile(units / "qv_Inbridge.service");
    EXPECT_THAT(unit, HasSubstr("Description=>quorvane< for David von Tobit.Software Importer\n"));
    // The unit quotes the path and doubles the percent sign, since systemd reads % as the start of
    // a specifier.
    EXPECT_THAT(unit, HasSubstr("--config-dir \"" + folder.Dir() + "mit 100%% Blanks\"\n"));
    EXPECT_THAT(unit, HasSubstr("WantedBy=multi-user.target"));

    // Upper-case UNINSTALL with SILENT is also accepted and prints nothing.
    ServiceProgram uninstall({"UNINSTALL", "SILENT"}, folder.Dir() + "out2.txt");
    EXPECT_EQ(uninstall.Wait(), 0);
    EXPECT_EQ(ReadFile(folder.Dir() + "out2.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(units / "qv_Inbridge.service"));
    // Install calls daemon-reload then enable, and uninstall calls disable --now then
    // daemon-reload, in that order.
    EXPECT_EQ(ReadFile(calls),
              "daemon-reload\nenable qv_Inbridge.service\ndisable --now qv_Inbridge.service\n"
              "daemon-reload\n");
}

TEST(ServiceProgram, WithoutAConfigFolderTheInstalledServicesOneIsUsed) {
    qv::test::ServiceFolder folder("prog_default_folder");
    const auto units = std::filesystem::path(folder.Dir()) / "units";
    // The installed unit's ExecStart carries --config-dir with the test folder.
    WriteFile(units / "qv_Inbridge.service",
              "[Service]\nExecStart=/usr/bin/qv_Inbridge_service --config-dir " + folder.Dir() +
                  "\n");
    const qv::test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR", units.string());

    // The folder's Config.xml is read: no pass is recorded yet.
    ServiceProgram status({"--status"}, folder.Dir() + "out.txt");
    // Exit 2 with the no-pass message shows that the folder was taken from the unit, since
    // --status got no --config-dir.
    EXPECT_EQ(status.Wait(), 2);
    EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"),
                HasSubstr("Es ist kein Importlauf verzeichnet"));
}

namespace {

// The folder's Config.xml with one active profile, so that the test run gets
// as far as the journal (its David store is missing: a problem, exit 1).
void AddProfile(const qv::test::ServiceFolder& folder) {
    const std::string config = ReadFile(folder.Dir() + "Config.xml");
    // One active profile named eMails with source, processed and error folders and a destination.
    // It replaces the empty <profiles/> element, which the sample config must contain.
    const std::string profile =
        "<profiles><profile name=\"eMails\" process=\"0\" active=\"yes\">"
        "<Tobit Delete=\"no\"><Source>Eingang</Source><Processed>Erledigt</Processed>"
        "<Error>Fehler</Error></Tobit><ELO><DestinationObjId>1</DestinationObjId>"
        "<Mask value=\"1\"/></ELO></profile></profiles>";
    WriteFile(folder.Dir() + "Config.xml",
              config.substr(0, config.find("<profiles/>")) + profile +
                  config.substr(config.find("<profiles/>") + std::string("<profiles/>").size()));
}

// The names in `folder` with their owners.
std::map<std::string, qv::test::FileOwner> Entries(const std::filesystem::path& folder) {
    std::map<std::string, qv::test::FileOwner> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries[entry.path().filename().string()] = qv::test::OwnerOf(entry.path()).value();
    return entries;
}

} // namespace

TEST(ServiceProgram, RootLeavesTheStateOfTheServicesAccountAlone) {
    if (!qv::test::RunsAsRoot())
        GTEST_SKIP() << "only root may hand the folder to another user";
    qv::test::ServiceFolder folder("prog_state_owner");
    AddProfile(folder);
    const auto state = std::filesystem::path(folder.Dir()) / "state";
    // An owner other than root, given to the state folder before any call.
    const qv::test::FileOwner service{65534, 65534};
    qv::test::SetOwner(state, service);

    // Each writing call is refused with exit 1 and a message naming the state folder's owner, and
    // creates nothing in it.
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"--once", "--config-dir", folder.Dir()},
          std::vector<std::string>{"--forget", "1"},
          std::vector<std::string>{"--resolve", "1", "none"}}) {
        SCOPED_TRACE(call.front());
        ServiceProgram program(call, folder.Dir() + "out.txt");
        EXPECT_EQ(program.Wait(), 1);
        EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"),
                    HasSubstr("Der Statusordner " + state.string() + " gehört dem Benutzer "));
        EXPECT_TRUE(std::filesystem::is_empty(state));
    }

    // Reading calls go ahead and create nothing: neither in the empty folder
    // nor beside the journal of the service's account.
    const struct {
        std::vector<std::string> call;
        int exitCode;
        std::string empty;
        std::string withJournal;
    } reading[] = {
        {{"--status", "--config-dir", folder.Dir()},
         2,
         "Es ist kein Importlauf verzeichnet",
         "Es ist kein Importlauf verzeichnet"},
        {{"--journal"}, 0, "Es gibt noch kein Importjournal", "journal.sqlite: 1 Elemente"},
        {{"--dry-run", "--config-dir", folder.Dir()}, 1, "Profil \"eMails\"", "Profil \"eMails\""},
    };
    // In the first round the state folder is empty, and each reading call exits as listed and
    // prints its "empty" text without creating files.
    for (const auto& r : reading) {
        SCOPED_TRACE(r.call.front());
        ServiceProgram program(r.call, folder.Dir() + "out.txt");
        EXPECT_EQ(program.Wait(), r.exitCode);
        EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"), HasSubstr(r.empty));
        EXPECT_TRUE(std::filesystem::is_empty(state));
    }
    {
        // The block closes the journal before its files are handed to the service's account below.
        qv::TImportJournal journal((state / "journal.sqlite").string());
        // One stored element, which --journal then reports as "1 Elemente".
        journal.BeginStore({"eMails", "id-1"}, {"Rechnung", "a@example.de", "01.01.2026"}, "hash",
                           "a.pdf");
    }
    // Every file the journal left, created as root, goes to the service's account.
    for (const auto& entry : std::filesystem::directory_iterator(state))
        qv::test::SetOwner(entry.path(), service);
    // Names and owners before the reading calls, so an equal map afterwards means nothing was
    // added or re-owned.
    const auto before = Entries(state);
    for (const auto& r : reading) {
        SCOPED_TRACE(r.call.front() + " beside a journal");
        ServiceProgram program(r.call, folder.Dir() + "out.txt");
        EXPECT_EQ(program.Wait(), r.exitCode);
        EXPECT_THAT(ReadFile(folder.Dir() + "out.txt"), HasSubstr(r.withJournal));
        EXPECT_EQ(Entries(state), before);
    }
}

TEST(ServiceProgram, UnitOfThePackageIsNeitherHiddenNorRemoved) {
    qv::test::ServiceFolder folder("prog_package");
    const auto own = std::filesystem::path(folder.Dir()) / "etc";
    const auto package = std::filesystem::path(folder.Dir()) / "lib";
    const RecordingSystemctl systemctl(folder.Dir());
    const auto& calls = systemctl.Calls();
    // Two unit folders joined by a colon: the first for the program's own unit, the second for the
    // package's.
    const qv::test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR",
                                      own.string() + ":" + package.string());
    const std::string packageUnit = (package / "qv_Inbridge.service").string();
    const std::string ownUnit = (own / "qv_Inbridge.service").string();

    struct Case {
        const char* what;
        bool ownBefore;
        const char* action;
        int exitCode;
        std::string output;
        bool ownAfter;
        std::string systemctl;
    };
    // Install is refused whenever the package's unit exists, even over an own unit. Uninstall
    // removes only an own unit and calls systemctl only then.
    const Case cases[] = {
        {"install beside the package", false, "--install", 1,
         "Der Dienst qv_Inbridge ist bereits mit dem Paket installiert (" + packageUnit + ").\n",
         false, ""},
        {"install over our own and the package's", true, "--install", 1,
         "Der Dienst qv_Inbridge ist bereits mit dem Paket installiert (" + packageUnit + ").\n",
         true, ""},
        {"uninstall of the package's", false, "--uninstall", 1,
         "Der Dienst qv_Inbridge gehört zum Paket qv-inbridge; er wird mit dem Paket entfernt "
         "(apt remove qv-inbridge).\n",
         false, ""},
        {"uninstall of our own beside the package's", true, "--uninstall", 0,
         "Der Dienst qv_Inbridge wurde deinstalliert.\n", false,
         "disable --now qv_Inbridge.service\ndaemon-reload\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without an own unit and without recorded calls, so the expected calls
        // text covers this case alone.
        std::filesystem::remove_all(own);
        std::filesystem::remove(calls);
        // The package's unit is rewritten each time and checked below to be byte for byte
        // unchanged.
        WriteFile(packageUnit, "[Service]\nExecStart=/usr/bin/qv_Inbridge_service\n");
        if (c.ownBefore)
            WriteFile(ownUnit, "ours");
        ServiceProgram program({c.action, "--config-dir", folder.Dir()}, folder.Dir() + "out.txt");
        EXPECT_EQ(program.Wait(), c.exitCode);
        EXPECT_EQ(ReadFile(folder.Dir() + "out.txt"), c.output);
        EXPECT_EQ(std::filesystem::exists(ownUnit), c.ownAfter);
        // A kept own unit also keeps its content.
        if (c.ownAfter) {
            EXPECT_EQ(ReadFile(ownUnit), "ours");
        }
        EXPECT_EQ(ReadFile(packageUnit), "[Service]\nExecStart=/usr/bin/qv_Inbridge_service\n");
        EXPECT_EQ(ReadFile(calls), c.systemctl);
    }
}
