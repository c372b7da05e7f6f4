// qv_Inbridge_service: runs the import service in the foreground (systemd
// Type=simple), one pass with --once, or installs and removes its unit.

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
#include "service/DryRun.h"
#include "service/JournalCommands.h"
#include "service/PassStatus.h"
#include "service/StopRequest.h"
#include "service/U_MainService.h"
#include "service/U_RunImport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace qv;

struct CommandLine {
    enum class Action {
        Run,
        Once,
        Install,
        Uninstall,
        Help,
        Journal,
        Forget,
        Resolve,
        NewJournal,
        DryRun,
        Status
    } action = Action::Run;
    bool silent = false;
    std::optional<std::string> configDir;
    std::int64_t forgetId = 0;
    // --resolve: the document's id, or nothing for "none".
    std::optional<std::int32_t> resolvedObjId;
    // The test run: one profile, JSON output, Config.xml from standard input.
    std::string profile;
    bool json = false;
    bool configFromStdin = false;
};

constexpr std::string_view kUsage =
    "Aufruf: qv_Inbridge_service [--config-dir ORDNER] [--once]\n"
    "        qv_Inbridge_service --install|--uninstall [--config-dir ORDNER] [SILENT]\n"
    "        qv_Inbridge_service --journal | --forget NUMMER | --resolve NUMMER DOKUMENT|none\n"
    "        qv_Inbridge_service --new-journal\n"
    "        qv_Inbridge_service --dry-run [--profile NAME] [--json] [--config-stdin]\n"
    "                            [--config-dir ORDNER]\n"
    "        qv_Inbridge_service --status [--config-dir ORDNER]\n"
    "\n"
    "  --config-dir ORDNER  Ordner mit Config.xml (Vorgabe: Ordner des Programms, wenn\n"
    "                       dort eine liegt, sonst der des eingerichteten Dienstes)\n"
    "  --once               genau einen Importlauf ausführen und beenden\n"
    "  --journal            das Importjournal zeigen: archivierte Elemente mit Nummer\n"
    "  --forget NUMMER      ein Element aus dem Importjournal entfernen, damit es\n"
    "                       wieder importiert wird\n"
    "  --resolve NUMMER DOKUMENT|none\n"
    "                       für ein Element, dessen Speichern ohne Antwort blieb,\n"
    "                       festhalten, unter welcher Objekt-ID es im Archiv ist\n"
    "                       (none: es ist nicht im Archiv)\n"
    "  --new-journal        ein verlorenes (fehlendes oder leeres) Importjournal bewusst\n"
    "                       neu beginnen; der nächste Lauf sucht jedes Element vor dem\n"
    "                       Speichern im Archiv\n"
    "  --dry-run            Profiltest: zeigen, was ein Importlauf archivieren würde,\n"
    "                       ohne etwas zu verändern (Ende 0: keine Probleme,\n"
    "                       1: Probleme gefunden, 2: Test nicht möglich)\n"
    "  --profile NAME       nur dieses Profil testen, auch wenn es nicht aktiv ist\n"
    "  --json               das Ergebnis des Profiltests als JSON ausgeben\n"
    "  --config-stdin       Config.xml für den Profiltest von der Standardeingabe lesen\n"
    "  --status             den letzten Importlauf zeigen; Rückgabewert 0 ohne Fehler,\n"
    "                       1 mit Fehlern, 2 wenn kein Lauf in der doppelten\n"
    "                       Intervallzeit verzeichnet ist\n"
    "  --install, INSTALL   den Dienst qv_Inbridge beim Dienstmanager einrichten\n"
    "                       (systemd; unter Windows der Dienststeuerungs-Manager)\n"
    "  --uninstall, UNINSTALL  den Dienst qv_Inbridge wieder entfernen\n"
    "  SILENT               keine Bestätigung ausgeben\n";

bool ParseId(std::string_view text, std::int64_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() && id > 0;
}

// A document id, or "none".
bool ParseResolution(std::string_view text, std::optional<std::int32_t>& objId) {
    if (text == "none") {
        objId.reset();
        return true;
    }
    std::int64_t id = 0;
    if (!ParseId(text, id) || id > std::numeric_limits<std::int32_t>::max())
        return false;
    objId = static_cast<std::int32_t>(id);
    return true;
}

std::optional<CommandLine> Parse(const std::vector<std::string>& args, std::string& error) {
    CommandLine cmd;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--install" || arg == "INSTALL" || arg == "/INSTALL")
            cmd.action = CommandLine::Action::Install;
        else if (arg == "--uninstall" || arg == "UNINSTALL" || arg == "/UNINSTALL")
            cmd.action = CommandLine::Action::Uninstall;
        else if (arg == "SILENT" || arg == "/SILENT" || arg == "--silent")
            cmd.silent = true;
        else if (arg == "--once")
            cmd.action = CommandLine::Action::Once;
        else if (arg == "--help" || arg == "-h")
            cmd.action = CommandLine::Action::Help;
        else if (arg == "--config-dir" && i + 1 < args.size())
            cmd.configDir = std::string(args[++i]);
        else if (arg == "--journal")
            cmd.action = CommandLine::Action::Journal;
        else if (arg == "--new-journal")
            cmd.action = CommandLine::Action::NewJournal;
        else if (arg == "--dry-run")
            cmd.action = CommandLine::Action::DryRun;
        else if (arg == "--profile" && i + 1 < args.size())
            cmd.profile = std::string(args[++i]);
        else if (arg == "--json")
            cmd.json = true;
        else if (arg == "--config-stdin")
            cmd.configFromStdin = true;
        else if (arg == "--status")
            cmd.action = CommandLine::Action::Status;
        else if (arg == "--forget" && i + 1 < args.size() && ParseId(args[i + 1], cmd.forgetId)) {
            cmd.action = CommandLine::Action::Forget;
            ++i;
        } else if (arg == "--resolve" && i + 2 < args.size() &&
                   ParseId(args[i + 1], cmd.forgetId) &&
                   ParseResolution(args[i + 2], cmd.resolvedObjId)) {
            cmd.action = CommandLine::Action::Resolve;
            i += 2;
        } else {
            error = "Unbekannter Parameter: " + std::string(arg);
            return std::nullopt;
        }
    }
    return cmd;
}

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
            std::string("Der Dienst konnte nicht gestartet werden. Meldung: ") + e.what();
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
        std::cerr << e.what() << '\n';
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

// Options that only the test run knows.
bool OnlyForProfileTest(const CommandLine& cmd) {
    return !cmd.profile.empty() || cmd.json || cmd.configFromStdin;
}

// Why a recorded pass is no answer: it ended too long ago.
std::string StaleText(std::int32_t intervalMin) {
    return "In den letzten " + std::to_string(2 * std::max(intervalMin, 1)) +
           " Minuten (doppeltes Intervall) ist kein Importlauf zu Ende gegangen.\n";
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
        std::cerr << e.what() << '\n';
        return static_cast<int>(StatusVerdict::Missing);
    }
    if (!status) {
        std::cout << "Es ist kein Importlauf verzeichnet (" << DefaultPassStatusFile()
                  << " fehlt).\n";
        return static_cast<int>(StatusVerdict::Missing);
    }
    const StatusVerdict verdict = VerdictOf(status, NowSeconds(), intervalMin);
    // The status ends with whether the pass had errors; only a stale one
    // needs a word more.
    std::cout << PassStatusText(*status)
              << (verdict == StatusVerdict::Missing ? StaleText(intervalMin) : std::string());
    return static_cast<int>(verdict);
}

bool WritesState(CommandLine::Action action) {
    using Action = CommandLine::Action;
    return action == Action::Run || action == Action::Once || action == Action::Forget ||
           action == Action::Resolve || action == Action::NewJournal;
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
    const auto cmd = Parse(platform::ProgramArguments(argc, argv), error);
    if (!cmd) {
        std::cerr << error << "\n\n" << kUsage;
        return 2;
    }
    if (OnlyForProfileTest(*cmd) && cmd->action != CommandLine::Action::DryRun) {
        std::cerr << "--profile, --json und --config-stdin gelten nur mit --dry-run.\n\n" << kUsage;
        return 2;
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
    case CommandLine::Action::Help:
        std::cout << kUsage;
        return 0;
    case CommandLine::Action::Install:
    case CommandLine::Action::Uninstall: {
        const bool install = cmd->action == CommandLine::Action::Install;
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
    case CommandLine::Action::Journal:
        return ShowJournal(DefaultJournalFile(), std::cout, std::cerr);
    case CommandLine::Action::Forget:
        return ForgetJournalElement(DefaultJournalFile(), cmd->forgetId, std::cout, std::cerr);
    case CommandLine::Action::NewJournal:
        return StartNewJournal(DefaultJournalFile(), std::cout, std::cerr);
    case CommandLine::Action::Resolve:
        return ResolveJournalElement(DefaultJournalFile(), cmd->forgetId, cmd->resolvedObjId,
                                     std::cout, std::cerr);
    case CommandLine::Action::DryRun:
        return RunProfileTest(*cmd, configDir);
    case CommandLine::Action::Status:
        return ShowStatus(configDir);
    case CommandLine::Action::Once:
        return RunService(configDir, true);
    case CommandLine::Action::Run:
        // Started by the service manager (Windows) it runs under its control,
        // otherwise until it is asked to stop.
        if (const auto exitCode = platform::RunAsService(
                kServiceName, [&configDir] { return RunService(configDir, false); }))
            return *exitCode;
        return RunService(configDir, false);
    }
    return 0;
}
