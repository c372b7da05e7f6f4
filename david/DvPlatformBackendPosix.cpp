// Off Windows the David archive is the directory store.

#include "david/DvPlatformBackend.h"
#include "david/store/DvStore.h"

namespace qv {

DvBackendFactory DefaultDvBackendFactory(const std::string& davidRoot) {
    return DvStoreBackendFactory(DvStoreOptions{davidRoot, {}, {}, false});
}

DvBackendFactory ReadOnlyDvBackendFactory(const std::string& davidRoot) {
    return DvStoreBackendFactory(DvStoreOptions{davidRoot, {}, {}, true});
}

} // namespace qv
