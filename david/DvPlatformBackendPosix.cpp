// Off Windows the David archive is the directory store; it has no e-mail
// export component to configure.

#include "david/DvPlatformBackend.h"
#include "david/store/DvStore.h"

namespace qv {

DvBackendFactory DefaultDvBackendFactory(const DvSettings& settings) {
    return DvStoreBackendFactory(DvStoreOptions{settings.root, {}, {}, false});
}

DvBackendFactory ReadOnlyDvBackendFactory(const DvSettings& settings) {
    return DvStoreBackendFactory(DvStoreOptions{settings.root, {}, {}, true});
}

} // namespace qv
