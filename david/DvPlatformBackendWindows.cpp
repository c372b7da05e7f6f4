// On Windows the David archive is the David client's COM interface. It never
// changes anything by itself, so the read-only run uses it as it is.

#include "david/DvPlatformBackend.h"
#include "david/com/DvComBackend.h"

namespace qv {

DvBackendFactory DefaultDvBackendFactory(const DvSettings& settings) {
    return DvComBackendFactory(settings);
}

DvBackendFactory ReadOnlyDvBackendFactory(const DvSettings& settings) {
    return DefaultDvBackendFactory(settings);
}

} // namespace qv
