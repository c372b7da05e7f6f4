#pragma once
// The service program's commands for the import journal: show what it holds,
// and release an element so that it is imported again.

#include <cstdint>
#include <ostream>
#include <string>

namespace qv {

// Lists every element of the journal `fileName` with its documents. Returns
// the program's exit code.
int ShowJournal(const std::string& fileName, std::ostream& out, std::ostream& err);

// Removes the element with number `elementId` from the journal. Returns the
// program's exit code.
int ForgetJournalElement(const std::string& fileName, std::int64_t elementId, std::ostream& out,
                         std::ostream& err);

} // namespace qv
