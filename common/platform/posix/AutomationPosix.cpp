/*
 * Supplies automation where COM does not exist. Available reports false, and the two calls on
 * objects throw AutomationCreationError with a message saying automation objects exist only on
 * Windows. LoadLibraryByName returns null.
 */
#include "common/platform/PlatformFactory.h"

namespace qv::platform {

namespace {

constexpr const char* kNoAutomation = "Automatisierungsobjekte gibt es nur unter Windows.";

// COM exists on Windows only: nothing can be created here.
class NoAutomation final : public Automation {
public:
    bool Available() const override { return false; }
    std::shared_ptr<AutomationObject> CreateObject(const std::string&) override {
        throw AutomationCreationError(kNoAutomation);
    }
    std::string CallFirstCustomMethod(const std::string&, const std::string&,
                                      AutomationObject&) override {
        throw AutomationCreationError(kNoAutomation);
    }
    std::unique_ptr<LoadedLibrary> LoadLibraryByName(const std::string&,
                                                     std::string& error) override {
        // Reports this failure through error and a null result rather than by throwing.
        error = kNoAutomation;
        return nullptr;
    }
};

} // namespace

std::unique_ptr<Automation> MakeAutomation() {
    return std::make_unique<NoAutomation>();
}

} // namespace qv::platform
