#pragma once
// The platform's David backend, chosen where a program is put together: the
// directory store rooted at `davidRoot` off Windows, the David client's COM
// interface on Windows (the root is unused there).

#include "david/DvBackend.h"

#include <string>

namespace qv {

DvBackendFactory DefaultDvBackendFactory(const std::string& davidRoot);
// The same for a run that must change nothing: listings do not repair a move
// or delete that was cut short.
DvBackendFactory ReadOnlyDvBackendFactory(const std::string& davidRoot);

} // namespace qv
