// On Windows the David archive is the David client's COM interface, which
// this build does not reach yet: every session says so.

#include "david/DvError.h"
#include "david/DvPlatformBackend.h"

namespace qv {

namespace {

constexpr const char* kNoDavid =
    "Kein David: Diese Windows-Ausgabe greift noch nicht auf den David-Client zu.";

class NoDavidBackend final : public DvBackend {
public:
    std::shared_ptr<IDvApplication> CreateApplication() override { throw DvError(kNoDavid); }
    bool LoadClientLibrary(std::string& lastError) override {
        lastError = kNoDavid;
        return false;
    }
    void UnloadClientLibrary() override {}
    std::unique_ptr<IDvMailExporter> CreateMailExporter() override { throw DvError(kNoDavid); }
};

} // namespace

DvBackendFactory DefaultDvBackendFactory(const std::string& /*davidRoot*/) {
    return [] { return std::make_unique<NoDavidBackend>(); };
}

DvBackendFactory ReadOnlyDvBackendFactory(const std::string& davidRoot) {
    return DefaultDvBackendFactory(davidRoot);
}

} // namespace qv
