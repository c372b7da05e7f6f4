/*
 * Builds the David backend over the platform's automation layer: it creates David's application
 * object by its ProgID, loads and unloads the client library, and hands out e-mail exporters. Each
 * exporter passes one element's automation object to a component named by the class and interface
 * ids of the settings, and turns a failure to create that component into a DvError that points at
 * Config.xml.
 */
#include "david/com/DvComBackend.h"

#include "common/platform/Automation.h"
#include "common/platform/Process.h"
#include "david/DvError.h"
#include "david/com/DvComObjects.h"

namespace qv {

namespace {

using platform::Automation;

constexpr const char* kApplicationProgId = "DVOBJAPILib.DvISEApi";
constexpr const char* kClientLibrary = "dvapi32.dll";

constexpr const char* kExporterNotSetUp =
    "Die E-Mail-Exportkomponente ist nicht eingerichtet: Tragen Sie in Config.xml unter "
    "Global/David die Klassenkennung (MailExportClassId) und die Schnittstellenkennung "
    "(MailExportInterfaceId) der Komponente ein.";
constexpr const char* kExporterFailed = "Die E-Mail-Exportkomponente konnte nicht erzeugt werden: ";
constexpr const char* kExporterCheck =
    " Prüfen Sie in Config.xml unter Global/David die Klassenkennung (MailExportClassId) und "
    "die Schnittstellenkennung (MailExportInterfaceId) der Komponente.";

// The e-mail export component, created for each element it writes.
class ComMailExporter final : public IDvMailExporter {
public:
    ComMailExporter(Automation& automation, const DvSettings& settings)
        : automation_(automation), classId_(settings.mailExportClassId),
          interfaceId_(settings.mailExportInterfaceId) {}

    std::string SaveAsEml(IDvElement& item) override {
        auto& object = dvcom::ElementObject(item);
        try {
            // Only a failure to create the component is rewritten with the Config.xml hint; other
            // errors of the call pass unchanged.
            return automation_.CallFirstCustomMethod(classId_, interfaceId_, object);
        } catch (const platform::AutomationCreationError& error) {
            throw DvError(kExporterFailed + std::string(error.what()) + kExporterCheck);
        }
    }

private:
    Automation& automation_;
    const std::string classId_;
    const std::string interfaceId_;
};

class ComBackend final : public DvBackend {
public:
    ComBackend(const DvSettings& settings, Automation& automation)
        : automation_(automation), settings_(settings) {}

    std::shared_ptr<IDvApplication> CreateApplication() override {
        return dvcom::MakeApplication(automation_.CreateObject(kApplicationProgId));
    }

    bool LoadClientLibrary(std::string& lastError) override {
        // library_ takes the new handle or null; on failure lastError holds what LoadLibraryByName
        // wrote into it.
        library_ = automation_.LoadLibraryByName(kClientLibrary, lastError);
        return library_ != nullptr;
    }

    void UnloadClientLibrary() override { library_.reset(); }

    std::unique_ptr<IDvMailExporter> CreateMailExporter() override {
        // Both ids are needed; a missing one throws before any component is tried.
        if (settings_.mailExportClassId.empty() || settings_.mailExportInterfaceId.empty())
            throw DvError(kExporterNotSetUp);
        return std::make_unique<ComMailExporter>(automation_, settings_);
    }

private:
    // First, so COM is up before any object and ends after the last one.
    platform::ComApartment apartment_{platform::ComApartment::Kind::SingleThreaded};
    Automation& automation_;
    const DvSettings settings_;
    std::unique_ptr<platform::LoadedLibrary> library_;
};

} // namespace

std::unique_ptr<DvBackend> MakeDvComBackend(const DvSettings& settings, Automation& automation) {
    return std::make_unique<ComBackend>(settings, automation);
}

DvBackendFactory DvComBackendFactory(const DvSettings& settings) {
    // The settings are captured by value, so the factory stays usable after the caller's settings
    // are gone; each call yields a fresh backend.
    return [settings] { return MakeDvComBackend(settings, platform::CurrentAutomation()); };
}

} // namespace qv
