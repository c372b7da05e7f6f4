#pragma once
// The import journal of a bench round: fresh, and trusted by the pass as
// after a first pass that met every element, so no element is looked up in
// the archive before it is stored.

#include "journal/JournalStart.h"

#include <filesystem>
#include <string>

namespace qv::bench {

inline void FreshJournal(const std::string& journal) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(journal + suffix);
    std::filesystem::remove(JournalTraceFile(journal));
    OpenPassJournal(journal);
    EndJournalLookups(journal);
}

} // namespace qv::bench
