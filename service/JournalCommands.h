#pragma once
// The service program's commands for the import journal: show what it holds,
// and release or settle an element. None of them creates a journal; showing
// it opens it for reading only.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace qv {

// Lists every element of the journal `fileName` with its documents; a
// missing journal is said so. Returns the program's exit code.
int ShowJournal(const std::string& fileName, std::ostream& out, std::ostream& err);

// Settles the one document of element `elementId` whose storing got no
// answer: stored as `objId`, or (nothing) not stored. Returns the program's
// exit code.
int ResolveJournalElement(const std::string& fileName, std::int64_t elementId,
                          std::optional<std::int32_t> objId, std::ostream& out, std::ostream& err);

// Starts a new journal on purpose where `fileName` is lost (missing or
// empty). Returns the program's exit code.
int StartNewJournal(const std::string& fileName, std::ostream& out, std::ostream& err);

// Removes the element with number `elementId` from the journal. Returns the
// program's exit code.
int ForgetJournalElement(const std::string& fileName, std::int64_t elementId, std::ostream& out,
                         std::ostream& err);

} // namespace qv
