#pragma once
// How a pass opens the import journal. A journal that is missing or empty
// although the state shows that one existed is refused: a fresh one would
// forget what is stored and import it again. The fact that a journal exists
// is kept in a small file beside it ("journal-created"), which deleting the
// journal leaves. Where no trace is left (a first start, a wiped state
// folder), the new journal is opened with lookups: the pass asks the archive
// before it stores each element, so that nothing is stored twice.

#include "journal/ImportJournal.h"

#include <memory>
#include <string>

namespace qv {

struct PassJournal {
    std::unique_ptr<TImportJournal> journal;
    // The journal is new without a trace of an earlier one: ask the archive
    // before each store until a pass has met every element.
    bool lookupBeforeStore = false;
};

// Opens `fileName` for a pass, creating it when there is no trace of an
// earlier one. Throws JournalError with a German text that names the way
// out when the journal is missing or empty although one existed.
PassJournal OpenPassJournal(const std::string& fileName);

// A pass on a journal with lookups met every element without trouble: the
// next passes trust the journal alone.
void EndJournalLookups(const std::string& fileName);

// Starts a new journal on purpose where the old one is lost (missing or
// empty): the next pass creates it and asks the archive before each store.
// Throws JournalError when a journal with content is there.
void ForgetLostJournal(const std::string& fileName);

// The file that keeps the fact that the journal `fileName` exists.
std::string JournalTraceFile(const std::string& fileName);

} // namespace qv
