/*
 * Reads, writes and describes the record of the last import pass. The service writes it through
 * WritePassStatus, which serializes with PassStatusToJson and replaces the file atomically.
 * Readers call ReadPassStatus, which parses through ReadServiceJson, rejects values the service
 * cannot have written, and adds the file name to every PassStatusError. For `--status`, VerdictOf
 * compares the record with NowSeconds and the interval; StatusExitCode, VerdictText and
 * PassStatusText then turn that verdict and the record into an exit code and German text.
 */
#include "reports/PassStatus.h"

#include "common/DateTime.h"
#include "common/PathText.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/State.h"
#include "reports/ServiceJson.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qv {

// The member names are the JSON keys, so renaming a field changes the file format. A key missing
// from a file keeps the default-constructed value, so a file without "errors" reads as having no
// error lines.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ProfilePassStatus, name, found, stored, deleted,
                                                processed, toError, errors)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PassStatus, started, ended, errors, profiles)

namespace {

constexpr int kJsonIndent = 2;
constexpr char kStatusFileName[] = "last-pass.json";
constexpr std::int64_t kSecondsPerMinute = 60;
// A pass that ended this little ahead of the clock is a step of the clock
// (a time server's correction), not a pass from the future.
constexpr std::int64_t kFutureToleranceSeconds = 60;

// The service's interval in seconds; below one minute counts as one.
std::int64_t IntervalSeconds(std::int32_t intervalMin) {
    // Example: intervalMin 15 gives 900 seconds, while 0 or any negative value gives 60.
    return std::max<std::int64_t>(intervalMin, 1) * kSecondsPerMinute;
}

std::string Counts(std::int32_t found, std::int32_t stored, std::int32_t deleted,
                   std::int32_t processed, std::int32_t toError) {
    // Produces the German count phrase shared by the per-profile lines and the one-line summary,
    // with the five counts always in the same order.
    return std::to_string(found) + " Elemente, " + std::to_string(stored) +
           " Dokumente archiviert, " + std::to_string(deleted) + " gelöscht, " +
           std::to_string(processed) + " nach Processed, " + std::to_string(toError) +
           " nach Error";
}

// Writes one line per error, prefixed with `indent`; profile errors get two blanks so they read as
// belonging to the profile line above.
void WriteErrors(std::ostringstream& out, const std::vector<std::string>& errors,
                 std::string_view indent) {
    for (const std::string& error : errors)
        out << indent << "Fehler: " << error << "\n";
}

} // namespace

// Only error lines count: a profile that moved elements into Error (toError > 0) but logged no
// error line leaves this false.
bool PassStatus::HasErrors() const {
    return !errors.empty() ||
           std::any_of(profiles.begin(), profiles.end(),
                       [](const ProfilePassStatus& p) { return !p.errors.empty(); });
}

// The errors total counts the pass-level lines plus every profile's lines. Example: 1 pass error
// and profiles with 2 and 0 errors give 3. The other fields are plain sums over the profiles.
PassTotals TotalsOf(const PassStatus& status) {
    PassTotals totals;
    totals.errors = static_cast<std::int32_t>(status.errors.size());
    for (const ProfilePassStatus& p : status.profiles) {
        totals.found += p.found;
        totals.stored += p.stored;
        totals.deleted += p.deleted;
        totals.processed += p.processed;
        totals.toError += p.toError;
        totals.errors += static_cast<std::int32_t>(p.errors.size());
    }
    return totals;
}

std::string PassStatusToJson(const PassStatus& status) {
    // Log lines that are not UTF-8 (a file system's name, say) are written
    // with replacement characters rather than losing the whole status.
    return nlohmann::json(status).dump(kJsonIndent, ' ', false,
                                       nlohmann::json::error_handler_t::replace);
}

namespace {

// A status the service can have written: times between 1970 and 2199 (the
// clock counts nanoseconds, which end in 2262), counts that add up without
// overflowing. A damaged file is refused, not shown.
bool Plausible(const PassStatus& status) {
    constexpr std::int64_t kLastSecond = 7258118399; // 31.12.2199 23:59:59 UTC
    // Because the sum of every count over all profiles must stay at or below this limit, each
    // field TotalsOf adds up fits into int32.
    constexpr std::int32_t kMaxCount = 1'000'000'000 / 8;
    const auto timeOk = [](std::int64_t t) { return t >= 0 && t <= kLastSecond; };
    const auto countOk = [](std::int32_t n) { return n >= 0 && n <= kMaxCount; };
    // The length of the profile list is bounded before the loop, which keeps the int64 sum below
    // overflow: at most 125,000,000 profiles × 5 counts × 125,000,000 is about 7.8e16.
    if (!timeOk(status.started) || !timeOk(status.ended) ||
        status.profiles.size() > static_cast<std::size_t>(kMaxCount))
        return false;
    std::int64_t sum = 0;
    for (const ProfilePassStatus& p : status.profiles) {
        for (const std::int32_t n : {p.found, p.stored, p.deleted, p.processed, p.toError}) {
            if (!countOk(n))
                return false;
            sum += n;
        }
    }
    return sum <= kMaxCount;
}

std::string UnreadableText(const std::string& reason) {
    return "Der Status des letzten Importlaufs ist nicht lesbar: " + reason + ".";
}

} // namespace

// Fails in two stages. A ServiceJsonError (size, depth, syntax, fraction, wrong type) is rewrapped
// with the German heading. A status that parses but fails Plausible gets its own reason.
// Exceptions of any other type are not caught here.
PassStatus PassStatusFromJson(std::string_view json) {
    PassStatus status;
    try {
        status = ReadServiceJson<PassStatus>(json);
    } catch (const ServiceJsonError& e) {
        throw PassStatusError(UnreadableText(e.what()));
    }
    if (!Plausible(status))
        throw PassStatusError(
            UnreadableText("Zeiten oder Zahlen liegen außerhalb des möglichen Bereichs"));
    return status;
}

std::string DefaultPassStatusFile() {
    return TextOfPath(PathFromText(platform::StateFolder()) / kStatusFileName);
}

std::optional<std::string> WritePassStatus(const std::string& fileName, const PassStatus& status) {
    // The file is created readable by its owner only. A zero result means the old file has been
    // fully replaced.
    const int error = platform::ReplaceFileAtomically(fileName, PassStatusToJson(status),
                                                      platform::NewFileAccess::OwnerOnly);
    if (error == 0)
        return std::nullopt;
    return "Der Status des Importlaufs konnte nicht in " + fileName +
           " geschrieben werden: " + platform::SystemErrorText(error) + ".";
}

std::optional<PassStatus> ReadPassStatus(const std::string& fileName) {
    std::string content;
    // The size limit makes an oversized file fail with EFBIG instead of being read into memory.
    if (const int error = platform::ReadWholeFile(fileName, content, kMaxServiceJsonBytes)) {
        // A missing file is not an error: it means no pass has been recorded yet, which VerdictOf
        // reports as Missing.
        if (error == ENOENT)
            return std::nullopt;
        if (error == EFBIG)
            throw PassStatusError(UnreadableText("die Datei ist größer als " +
                                                 std::to_string(kMaxServiceJsonBytes) + " Bytes") +
                                  " (" + fileName + ")");
        throw PassStatusError("Die Datei " + fileName + " kann nicht gelesen werden: " +
                              platform::SystemErrorText(error) + ".");
    }
    try {
        return PassStatusFromJson(content);
    } catch (const PassStatusError& e) {
        // Rethrown with the file name appended, so a message from PassStatusFromJson says which
        // file was bad.
        throw PassStatusError(std::string(e.what()) + " (" + fileName + ")");
    }
}

std::string LocalTimeText(std::int64_t secondsSinceEpoch) {
    const DateTime time{std::chrono::seconds(secondsSinceEpoch)};
    return FormatDateTime(ShortDateFormat() + " " + LongTimeFormat(), ToLocal(time));
}

std::int64_t NowSeconds() {
    // duration_cast truncates toward zero, so the result is whole seconds.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Output order: the time line, the pass-level errors, each profile's counts followed by its
// indented errors, a note when no profile ran, and a final line with the total error count from
// TotalsOf.
std::string PassStatusText(const PassStatus& status) {
    std::ostringstream out;
    out << "Letzter Importlauf: " << LocalTimeText(status.started) << " bis "
        << LocalTimeText(status.ended) << "\n";
    WriteErrors(out, status.errors, "");
    for (const ProfilePassStatus& p : status.profiles) {
        out << "Profil \"" << p.name
            << "\": " << Counts(p.found, p.stored, p.deleted, p.processed, p.toError) << "\n";
        WriteErrors(out, p.errors, "  ");
    }
    if (status.profiles.empty())
        out << "Es wurde kein Profil verarbeitet.\n";
    const PassTotals totals = TotalsOf(status);
    out << (totals.errors == 0 ? std::string("Der Lauf endete ohne Fehler.")
                               : "Der Lauf hatte " + std::to_string(totals.errors) + " Fehler.")
        << "\n";
    return out.str();
}

std::string PassStatusSummary(const PassStatus& status) {
    const PassTotals t = TotalsOf(status);
    // Uses the end of the pass, not its start, as the time shown in the status bar.
    return LocalTimeText(status.ended) + " – " +
           Counts(t.found, t.stored, t.deleted, t.processed, t.toError) + ", " +
           std::to_string(t.errors) + " Fehler";
}

// Checks run in a fixed order: Missing, then Future, then Stale, and only then Errors against
// Clean. A stale pass therefore reports Stale even when it had errors. Example with intervalMin
// 15: ended = now − 1801 gives Stale, and ended = now − 1800 goes on to the error check.
StatusVerdict VerdictOf(const std::optional<PassStatus>& status, std::int64_t now,
                        std::int32_t intervalMin) {
    if (!status)
        return StatusVerdict::Missing;
    // The tolerance is a strict limit: ended = now + 60 still passes, and now + 61 is Future.
    if (status->ended - now > kFutureToleranceSeconds)
        return StatusVerdict::Future;
    if (now - status->ended > 2 * IntervalSeconds(intervalMin))
        return StatusVerdict::Stale;
    return status->HasErrors() ? StatusVerdict::Errors : StatusVerdict::Clean;
}

int StatusExitCode(StatusVerdict verdict) {
    // Every enumerator is listed and there is no default, so switch warnings can flag a new
    // verdict; any value not matched returns 2.
    switch (verdict) {
    case StatusVerdict::Clean:
        return 0;
    case StatusVerdict::Errors:
        return 1;
    case StatusVerdict::Missing:
    case StatusVerdict::Stale:
    case StatusVerdict::Future:
        break;
    }
    return 2;
}

// `status` is only read for Future. For Stale, the minutes are 2 × max(intervalMin, 1); for
// example, 15 gives "30 Minuten". Every other verdict gives an empty string.
std::string VerdictText(StatusVerdict verdict, const PassStatus& status, std::int32_t intervalMin) {
    if (verdict == StatusVerdict::Stale)
        return "In den letzten " + std::to_string(2 * IntervalSeconds(intervalMin) / 60) +
               " Minuten (doppeltes Intervall) ist kein Importlauf zu Ende gegangen.\n";
    if (verdict == StatusVerdict::Future)
        return "Das Ende des letzten Importlaufs (" + LocalTimeText(status.ended) +
               ") liegt in der Zukunft: die Uhr des Rechners wurde zurückgestellt oder die "
               "Datei stammt von einem anderen Rechner. Ob der Dienst arbeitet, lässt sich "
               "daraus nicht sagen.\n";
    return {};
}

} // namespace qv
