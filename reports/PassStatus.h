#pragma once
// What the last import pass did: when it ran, per profile what it found,
// stored, deleted and moved, and the error lines it wrote. The service keeps
// it as JSON in the state folder ("last-pass.json", replaced after every
// pass); `--status` and the configuration program's status bar read it back.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One profile that the pass processed.
struct ProfilePassStatus {
    std::string name;
    // Elements listed in the profile's David folder.
    std::int32_t found = 0;
    // Documents checked into the archive.
    std::int32_t stored = 0;
    // Elements deleted in David, moved into Processed, moved into Error.
    std::int32_t deleted = 0;
    std::int32_t processed = 0;
    std::int32_t toError = 0;
    // The error lines of the log that concern this profile, in order.
    std::vector<std::string> errors;

    bool operator==(const ProfilePassStatus&) const = default;
};

struct PassStatus {
    // Seconds since the epoch.
    std::int64_t started = 0;
    std::int64_t ended = 0;
    // Error lines that concern the whole pass (login, journal, temporary
    // folder, an unexpected end).
    std::vector<std::string> errors;
    std::vector<ProfilePassStatus> profiles;

    bool HasErrors() const;
    bool operator==(const PassStatus&) const = default;
};

// What the profiles of a pass add up to.
struct PassTotals {
    std::int32_t found = 0;
    std::int32_t stored = 0;
    std::int32_t deleted = 0;
    std::int32_t processed = 0;
    std::int32_t toError = 0;
    // Error lines of the pass and of all profiles.
    std::int32_t errors = 0;
};
PassTotals TotalsOf(const PassStatus& status);

// A status file that exists but cannot be read or is no status.
class PassStatusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string PassStatusToJson(const PassStatus& status);
// Throws PassStatusError (German) when `json` is no status.
PassStatus PassStatusFromJson(std::string_view json);

// "last-pass.json" in the state folder.
std::string DefaultPassStatusFile();

// Replaces `fileName` atomically by the status, readable by its owner only.
// Nothing on success, else a German sentence why not.
std::optional<std::string> WritePassStatus(const std::string& fileName, const PassStatus& status);
// Nothing when there is no such file; throws PassStatusError when it cannot
// be read or parsed.
std::optional<PassStatus> ReadPassStatus(const std::string& fileName);

// Seconds since the epoch as local "dd.mm.yyyy hh:nn:ss".
std::string LocalTimeText(std::int64_t secondsSinceEpoch);
// The current time in seconds since the epoch.
std::int64_t NowSeconds();

// The readable form: times, the pass's errors, per profile its counts and
// errors.
std::string PassStatusText(const PassStatus& status);
// One line for a status bar: "13.12.2026 15:40:05 – 3 Elemente, 2 Dokumente
// archiviert, 1 gelöscht, 1 nach Processed, 0 nach Error, 0 Fehler" (the time
// is the end of the pass).
std::string PassStatusSummary(const PassStatus& status);

// The answer of `--status` for monitoring.
enum class StatusVerdict {
    Clean,   // the last pass ended without errors
    Errors,  // the last pass had errors
    Missing, // no pass recorded
    Stale,   // none ended within twice the interval
    Future,  // the last pass ended more than a minute from now: the clock
             // was set back, or the file comes from elsewhere
};
// `status` the last pass (nothing: none recorded), `now` in seconds since the
// epoch, `intervalMin` the service's interval (below one minute counts as
// one).
StatusVerdict VerdictOf(const std::optional<PassStatus>& status, std::int64_t now,
                        std::int32_t intervalMin);
// The exit code of `--status`: 0 clean, 1 errors, 2 for the rest.
int StatusExitCode(StatusVerdict verdict);
// The line `--status` adds to the status for a stale or future pass (empty
// for the others).
std::string VerdictText(StatusVerdict verdict, const PassStatus& status, std::int32_t intervalMin);

} // namespace qv
