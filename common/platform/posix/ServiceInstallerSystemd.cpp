/*
 * Installs and removes a service's systemd unit. InstallService refuses when a package folder
 * already holds the unit; otherwise it writes UnitFileText atomically into UnitDirectory and runs
 * systemctl daemon-reload and enable. UninstallService removes only that file after disable --now,
 * then reloads systemd. A failing step becomes a German message in the result.
 */
#include "common/platform/AtomicFile.h"
#include "common/platform/Process.h"
#include "common/platform/SystemdUnits.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;

// The empty word is not plain, so it is written as a quoted empty string.
bool IsPlainExecWord(const std::string& word) {
    return !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                   "abcdefghijklmnopqrstuvwxyz"
                                                   "0123456789-_./:=+,@") == std::string::npos;
}

// One word of an ExecStart line: systemd splits at blanks, takes backslash
// escapes inside double quotes and expands "%" specifiers, so anything but a
// plain word is quoted.
std::string QuoteExecWord(const std::string& word) {
    // Example: a b%x becomes "a b%%x" and C:\tmp becomes "C:\\tmp". Backslash and double quote get
    // a backslash in front, and % is doubled.
    if (IsPlainExecWord(word))
        return word;
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

fs::path UnitPath(const std::string& serviceName) {
    return fs::path(UnitDirectory()) / (serviceName + ".service");
}

// The service's unit in a package folder; nothing when no package holds it.
std::optional<fs::path> PackageUnit(const std::string& serviceName) {
    // Only package folders count, checked in UnitFolders order; an error while checking counts as
    // absent.
    for (const auto& folder : UnitFolders()) {
        const fs::path file = fs::path(folder.path) / (serviceName + ".service");
        std::error_code ec;
        if (folder.fromPackage && fs::exists(file, ec))
            return file;
    }
    return std::nullopt;
}

bool RunSystemctl(const std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> command{"systemctl"};
    command.insert(command.end(), args.begin(), args.end());
    // RunCommand gives -1 when systemctl could not start or did not run to the end, and that
    // number appears in the message.
    const int exitCode = RunCommand(command);
    if (exitCode == 0)
        return true;
    std::string joined;
    for (const auto& part : command)
        joined += (joined.empty() ? "" : " ") + part;
    error = "Der Aufruf \"" + joined + "\" ist fehlgeschlagen (Rückgabewert " +
            std::to_string(exitCode) + ").";
    return false;
}

} // namespace

// Each argument is quoted on its own and joined with one blank. StateDirectory makes systemd
// create /var/lib/<name> for the service.
std::string UnitFileText(const ServiceDefinition& service) {
    std::string command = QuoteExecWord(service.programPath);
    for (const auto& argument : service.arguments)
        command += " " + QuoteExecWord(argument);
    return "[Unit]\n"
           "Description=" +
           service.displayName +
           "\n"
           "Wants=network-online.target\n"
           "After=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           command +
           "\n"
           "# The service ends within about a second of a stop.\n"
           "TimeoutStopSec=30\n"
           "# Start counter, instance lock and import journal live in /var/lib/" +
           service.name + ".\nStateDirectory=" + service.name +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

ServiceInstallResult InstallService(const ServiceDefinition& service) {
    // A unit of ours would hide the package's.
    if (const auto packaged = PackageUnit(service.name))
        return {false, "Der Dienst " + service.name + " ist bereits mit dem Paket installiert (" +
                           packaged->string() + ")."};
    // Readable gives a new file mode 0644 so systemd can read it; an existing file keeps its mode.
    const fs::path target = UnitPath(service.name);
    if (const int error =
            ReplaceFileAtomically(target.string(), UnitFileText(service), NewFileAccess::Readable))
        return {false, "Die Datei " + target.string() +
                           " konnte nicht geschrieben werden: " + SystemErrorText(error) + "."};
    std::string error;
    const std::string unit = target.filename().string();
    // daemon-reload comes first so systemd knows the new unit before enable, and enable does not
    // start it. On failure the written file stays in place.
    if (!RunSystemctl({"daemon-reload"}, error) || !RunSystemctl({"enable", unit}, error))
        return {false, "Der Dienst wurde eingetragen, aber nicht aktiviert. " + error};
    return {true, "Der Dienst " + service.name + " wurde installiert."};
}

ServiceInstallResult UninstallService(const std::string& serviceName,
                                      const std::string& packageName) {
    // Only the file in UnitDirectory is removed. A package's unit is left to the package manager,
    // and packageName is used only in the message.
    const fs::path target = UnitPath(serviceName);
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        if (PackageUnit(serviceName))
            return {false, "Der Dienst " + serviceName + " gehört zum Paket " + packageName +
                               "; er wird mit dem Paket entfernt (apt remove " + packageName +
                               ")."};
        return {false, "Der Dienst " + serviceName + " ist nicht installiert."};
    }
    std::string error;
    // A service that cannot be disabled (systemd not running) is still removed.
    RunSystemctl({"disable", "--now", target.filename().string()}, error);
    // fs::remove returns false when nothing was removed; that and an error both count as failure.
    if (!fs::remove(target, ec) || ec)
        return {false, "Die Datei " + target.string() + " konnte nicht entfernt werden."};
    if (!RunSystemctl({"daemon-reload"}, error))
        return {false, "Der Dienst wurde entfernt, aber systemd nicht neu geladen. " + error};
    return {true, "Der Dienst " + serviceName + " wurde deinstalliert."};
}

} // namespace qv::platform
