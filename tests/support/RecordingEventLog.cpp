/*
 * While a RecordingEventLog lives, a Recorder takes the event log's place through
 * platform::Override. Owner and recorder share one State, so entries written through the log show
 * up in Entries and Lines.
 */
#include "tests/support/RecordingEventLog.h"

#include <stdexcept>

namespace qv::test {

namespace {

template <class State> class Recorder final : public platform::EventLog {
public:
    explicit Recorder(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void Write(const std::string& source, const std::string& message, EventKind kind,
               std::int32_t eventId) override {
        // Checked before the push, so a failed write leaves no entry behind.
        if (state_->failing)
            throw std::runtime_error("kein Ereignisprotokoll");
        state_->entries.push_back({source, message, kind, eventId});
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace

RecordingEventLog::RecordingEventLog()
    : state_(std::make_shared<State>()), override_(std::make_unique<Recorder<State>>(state_)) {}

std::vector<std::string> RecordingEventLog::Lines() const {
    std::vector<std::string> lines;
    for (const Entry& e : state_->entries)
        lines.push_back(e.source + "|" + e.message + "|" +
                        std::to_string(static_cast<int>(e.kind)) + "|" + std::to_string(e.id));
    return lines;
}

} // namespace qv::test
