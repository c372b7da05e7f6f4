#pragma once
// Takes the place of the system's event log while it lives and keeps what is
// written to it.

#include "common/U_misc.h"
#include "common/platform/EventLog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class RecordingEventLog {
public:
    struct Entry {
        std::string source;
        std::string message;
        EventKind kind;
        std::int32_t id;
    };

    RecordingEventLog();

    const std::vector<Entry>& Entries() const { return state_->entries; }
    // Each entry as "source|message|kind|id", to compare whole entries at once.
    std::vector<std::string> Lines() const;

    // While on, every write throws, as a broken event log would.
    void SetFailing(bool failing) { state_->failing = failing; }

private:
    struct State {
        std::vector<Entry> entries;
        bool failing = false;
    };
    std::shared_ptr<State> state_;
    platform::Override<platform::EventLog> override_;
};

} // namespace qv::test
