/*
 * Turns the argument list into one CommandLine. Each word is looked up in a fixed table that gives
 * the action it chooses, how many following words it consumes, and which reader stores them.
 * Parsing stops at the first unknown word, second action, missing value or bad number, puts a
 * German message into `error`, and returns nothing. Options may come in any order and may repeat,
 * with the last value winning; the profile-test options are checked against the action only after
 * every word has been read.
 */
#include "service/CommandLine.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <span>

namespace qv {

// The exit codes it describes for --status are the ones StatusExitCode returns.
const std::string_view kServiceUsage =
    "Aufruf: qv_Inbridge_service [--config-dir ORDNER] [--once]\n"
    "        qv_Inbridge_service --install|--uninstall [--config-dir ORDNER] [SILENT]\n"
    "        qv_Inbridge_service --journal | --forget NUMMER | --resolve NUMMER DOKUMENT|none\n"
    "        qv_Inbridge_service --new-journal\n"
    "        qv_Inbridge_service --dry-run [--profile NAME] [--json] [--config-stdin]\n"
    "                            [--config-dir ORDNER]\n"
    "        qv_Inbridge_service --status [--config-dir ORDNER]\n"
    "        qv_Inbridge_service --help | --version\n"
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
    "                       Intervallzeit verzeichnet ist oder sein Ende in der\n"
    "                       Zukunft liegt\n"
    "  --install, INSTALL   den Dienst qv_Inbridge beim Dienstmanager einrichten\n"
    "                       (systemd; unter Windows der Dienststeuerungs-Manager)\n"
    "  --uninstall, UNINSTALL  den Dienst qv_Inbridge wieder entfernen\n"
    "  SILENT               keine Bestätigung ausgeben\n"
    "  --help, -h           diese Übersicht zeigen\n"
    "  --version            die Version des Programms zeigen\n"
    "\n"
    "Jeder Aufruf führt genau eine Aktion aus. Unverständliche Parameter beenden\n"
    "das Programm mit dem Rückgabewert 2.\n";

namespace {

using Action = CommandLine::Action;
using Values = std::span<const std::string>;

// Takes the values that follow argument `name` into `cmd`; nothing, or the
// German reason why a value is wrong.
using ReadValues = std::optional<std::string> (*)(CommandLine& cmd, std::string_view name,
                                                  Values values);

// An argument: the action it chooses (none for an option), the values that
// follow it with their names for messages, and what it sets.
struct Argument {
    // Matched exactly and case-sensitively against a whole argument; it is also passed to `read`
    // to start its messages.
    std::string_view name;
    // Set for arguments that choose the action; a call may contain at most one such argument.
    std::optional<Action> action;
    // The number of following words consumed as values. The parser checks that enough words remain
    // before calling `read`, so readers can index up to this count without checking.
    std::size_t valueCount = 0;
    // Shown after the argument in the message for an incomplete argument.
    std::string_view valueNames;
    // Null for arguments that only choose an action; otherwise it is called with exactly
    // valueCount values.
    ReadValues read = nullptr;
};

// The order must match the texts in NumberFaultText, which indexes its table by this value.
enum class NumberFault { None, NotANumber, TooSmall, TooLarge };

// Accepts only a whole decimal number from 1 to max. Examples: "12abc", "", and "+5" give
// NotANumber; "0" and "-3" give TooSmall; a number beyond int64 gives TooLarge, or TooSmall if it
// starts with "-".
NumberFault ReadWholeNumber(std::string_view text, std::int64_t max, std::int64_t& value) {
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? NumberFault::TooSmall : NumberFault::TooLarge;
    if (error != std::errc() || stop != end)
        return NumberFault::NotANumber;
    if (value < 1)
        return NumberFault::TooSmall;
    return value > max ? NumberFault::TooLarge : NumberFault::None;
}

// "--forget: "abc" ist keine ganze Zahl. <what is expected>"
std::string NumberFaultText(std::string_view name, std::string_view text, NumberFault fault,
                            std::string_view expected) {
    // The entry for None is empty because only actual faults are passed in.
    constexpr std::string_view kFaults[] = {"", "ist keine ganze Zahl", "ist zu klein",
                                            "ist zu groß"};
    return std::string(name) + ": \"" + std::string(text) + "\" " +
           std::string(kFaults[static_cast<std::size_t>(fault)]) + ". " + std::string(expected);
}

std::optional<std::string> ReadElementId(CommandLine& cmd, std::string_view name,
                                         const std::string& text) {
    // Element numbers may use the whole positive int64 range.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Writes straight into cmd.elementId; on a fault the caller returns nothing, so that value is
    // never used.
    const NumberFault fault = ReadWholeNumber(text, kMax, cmd.elementId);
    if (fault == NumberFault::None)
        return std::nullopt;
    return NumberFaultText(name, text, fault,
                           "Die Nummer eines Elements ist eine ganze Zahl von 1 bis " +
                               std::to_string(kMax) + ", wie --journal sie zeigt.");
}

std::optional<std::string> ReadForget(CommandLine& cmd, std::string_view name, Values values) {
    return ReadElementId(cmd, name, values[0]);
}

// NUMMER, then a document id or "none".
std::optional<std::string> ReadResolve(CommandLine& cmd, std::string_view name, Values values) {
    if (auto fault = ReadElementId(cmd, name, values[0]))
        return fault;
    // Only the exact lowercase word "none" counts. It clears resolvedObjId, so an empty value
    // stands for "not in the archive".
    if (values[1] == "none") {
        cmd.resolvedObjId.reset();
        return std::nullopt;
    }
    // Limited to the int32 range because resolvedObjId is int32, so the cast after the check keeps
    // the value exactly.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t objId = 0;
    const NumberFault fault = ReadWholeNumber(values[1], kMax, objId);
    if (fault != NumberFault::None)
        return NumberFaultText(name, values[1], fault,
                               "Das Dokument ist seine Objekt-ID im Archiv, eine ganze Zahl von "
                               "1 bis " +
                                   std::to_string(kMax) +
                                   ", oder none, wenn es nicht im Archiv ist.");
    cmd.resolvedObjId = static_cast<std::int32_t>(objId);
    return std::nullopt;
}

std::optional<std::string> SetConfigDir(CommandLine& cmd, std::string_view, Values values) {
    cmd.configDir = values[0];
    return std::nullopt;
}

std::optional<std::string> SetProfile(CommandLine& cmd, std::string_view, Values values) {
    cmd.profile = values[0];
    return std::nullopt;
}

std::optional<std::string> SetSilent(CommandLine& cmd, std::string_view, Values) {
    cmd.silent = true;
    return std::nullopt;
}

std::optional<std::string> SetJson(CommandLine& cmd, std::string_view, Values) {
    cmd.json = true;
    return std::nullopt;
}

std::optional<std::string> SetConfigFromStdin(CommandLine& cmd, std::string_view, Values) {
    cmd.configFromStdin = true;
    return std::nullopt;
}

// The Windows service's own spellings (INSTALL, /INSTALL, SILENT) stay.
constexpr Argument kArguments[] = {
    {"--once", Action::Once, 0, "", nullptr},
    {"--install", Action::Install, 0, "", nullptr},
    {"INSTALL", Action::Install, 0, "", nullptr},
    {"/INSTALL", Action::Install, 0, "", nullptr},
    {"--uninstall", Action::Uninstall, 0, "", nullptr},
    {"UNINSTALL", Action::Uninstall, 0, "", nullptr},
    {"/UNINSTALL", Action::Uninstall, 0, "", nullptr},
    {"--help", Action::Help, 0, "", nullptr},
    {"-h", Action::Help, 0, "", nullptr},
    {"--version", Action::Version, 0, "", nullptr},
    {"--journal", Action::Journal, 0, "", nullptr},
    {"--forget", Action::Forget, 1, "NUMMER", ReadForget},
    {"--resolve", Action::Resolve, 2, "NUMMER DOKUMENT|none", ReadResolve},
    {"--new-journal", Action::NewJournal, 0, "", nullptr},
    {"--dry-run", Action::DryRun, 0, "", nullptr},
    {"--status", Action::Status, 0, "", nullptr},
    {"--config-dir", std::nullopt, 1, "ORDNER", SetConfigDir},
    {"--profile", std::nullopt, 1, "NAME", SetProfile},
    {"--json", std::nullopt, 0, "", SetJson},
    {"--config-stdin", std::nullopt, 0, "", SetConfigFromStdin},
    {"SILENT", std::nullopt, 0, "", SetSilent},
    {"/SILENT", std::nullopt, 0, "", SetSilent},
    {"--silent", std::nullopt, 0, "", SetSilent},
};

// A linear search over the table; lowercase "install" finds nothing and becomes an unknown
// parameter.
const Argument* FindArgument(std::string_view name) {
    for (const Argument& argument : kArguments)
        if (argument.name == name)
            return &argument;
    return nullptr;
}

// Options that only the test run knows.
bool HasProfileTestOptions(const CommandLine& cmd) {
    return !cmd.profile.empty() || cmd.json || cmd.configFromStdin;
}

} // namespace

// `error` is set only when nothing is returned.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine cmd;
    // The argument that chose the action, for the message about a second one.
    std::string_view actionName;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Argument* const argument = FindArgument(args[i]);
        if (!argument) {
            error = "Unbekannter Parameter: " + args[i];
            return std::nullopt;
        }
        if (argument->action) {
            if (!actionName.empty()) {
                // Repeating the same spelling counts as a duplicate. Two spellings of one action,
                // such as INSTALL and --install, get the combination message instead.
                error = actionName == argument->name
                            ? std::string(actionName) + " ist doppelt angegeben."
                            : std::string(actionName) + " und " + args[i] +
                                  " lassen sich nicht zusammen angeben: ein Aufruf führt genau "
                                  "eine Aktion aus.";
                return std::nullopt;
            }
            actionName = argument->name;
            cmd.action = *argument->action;
        }
        // Counts the words left after this one. Example: {"--resolve", "5"} leaves 1, fewer than
        // the 2 expected, so the call is reported as incomplete.
        if (args.size() - i - 1 < argument->valueCount) {
            error = args[i] + " ist unvollständig: erwartet wird " + args[i] + " " +
                    std::string(argument->valueNames) + ".";
            return std::nullopt;
        }
        const Values values(args.data() + i + 1, argument->valueCount);
        if (argument->read) {
            if (auto fault = argument->read(cmd, argument->name, values)) {
                error = std::move(*fault);
                return std::nullopt;
            }
        }
        // Skipping the consumed values means a value that looks like an argument, as in
        // "--config-dir --once", is taken as the folder name.
        i += argument->valueCount;
    }
    // Checked after the loop, so "--json --dry-run" is accepted in either order.
    if (HasProfileTestOptions(cmd) && cmd.action != Action::DryRun) {
        error = "--profile, --json und --config-stdin gelten nur mit --dry-run.";
        return std::nullopt;
    }
    return cmd;
}

bool WritesState(CommandLine::Action action) {
    // True for Run, Once and the three journal actions (Forget, Resolve, NewJournal); false for
    // every other action.
    return action == Action::Run || action == Action::Once || action == Action::Forget ||
           action == Action::Resolve || action == Action::NewJournal;
}

} // namespace qv
