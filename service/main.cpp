// qv_Inbridge_service: runs the import service in the foreground (systemd
// Type=simple), one pass with --once, or installs and removes its unit.

#include "common/ErrorText.h"
#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/platform/Process.h"
#include "common/platform/ProgramStart.h"
#include "common/platform/ServiceHost.h"
#include "common/platform/ServiceUnit.h"
#include "common/platform/StopWaiter.h"
#include "config/ConfigFolder.h"
#include "config/config.h"
#include "david/DvPlatformBackend.h"
#include "service/CommandLine.h"
#include "service/DryRun.h"
#include "service/JournalCommands.h"
#include "reports/PassStatus.h"
#include "service/StopRequest.h"
#include "service/U_MainService.h"
#include "service/U_RunImport.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;

using Action = CommandLine::Action;

platform::ServiceDefinition ServiceDefinition(const std::filesystem::path& configDir) {
    return {kServiceName,
            kServiceDisplayName,
            platform::ProgramPath(),
            {"--config-dir", TextOfPath(configDir)}};
}

int RunService(const std::filesystem::path& configDir, bool once) {
    platform::StopWaiter stopWaiter;
    TImportThread::Options options;
    options.once = once;
    options.davidBackend = DefaultDvBackendFactory;
    Tqv_Inbridge service(configDir, options);
    try {
        bool started = true;
        service.ServiceStart(started);
        platform::ReportServiceRunning();
    } catch (const std::exception& e) {
        const std::string message =
            "Der Dienst konnte nicht gestartet werden. Meldung: " + ErrorText(e);
        std::cerr << message << '\n';
        WriteEventLog(kServiceName, message, EventKind::Error, 0);
        return 1;
    }
    if (!service.Worker()) {
        // The event log has the entry; the console shows it as well.
        std::cerr << "Der Ordner: " << TextOfPath(configDir) << " existiert nicht!\n";
        if (once)
            return 1;
    }
    if (once)
        stopWaiter.WaitUnless([&] { return service.Worker()->Finished(); });
    else
        stopWaiter.Wait();
    bool stopped = true;
    service.ServiceStop(stopped);
    return 0;
}

// The test run changes nothing; its report goes to standard output.
int RunProfileTest(const CommandLine& cmd, const std::filesystem::path& configDir) {
    std::shared_ptr<IXMLQvInbridgeType> config;
    DryRunContext context;
    try {
        const std::string configFile = TextOfPath(configDir / "Config.xml");
        if (cmd.configFromStdin) {
            const std::string text{std::istreambuf_iterator<char>(std::cin),
                                   std::istreambuf_iterator<char>()};
            config = TQvInbridgeDocument::LoadFromText(text, configFile).Root();
        } else {
            config = LoadQvInbridge(configFile);
        }
        context.key = LoadPasswordKey(TextOfPath(configDir));
    } catch (const std::exception& e) {
        std::cerr << ErrorText(e) << '\n';
        return 2;
    }
    context.configDir = configDir;
    context.davidBackend = ReadOnlyDvBackendFactory;
    context.profileName = cmd.profile;
    // A stop (Ctrl+C, the configuration program giving up) ends the run after
    // the element in hand, so that its temporary files are removed.
    platform::StopWaiter stopWaiter;
    DryRunReport report;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        report = RunDryRun(*config, context);
        finished = true;
    });
    if (stopWaiter.WaitUnless([&] { return finished.load(); }))
        StopRequested = true;
    worker.join();
    std::cout << (cmd.json ? DryRunReportToJson(report) + "\n" : DryRunReportText(report));
    return report.HasProblems() ? 1 : 0;
}

// --status: the last pass and the verdict for monitoring as exit code.
int ShowStatus(const std::filesystem::path& configDir) {
    std::int32_t intervalMin = 0;
    std::optional<PassStatus> status;
    try {
        intervalMin = LoadQvInbridge(TextOfPath(configDir / "Config.xml"))
                          ->Global()
                          ->Service()
                          ->IntervalMin();
        status = ReadPassStatus(DefaultPassStatusFile());
    } catch (const std::exception& e) {
        std::cerr << ErrorText(e) << '\n';
        return StatusExitCode(StatusVerdict::Missing);
    }
    if (!status) {
        std::cout << "Es ist kein Importlauf verzeichnet (" << DefaultPassStatusFile()
                  << " fehlt).\n";
        return StatusExitCode(StatusVerdict::Missing);
    }
    const StatusVerdict verdict = VerdictOf(status, NowSeconds(), intervalMin);
    // The status ends with whether the pass had errors; a stale pass or one
    // from the future needs a word more.
    std::cout << PassStatusText(*status) << VerdictText(verdict, *status, intervalMin);
    return StatusExitCode(verdict);
}

// Calls that write the state (journal, lock, counter, status, log) run as
// the user who owns the state folder, not as root: files root made there
// would stop the service. Nothing when the call may go ahead.
std::optional<std::string> StateOwnerRefusal() {
    const auto owner = platform::ForeignStateFolderOwner();
    if (!owner)
        return std::nullopt;
    return "Der Statusordner " + platform::StateFolder() + " gehört dem Benutzer " + *owner +
           "; Dateien, die root dort anlegt, könnte der Dienst nicht mehr schreiben. Starten "
           "Sie den Aufruf als dieser Benutzer, z. B. mit sudo -u " +
           *owner + ".";
}

// Without --config-dir: the program's folder when it holds Config.xml (a
// copy by hand), else the folder the installed service uses (the package's
// /etc/qv_Inbridge), else the program's folder.
std::string DefaultConfigFolder() {
    const std::string program = platform::ProgramDirectory();
    std::error_code ec;
    if (std::filesystem::exists(PathFromText(program) / "Config.xml", ec))
        return program;
    return platform::InstalledServiceConfigDir(kServiceName).value_or(program);
}

} // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Console();
    std::string error;
    const auto cmd = ParseCommandLine(platform::ProgramArguments(argc, argv), error);
    if (!cmd) {
        std::cerr << error << "\n\n" << kServiceUsage;
        return 2;
    }
    if (cmd->action == Action::Help) {
        std::cout << kServiceUsage;
        return 0;
    }
    if (cmd->action == Action::Version) {
        std::cout << "qv_Inbridge_service " << QV_VERSION << '\n';
        return 0;
    }
    const std::filesystem::path configDir =
        NormalConfigFolder(cmd->configDir.value_or(DefaultConfigFolder()));
    if (WritesState(cmd->action)) {
        if (const auto refusal = StateOwnerRefusal()) {
            std::cerr << *refusal << '\n';
            return 1;
        }
    }
    switch (cmd->action) {
    case Action::Help:
    case Action::Version:
        break;
    case Action::Install:
    case Action::Uninstall: {
        const bool install = cmd->action == Action::Install;
        const auto result = install ? platform::InstallService(ServiceDefinition(configDir))
                                    : platform::UninstallService(kServiceName, kPackageName);
        if (!result.ok) {
            std::cerr << result.message << '\n';
            return 1;
        }
        if (!cmd->silent)
            std::cout << result.message << '\n';
        return 0;
    }
    case Action::Journal:
        return ShowJournal(DefaultJournalFile(), std::cout, std::cerr);
    case Action::Forget:
        return ForgetJournalElement(DefaultJournalFile(), cmd->elementId, std::cout, std::cerr);
    case Action::NewJournal:
        return StartNewJournal(DefaultJournalFile(), std::cout, std::cerr);
    case Action::Resolve:
        return ResolveJournalElement(DefaultJournalFile(), cmd->elementId, cmd->resolvedObjId,
                                     std::cout, std::cerr);
    case Action::DryRun:
        return RunProfileTest(*cmd, configDir);
    case Action::Status:
        return ShowStatus(configDir);
    case Action::Once:
        return RunService(configDir, true);
    case Action::Run:
        // Started by the service manager (Windows) it runs under its control,
        // otherwise until it is asked to stop.
        if (const auto exitCode = platform::RunAsService(
                kServiceName, [&configDir] { return RunService(configDir, false); }))
            return *exitCode;
        return RunService(configDir, false);
    }
    return 0;
}
