#pragma once
// The log lines of one element, held back until the element is finished:
// elements stored side by side still log one after another, each element's
// lines together and in their folder's order.

#include "common/U_Log.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {

class ElementLog {
public:
    struct Entry {
        std::string text;
        TLogLevel level = 2;
        // A failure: it also goes into the pass's status.
        bool error = false;
    };

    void Line(std::string text, TLogLevel level) {
        entries_.push_back({std::move(text), level, false});
    }
    void Error(std::string text) { entries_.push_back({std::move(text), 1, true}); }
    // The lines so far, oldest first; the log is empty afterwards.
    std::vector<Entry> Take() { return std::exchange(entries_, {}); }

private:
    std::vector<Entry> entries_;
};

} // namespace qv
