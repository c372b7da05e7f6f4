#pragma once
// The directory store: a David archive kept as a folder tree of .eml messages
// and fax images with optional sidecar files, the default David backend off
// Windows. The format is described in docs/david-store.md.

#include "david/DvBackend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

struct DvStoreOptions {
    // The David root: the archive below "archive", the marker file below "Clients/Windows".
    std::string root;
    // The account whose folder "archive/user/<account>" is special archive 100;
    // empty: the login name of the user running the program.
    std::string account;
    // Where the e-mail export writes its files; empty: the system's temporary folder.
    std::string exportFolder;
    // Listings leave a move or delete that was cut short as it is (and say
    // so) instead of finishing it: for runs that must change nothing.
    bool readOnly = false;
};

// Entry filter bits of the store: an element is listed when the bit of its kind is set.
inline constexpr std::int32_t kDvStoreFilterEMail = 0x200;
inline constexpr std::int32_t kDvStoreFilterFax = 0x800;
inline constexpr std::int32_t kDvStoreFilterOther = 0x8000;

std::unique_ptr<DvBackend> MakeDvStoreBackend(const DvStoreOptions& options);
DvBackendFactory DvStoreBackendFactory(DvStoreOptions options);

} // namespace qv
