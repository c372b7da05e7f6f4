/*
 * Implements the shared helpers declared in the header: padding, splitting and file-name text
 * helpers, digit extraction, and thin wrappers over the platform services (event log, file times,
 * shell, service manager, user settings) that turn any exception into a neutral result. Stopping
 * and starting the service share one path. Each public function picks a ServiceRequest, and
 * RequestAndWait opens the service with a deadline from the monotonic clock and sends the request
 * through a member pointer. WaitWhileProgressing then polls the status until the goal, a settled
 * state or the deadline. Failures come back as German text in ErrStr, never as exceptions.
 */
#include "common/U_misc.h"

#include "common/ErrorText.h"
#include "common/PathText.h"
#include "common/TextCase.h"
#include "common/platform/EventLog.h"
#include "common/platform/FileTimes.h"
#include "common/platform/MonotonicClock.h"
#include "common/platform/ServiceManager.h"
#include "common/platform/Shell.h"
#include "common/platform/UserSettings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace qv {

std::string IntToStrZeroPad(std::int32_t value, std::uint8_t width) {
    // Widened to 64 bits so that negating INT32_MIN cannot overflow: -(-2147483648) fits into
    // std::int64_t.
    const std::int64_t wide = value;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    // A width at or below the digit count changes nothing. The sign is added after padding, so it
    // does not count toward the width: (-7, 3) pads "7" to "007", giving "-007".
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
    std::vector<std::string> list;
    // An empty separator would be found at position 0 forever, so the whole text becomes one
    // piece, or no piece when the text is empty.
    if (separator.empty()) {
        if (!text.empty())
            list.emplace_back(text);
        return list;
    }
    // Each round cuts off one piece and its separator. For "a;;b;" the pieces are "a", "" and "b",
    // and the text left is empty. Separators longer than one byte work the same way.
    for (auto pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator)) {
        list.emplace_back(text.substr(0, pos));
        text.remove_prefix(pos + separator.size());
    }
    // Only a non-empty rest is added, which is why a trailing separator yields no final empty
    // piece.
    if (!text.empty())
        list.emplace_back(text);
    return list;
}

std::string ReplaceInvalidFileChars(std::string_view text, bool keepDots) {
    constexpr std::string_view kInvalid = "\"*/:<>?\\|";
    std::string result(text);
    for (char& c : result) {
        // Read as unsigned so that bytes of UTF-8 sequences (0x80 and up) are not negative, never
        // fall below 32, and are kept.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || kInvalid.find(c) != std::string_view::npos || (!keepDots && c == '.'))
            c = '_';
    }
    return result;
}

namespace {

// Names that stand for devices on Windows, whatever follows after a dot.
constexpr std::array<std::string_view, 28> kDeviceNames{
    "CON",         "PRN",         "AUX",         "NUL",         "COM1",        "COM2",
    "COM3",        "COM4",        "COM5",        "COM6",        "COM7",        "COM8",
    "COM9",        "LPT1",        "LPT2",        "LPT3",        "LPT4",        "LPT5",
    "LPT6",        "LPT7",        "LPT8",        "LPT9",        "COM\xC2\xB9", "COM\xC2\xB2",
    "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

} // namespace

bool IsWindowsDeviceName(std::string_view name) {
    // The base is the part before the first dot, or the whole name when there is none. Trailing
    // blanks are trimmed, so "NUL .txt" is checked as "NUL".
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    return std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                       [base](std::string_view device) { return SameTextAscii(base, device); });
}

std::string SafeFileName(std::string_view name) {
    std::string safe = ReplaceInvalidFileChars(name, true);
    // Walks back from the end and replaces each dot or blank until another character is met: "a.
    // ." becomes "a___".
    for (auto it = safe.rbegin(); it != safe.rend() && (*it == '.' || *it == ' '); ++it)
        *it = '_';
    // The device check runs on the already sanitised name: "CON.txt" becomes "_CON.txt".
    return IsWindowsDeviceName(safe) ? "_" + safe : safe;
}

std::int64_t GetFileSizeByName(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path path = PathFromText(fileName);
    // The error_code overloads keep the function from throwing. A missing path or a status error
    // gives -1; an existing path that is not a regular file, such as a folder, gives 0.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return -1;
    if (!std::filesystem::is_regular_file(status))
        return 0;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

std::int32_t ExtractNumber(std::string_view text) {
    // Digits are gathered from anywhere in the text: "a1b02" is read as "102".
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return -1;
    // Leading zeros are dropped before the range check, so "00000000042" is accepted. All zeros
    // leaves "0".
    const auto first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string::npos ? std::string_view("0") : std::string_view(digits).substr(first);
    // For digit strings of equal length, comparing the text compares the numbers: "2147483648" is
    // greater than "2147483647" and throws. At most 10 digits then fit std::stoll.
    if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647"))
        throw std::out_of_range("'" + digits + "' ist kein gültiger Integerwert");
    return static_cast<std::int32_t>(std::stoll(std::string(significant)));
}

void WriteEventLog(const std::string& source, const std::string& message, EventKind kind,
                   std::int32_t eventId) {
    try {
        platform::CurrentEventLog().Write(source, message, kind, eventId);
    } catch (...) {
        // An event-log entry that cannot be written is dropped.
    }
}

DateTime GetFileCreationTime(const std::string& fileName) {
    try {
        // A file time that the platform does not report also becomes the zero time point.
        return platform::CurrentFileTimes().CreationTime(fileName).value_or(DateTime{});
    } catch (...) {
        return DateTime{};
    }
}

std::int32_t RunProgram(const std::string& path, std::uintptr_t ownerWindow) {
    try {
        return platform::CurrentShell().Open(path, ownerWindow);
    } catch (...) {
        // 32 is not greater than 32, so callers that test "> 32" see a failure.
        return 32;
    }
}

namespace {

using platform::ServiceAccess;
using platform::ServiceHandle;
using platform::ServiceState;
using platform::ServiceStatus;

// Holds everything that differs between stopping and starting: the access right to open with, the
// member to send, the state to wait for, and the words for the messages.
struct ServiceRequest {
    ServiceAccess access;
    // Pointer to a member of ServiceHandle, called on the opened handle in RequestAndWait.
    bool (ServiceHandle::*send)();
    ServiceState goal;
    const char* verb;       // "Starten", for "the service manager refused ..."
    const char* participle; // "gestartet", for "the service was not ..."
};

constexpr ServiceRequest kStop{ServiceAccess::Stop, &ServiceHandle::Stop, ServiceState::Stopped,
                               "Stoppen", "gestoppt"};
constexpr ServiceRequest kStart{ServiceAccess::Start, &ServiceHandle::Start, ServiceState::Running,
                                "Starten", "gestartet"};

struct StateWords {
    ServiceState state;
    const char* text;
};

// Where a service that did not reach the goal stands, as the end of "it ...".
constexpr StateWords kStateWords[] = {
    {ServiceState::Stopped, "ist beendet"},
    {ServiceState::StartPending, "startet noch"},
    {ServiceState::StopPending, "wird noch beendet"},
    {ServiceState::Running, "läuft"},
    {ServiceState::ContinuePending, "wird gerade fortgesetzt"},
    {ServiceState::PausePending, "wird gerade angehalten"},
    {ServiceState::Paused, "ist angehalten"},
};

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

std::string WhereItStands(ServiceState state) {
    const auto* entry = std::find_if(std::begin(kStateWords), std::end(kStateWords),
                                     [state](const auto& e) { return e.state == state; });
    // A state missing from the table gets a generic phrase instead of failing.
    return entry == std::end(kStateWords) ? std::string("steht in einem unbekannten Zustand")
                                          : std::string(entry->text);
}

// Only these states keep WaitWhileProgressing polling; any other state that is not the goal ends
// the wait.
bool IsPending(ServiceState state) {
    return state == ServiceState::StartPending || state == ServiceState::StopPending ||
           state == ServiceState::ContinuePending || state == ServiceState::PausePending;
}

// Waits while the service is on its way: until it reaches the goal, settles in
// another state, the status cannot be read, its checkpoint goes back, or the
// deadline passes. The result is the last status read.
ServiceStatus WaitWhileProgressing(ServiceHandle& service, ServiceStatus status, ServiceState goal,
                                   std::chrono::steady_clock::time_point deadline) {
    auto& clock = platform::CurrentMonotonicClock();
    // Returns the given status at once when the service is already at the goal or settled
    // elsewhere.
    while (status.state != goal && IsPending(status.state)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.Now());
        if (left.count() <= 0)
            break;
        const auto checkPoint = status.checkPoint;
        // Sleeps the service's wait hint but no longer than the time left. With a hint of 5000 ms
        // and 1200 ms left it sleeps 1200 ms, and the next round finds no time left and stops.
        clock.SleepFor(std::min(status.waitHint, left));
        const auto next = service.QueryStatus();
        if (!next)
            break;
        status = *next;
        // A lower checkpoint means the service no longer reports progress; the caller then reports
        // the state it stands in.
        if (status.checkPoint < checkPoint)
            break;
    }
    return status;
}

// Sends the request and waits for the goal; false with the reason when the
// service does not get there.
bool RequestAndWait(const ServiceRequest& request, std::string& ErrStr) {
    // Cleared first so that a success leaves ErrStr empty.
    ErrStr.clear();
    const std::string service = Quoted(kServiceName);
    try {
        // One deadline covers both opening and waiting, so the whole request is bounded by
        // kServiceWaitLimit.
        const auto deadline = platform::CurrentMonotonicClock().Now() + kServiceWaitLimit;
        const auto handle =
            platform::CurrentServiceManager().Open(kServiceName, request.access, deadline);
        if (!handle) {
            ErrStr = "Der Dienst " + service +
                     " ist nicht erreichbar: Er ist nicht eingerichtet, oder es fehlen die "
                     "Rechte, ihn zu steuern.";
            return false;
        }
        // On a refusal, the handle's own reason is used when it gives one; otherwise a generic
        // hint about missing rights is used.
        if (!((*handle).*request.send)()) {
            const std::string reason = handle->RefusalReason();
            ErrStr = std::string("Die Dienstverwaltung des Systems hat das ") + request.verb +
                     " des Dienstes " + service + " abgelehnt" +
                     (reason.empty() ? "; meist fehlen die Rechte dazu." : ": " + reason);
            return false;
        }
        const auto status = handle->QueryStatus();
        // Only an unreadable first status gives the "cannot be read" message. A query that fails
        // later during the wait returns the last status read, which is then reported as the state
        // the service stands in.
        const auto last =
            status ? std::optional(WaitWhileProgressing(*handle, *status, request.goal, deadline))
                   : std::nullopt;
        if (!last) {
            ErrStr = "Der Zustand des Dienstes " + service + " kann nicht gelesen werden.";
            return false;
        }
        if (last->state != request.goal) {
            ErrStr = "Der Dienst " + service + " wurde nicht " + request.participle + ": Er " +
                     WhereItStands(last->state) + ".";
            return false;
        }
        return true;
    } catch (...) {
        // Any exception from the platform layer becomes a message built from CurrentErrorText.
        ErrStr = "Der Dienst " + service + " kann nicht gesteuert werden: " + CurrentErrorText();
        return false;
    }
}

} // namespace

bool StopServiceAndWait(std::string& ErrStr) {
    return RequestAndWait(kStop, ErrStr);
}

bool StopServiceAndWait() {
    // The overloads without ErrStr discard the reason and keep only the result.
    std::string ignored;
    return StopServiceAndWait(ignored);
}

bool StartServiceAndWait(std::string& ErrStr) {
    return RequestAndWait(kStart, ErrStr);
}

bool StartServiceAndWait() {
    std::string ignored;
    return StartServiceAndWait(ignored);
}

bool IsServiceRunning() {
    try {
        const auto deadline = platform::CurrentMonotonicClock().Now() + kServiceWaitLimit;
        // Opened for querying only; a service that cannot be opened, for example one not
        // installed, counts as not running.
        const auto service =
            platform::CurrentServiceManager().Open(kServiceName, ServiceAccess::Query, deadline);
        if (!service)
            return false;
        const auto status = service->QueryStatus();
        // Only Running counts; StartPending and an unreadable status both give false.
        return status && status->state == ServiceState::Running;
    } catch (...) {
        return false;
    }
}

std::int32_t ActiveEloClient() {
    struct Edition {
        std::int32_t number;
        const char* optionsKey;
    };
    // Checked in order, and the first key with a non-empty ActiveUser wins, so when both have a
    // user the result is 1.
    static constexpr Edition kEditions[] = {
        {1, "Software\\ELO Digital\\Elo32.1\\Options"},
        {2, "Software\\ELO Digital\\Elo32.2\\Options"},
    };
    try {
        for (const auto& edition : kEditions) {
            const auto user =
                platform::CurrentUserSettings().ReadString(edition.optionsKey, "ActiveUser");
            if (user && !user->empty())
                return edition.number;
        }
    } catch (...) {
        // Settings that cannot be read mean no client.
    }
    // Reached when no key has a user, and also when reading throws, even if a later key would have
    // had one.
    return 0;
}

} // namespace qv
