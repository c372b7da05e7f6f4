#pragma once
// Where a David session gets its objects from: the machine's David client
// (COM on Windows) or the directory store. A backend lives exactly as long as
// the session that created it; on Windows it holds the thread's COM
// initialisation, so destroying it ends COM on that thread.

#include "david/DvObjects.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

class DvBackend {
public:
    virtual ~DvBackend() = default;
    // Creates the David application object. Throws on failure.
    virtual std::shared_ptr<IDvApplication> CreateApplication() = 0;
    // Loads the David client library, the test that a David client is
    // installed. On failure puts the system's message into `lastError`.
    virtual bool LoadClientLibrary(std::string& lastError) = 0;
    virtual void UnloadClientLibrary() = 0;
    // Creates the e-mail export component. Throws when it is not available.
    virtual std::unique_ptr<IDvMailExporter> CreateMailExporter() = 0;
};

using DvBackendFactory = std::function<std::unique_ptr<DvBackend>()>;

} // namespace qv
