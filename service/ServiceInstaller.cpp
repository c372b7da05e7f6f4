/*
 * Installs and removes the service as a systemd unit. The unit text names this program and its
 * absolute config folder, and it is written to the unit directory. It is then registered through
 * systemctl calls, whose failures become German messages. Install writes the file, then reloads
 * and enables. Uninstall disables and stops the unit, removes the file and reloads.
 */
#include "service/ServiceInstaller.h"

#include "common/platform/Process.h"
#include "common/platform/ServiceUnit.h"
#include "service/U_MainService.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace qv {

namespace {

namespace fs = std::filesystem;

const std::string kUnitFileName = std::string(kServiceName) + ".service";

// Quotes one word of an ExecStart line: systemd splits at blanks, takes
// backslash escapes inside double quotes and expands "%" specifiers.
std::string quoteExecWord(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        // Example: /srv/50% "x" becomes "/srv/50%% \"x\"". systemd then neither splits the word at
        // the blank nor reads % as a specifier.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

fs::path unitPath() {
    return fs::path(UnitDirectory()) / kUnitFileName;
}

bool runSystemctl(const std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> command{"systemctl"};
    command.insert(command.end(), args.begin(), args.end());
    const int exitCode = platform::RunCommand(command);
    if (exitCode == 0)
        return true;
    // The failed command is joined into one line only for the message, for example "systemctl
    // daemon-reload".
    std::string joined;
    for (const auto& part : command)
        joined += (joined.empty() ? "" : " ") + part;
    error = "Der Aufruf \"" + joined + "\" ist fehlgeschlagen (Rückgabewert " +
            std::to_string(exitCode) + ").";
    return false;
}

} // namespace

std::string UnitDirectory() {
    return platform::UnitDirectory();
}

std::string UnitFileText(const std::string& programPath, const std::string& configDir) {
    return "[Unit]\n"
           "Description=" +
           std::string(kServiceDisplayName) +
           "\n"
           "Wants=network-online.target\n"
           "After=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           quoteExecWord(programPath) + " --config-dir " + quoteExecWord(configDir) +
           "\n"
           "# The service ends within about a second of a stop.\n"
           "TimeoutStopSec=30\n"
           "# Start counter, instance lock and import journal live in /var/lib/qv_Inbridge.\n"
           "StateDirectory=qv_Inbridge\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

InstallResult InstallService(const std::string& configDir) {
    std::error_code ec;
    // A relative configDir would otherwise be resolved against the service's own working folder
    // when systemd starts it.
    const fs::path absoluteConfigDir = fs::absolute(configDir, ec);
    const fs::path target = unitPath();
    {
        // trunc overwrites an existing unit, so installing again rewrites it. The inner scope
        // closes the file before systemctl reads it.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << UnitFileText(platform::ProgramPath(), absoluteConfigDir.string());
        if (!out.flush())
            return {false, "Die Datei " + target.string() + " konnte nicht geschrieben werden."};
    }
    std::string error;
    // daemon-reload must come first so that systemd sees the new file. The || stops at the first
    // failure, so enable is not tried after a failed reload, and error holds the failed call's
    // text.
    if (!runSystemctl({"daemon-reload"}, error) || !runSystemctl({"enable", kUnitFileName}, error))
        return {false, "Der Dienst wurde eingetragen, aber nicht aktiviert. " + error};
    return {true, "Der Dienst " + std::string(kServiceName) + " wurde installiert."};
}

InstallResult UninstallService() {
    const fs::path target = unitPath();
    std::error_code ec;
    if (!fs::exists(target, ec))
        return {false, "Der Dienst " + std::string(kServiceName) + " ist nicht installiert."};
    std::string error;
    // A service that cannot be disabled (systemd not running) is still removed.
    runSystemctl({"disable", "--now", kUnitFileName}, error);
    // remove answers false when the file has vanished in the meantime, and ec reports other
    // failures.
    if (!fs::remove(target, ec) || ec)
        return {false, "Die Datei " + target.string() + " konnte nicht entfernt werden."};
    if (!runSystemctl({"daemon-reload"}, error))
        return {false, "Der Dienst wurde entfernt, aber systemd nicht neu geladen. " + error};
    return {true, "Der Dienst " + std::string(kServiceName) + " wurde deinstalliert."};
}

} // namespace qv
