#pragma once
// The David client's backend: David's automation objects (COM on Windows),
// each typed member one late-bound call. It holds the thread's COM
// apartment from its creation until after every David object is released.

#include "david/DvBackend.h"
#include "david/DvPlatformBackend.h"

#include <memory>

namespace qv::platform {
class Automation;
}

namespace qv {

// The backend over `automation`, which must outlive it.
std::unique_ptr<DvBackend> MakeDvComBackend(const DvSettings& settings,
                                            platform::Automation& automation);
// Backends over the platform's automation.
DvBackendFactory DvComBackendFactory(const DvSettings& settings);

} // namespace qv
