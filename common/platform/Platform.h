#pragma once
// The platform layer: small interfaces for what the operating system provides.
// The POSIX implementations live in posix/, the Windows ones in windows/.
// Tests replace an implementation with `Override`, which restores the previous
// one when it goes out of scope.

#include "common/U_misc.h"

#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void write(const std::string& source, const std::string& message, EventKind kind,
                       std::int32_t eventId) = 0;
};

class FileTimes {
public:
    virtual ~FileTimes() = default;
    // Creation time of the file, nothing when it does not exist.
    virtual std::optional<DateTime> creationTime(const std::string& fileName) = 0;
};

EventLog& eventLog();
FileTimes& fileTimes();

// Installs `replacement` for the lifetime of this object.
template <class Interface>
class Override {
public:
    explicit Override(std::unique_ptr<Interface> replacement);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::unique_ptr<Interface> previous_;
};

} // namespace qv::platform
