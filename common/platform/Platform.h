#pragma once
// The platform layer: small interfaces for what the operating system provides.
// The POSIX implementations live in posix/, the Windows ones in windows/.
// Tests replace an implementation with `Override`, which restores the previous
// one when it goes out of scope.

#include "common/SystemTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void Write(const std::string& source, const std::string& message, EventKind kind,
                       std::int32_t eventId) = 0;
};

class FileTimes {
public:
    virtual ~FileTimes() = default;
    // Creation time of the file, nothing when it does not exist.
    virtual std::optional<DateTime> CreationTime(const std::string& fileName) = 0;
};

// What the stored start counter looked like at one moment, without its value:
// while two stamps are equal, the value has not changed in between. On Linux
// the state file's identity, size and times; the numbers mean nothing else.
struct StartCounterStamp {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    friend bool operator==(const StartCounterStamp&, const StartCounterStamp&) = default;
};

// The machine-wide counter of service starts that numbers the log files
// (a state file on Linux, a registry value on Windows). Any process may
// advance it at any time.
class StartCounter {
public:
    virtual ~StartCounter() = default;
    // The stored counter; nothing when the state cannot be opened for reading
    // and writing. A missing or malformed value is stored as 0 and reads as 0.
    virtual std::optional<std::uint32_t> Read() = 0;
    // Stores the counter; does nothing when the state cannot be opened.
    virtual void Write(std::uint32_t value) = 0;
    // A cheap look at the stored state, much cheaper than Read. A value read
    // after taking a stamp is still current while later stamps equal it.
    // Nothing when that cannot be told (no state, or one changed so recently
    // that a further change might not show); the caller then reads.
    virtual std::optional<StartCounterStamp> Stamp() = 0;
};

// The start counter as one reader last saw it, read again only when the
// stamp of the stored state differs from the one taken before that read.
class StartCounterView {
public:
    // The current counter of CurrentStartCounter(); 0 when it cannot be read.
    std::uint32_t Current();

private:
    std::optional<StartCounterStamp> stamp_;
    std::uint32_t value_ = 0;
};

// The counter in the text of the state file: decimal digits, optionally
// followed by blanks and line breaks; nothing for anything else.
std::optional<std::uint32_t> ParseStartCount(std::string_view text);

enum class ServiceState {
    Stopped,
    StartPending,
    StopPending,
    Running,
    ContinuePending,
    PausePending,
    Paused,
};

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    // Grows while the service makes progress towards a new state.
    std::uint32_t checkPoint = 0;
    // How long to wait before asking again.
    std::chrono::milliseconds waitHint{0};
};

// What an opened service is used for, besides querying its status.
enum class ServiceAccess { Query, Start, Stop };

// One service opened in the service manager.
class ServiceHandle {
public:
    virtual ~ServiceHandle() = default;
    // Asks the service manager to start the service; false when it refuses.
    virtual bool Start() = 0;
    // Sends the stop request; false when the service manager refuses it.
    virtual bool Stop() = 0;
    // Nothing when the status cannot be read.
    virtual std::optional<ServiceStatus> QueryStatus() = 0;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Connects to the service manager and opens the service; nothing when
    // either fails (no service manager, service not installed, no rights).
    // No call of the handle runs past `deadline`.
    virtual std::unique_ptr<ServiceHandle> Open(const std::string& serviceName,
                                                ServiceAccess access,
                                                std::chrono::steady_clock::time_point deadline) = 0;
};

// The steady clock and sleeping, replaceable so that waits can be tested
// without spending the time.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The desktop's handler for files and folders.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens the file or folder with its default program. Greater than 32 on
    // success, an error number up to 32 otherwise, like the Windows shell.
    virtual std::int32_t Open(const std::string& path, std::uintptr_t ownerWindow) = 0;
};

// Per-user settings of other programs (the current user's registry on
// Windows; Linux has none of the values asked for).
class UserSettings {
public:
    virtual ~UserSettings() = default;
    // A text value of `key`; nothing when the key or the value is missing,
    // is not text, or cannot be read.
    virtual std::optional<std::string> ReadString(const std::string& key,
                                                  const std::string& valueName) = 0;
};

// The late-bound automation object of the ELO desktop client (a COM object
// on Windows), with the members the programs call. Every member may throw
// when the client fails.
class EloAutomation {
public:
    virtual ~EloAutomation() = default;
    virtual std::int32_t GetEntryId(std::int32_t index) = 0;
    virtual std::int32_t SelectView(std::int32_t view) = 0;
    virtual void BringToFront() = 0;
    // Lets the user pick an entry of the archive tree; its id, 0 or less when
    // none was picked.
    virtual std::int32_t DoSelArcTree(std::int32_t mode, const std::string& caption,
                                      std::int32_t options, std::int32_t flags) = 0;
    // Loads the entry as the current object; the automation takes the id by
    // reference.
    virtual std::int32_t PrepareObjectEx(std::int32_t& objId, std::int32_t mode,
                                         std::int32_t flags) = 0;
    // Type and main parent of the current object.
    virtual std::int32_t ObjTypeEx() = 0;
    virtual std::int32_t ObjMainParent() = 0;
};

// Creates the ELO client's automation object.
class EloAutomationFactory {
public:
    virtual ~EloAutomationFactory() = default;
    // The object registered as `progId` ("Elo.professional", "Elo.office");
    // nothing when it cannot be created.
    virtual std::unique_ptr<EloAutomation> Create(const std::string& progId) = 0;
};

EventLog& CurrentEventLog();
FileTimes& CurrentFileTimes();
StartCounter& CurrentStartCounter();
ServiceManager& CurrentServiceManager();
MonotonicClock& CurrentMonotonicClock();
Shell& CurrentShell();
UserSettings& CurrentUserSettings();
EloAutomationFactory& CurrentEloAutomation();

// Installs `replacement` for the lifetime of this object.
template <class Interface> class Override {
public:
    explicit Override(std::unique_ptr<Interface> replacement);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::unique_ptr<Interface> previous_;
};

} // namespace qv::platform
