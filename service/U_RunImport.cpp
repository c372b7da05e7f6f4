#include "service/U_RunImport.h"

#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"
#include "service/AutomationServices.h"
#include "service/ElementFields.h"
#include "service/U_ImportThread.h"
#include "service/U_ObjShort.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// David entry filters of the processing modes.
constexpr std::int32_t kMailFilter = 227327;
constexpr std::int32_t kFaxFilter = 228863;

enum class Extraction { WholeElement, Attachments, Unknown };

struct ProcessMode {
    std::int32_t filter;
    Extraction extraction;
};

ProcessMode ModeOf(std::int32_t process) {
    switch (process) {
    case 0:
        return {kMailFilter, Extraction::WholeElement};
    case 1:
        return {kFaxFilter, Extraction::WholeElement};
    case 2:
        return {kMailFilter, Extraction::Attachments};
    default:
        return {kMailFilter, Extraction::Unknown};
    }
}

bool IsInvalidPathChar(unsigned char c) {
    return c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|';
}

elo::HttpSettings HttpSettingsOf(const IXMLIXType& ix) {
    elo::HttpSettings settings;
    settings.caFile = ix.CAFile();
    settings.acceptInvalidCertificates = IsYes(ix.AcceptInvalidCertificates());
    settings.connectTimeoutSec = ix.ConnectTimeoutSec();
    settings.timeoutSec = ix.TimeoutSec();
    return settings;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What one profile's elements need while they are handled.
struct ProfileContext {
    const IXMLProfileType& profile;
    std::shared_ptr<IXMLTobitType> tobit;
    std::shared_ptr<IXMLELOType> elo;
    ProcessMode mode;
    std::string tempFolder;
};

class ImportPass {
public:
    ImportPass(const IXMLQvInbridgeType& config, TLog& log, const PasswordKey& key)
        : config_(config), log_(log), key_(key) {}

    ~ImportPass() {
        david_.reset();
        http_.reset();
        elo_.Logout();
    }

    void Run() {
        if (!LoginToElo())
            return;
        log_.Send("Erfolgreich am ELO Indexserver angemeldet", 2);
        const auto global = config_.Global();
        david_ = std::make_unique<TDvApiWrapper>(global->David()->Root());
        http_ = std::make_unique<elo::HttpClient>(elo_.HttpSettings());
        const auto profiles = config_.profiles();
        const std::int32_t count = profiles->Count();
        for (std::int32_t i = 0; i < count; ++i) {
            if (StopRequested)
                continue;
            RunProfile(*profiles->profile(i));
        }
    }

private:
    bool LoginToElo() {
        const auto ix = config_.Global()->ELO()->IX();
        elo_.SetUsername(ix->User());
        elo_.SetIXUrl(ix->WSDL());
        elo_.SetPassword(DecryptText(ix->Password(), key_.d, key_.n));
        elo_.SetHttpSettings(HttpSettingsOf(*ix));
        // A login without certificate checks is always worth a line.
        elo_.SetWarningSink([this](const std::string& message) { log_.Send(message, 1); });
        std::string errorText;
        if (elo_.Login(errorText))
            return true;
        log_.Send(errorText, 1);
        return false;
    }

    void RunProfile(const IXMLProfileType& profile) {
        if (!IsYes(profile.active()))
            return;
        const std::string name = profile.name();
        log_.Send("Verarbeite Profil: " + name, 2);
        ProfileContext ctx{profile, profile.Tobit(), profile.ELO(), ModeOf(profile.process()), {}};
        if (!IsYes(ctx.tobit->Delete()) && ctx.tobit->Processed().empty()) {
            log_.Send("Profil " + Quoted(name) +
                          ": Es ist kein Ordner für verarbeitete Elemente (Processed) "
                          "eingetragen und Delete ist nicht \"yes\". Die Elemente des Profils "
                          "bleiben unberührt, damit sie nicht bei jedem Lauf erneut importiert "
                          "werden.",
                      1);
            return;
        }
        if (!PrepareTempFolder(name, ctx.tempFolder))
            return;
        log_.Send("Bearbeite Tobit Ordner: " + Quoted(ctx.tobit->Source()), 2);
        david_->FillItemList(ctx.tobit->Source(), ctx.mode.filter, ctx.tobit->Marker());
        const std::int32_t count = david_->Count();
        log_.Send("Es werden " + std::to_string(count) + " Elemente aus dem Ordner verarbeitet.",
                  2);
        for (std::int32_t p = 0; p < count; ++p) {
            if (StopRequested)
                continue;
            RunElement(ctx, p);
        }
    }

    // Deletes and recreates the profile's folder below the temporary root.
    // False when it does not exist afterwards; throws when the file system
    // reports an error.
    bool PrepareTempFolder(const std::string& profileName, std::string& folder) const {
        const std::string root = config_.Global()->TempFileFolder();
        if (root.empty())
            throw std::runtime_error("Es ist kein Ordner für temporäre Dateien "
                                     "(TempFileFolder) eingetragen.");
        folder = (fs::path(root) / ProfileFolderName(profileName)).string();
        fs::remove_all(folder);
        fs::create_directories(folder);
        return fs::is_directory(folder);
    }

    void RunElement(const ProfileContext& ctx, std::int32_t p) {
        TDvObjInfos infos;
        std::string errStr;
        if (!Extract(ctx, p, infos, errStr)) {
            FailElement(ctx, p, errStr);
            return;
        }
        if (!david_->GetInfos(p, infos, errStr) || !errStr.empty()) {
            FailElement(ctx, p, errStr);
            return;
        }
        log_.Send("Bearbeite Element mit Betreff: " + infos.Betreff, 2);

        // The element is deleted or moved once, after its last file: a file
        // that fails later must still have its element to go back to.
        std::vector<std::int32_t> stored;
        bool anyFailed = false;
        const std::vector<std::string> files = infos.FileNames;
        for (const std::string& file : files) {
            if (const auto objId = ImportFile(ctx, infos, file))
                stored.push_back(*objId);
            else
                anyFailed = true;
        }
        if (anyFailed)
            MoveToError(ctx, p);
        else if (!stored.empty())
            FinishImportedElement(ctx, p);
        for (const std::int32_t objId : stored)
            CallAutomationServices(ctx, objId);
    }

    bool Extract(const ProfileContext& ctx, std::int32_t p, TDvObjInfos& infos,
                 std::string& errStr) {
        switch (ctx.mode.extraction) {
        case Extraction::WholeElement:
            return david_->ExtractElement(p, infos, errStr, ctx.tempFolder);
        case Extraction::Attachments: {
            const bool ok =
                david_->ExtractAttachments(p, infos, errStr, ctx.tempFolder, ctx.tobit->Filter());
            if (!errStr.empty())
                log_.Send(errStr, 1);
            log_.Send("Es wurden " + std::to_string(infos.FileNames.size()) +
                          " Dateien aus dem Anhang extrahiert.",
                      2);
            return ok;
        }
        case Extraction::Unknown:
            break;
        }
        errStr = "Profil " + Quoted(ctx.profile.name()) + ": Die Verarbeitungsart " +
                 std::to_string(ctx.profile.process()) +
                 " ist unbekannt (erlaubt sind 0, 1 und 2). Das Element wird in den "
                 "Fehlerordner verschoben.";
        return false;
    }

    // Checks one file in; the new object id, or nothing after a logged failure.
    std::optional<std::int32_t> ImportFile(const ProfileContext& ctx, const TDvObjInfos& infos,
                                           const std::string& file) {
        const auto mask = ctx.elo->Mask();
        FillIndexValues(ctx, *mask, infos, file);
        std::string shortName;
        BuildObjShort(ctx.profile, infos, log_, file, shortName);
        elo_.RefreshLogin();
        elo_.StickyNote =
            IsYes(mask->commentAsStickyNote()) && !infos.Comment.empty() ? infos.Comment : "";
        elo_.Zusatztext = IsYes(mask->BodyTextAsAdditionaltext()) && !infos.BodyText.empty()
                              ? infos.BodyText
                              : "";
        std::string errStr;
        std::int32_t objId = -1;
        const bool ok = elo_.ImportDocs(ctx.elo->DestinationObjId(), shortName, infos.Datum, file,
                                        errStr, objId);
        if (ok && errStr.empty())
            return objId;
        log_.Send(errStr, 1);
        return std::nullopt;
    }

    void FillIndexValues(const ProfileContext& ctx, const IXMLMaskType& mask,
                         const TDvObjInfos& infos, const std::string& file) {
        elo_.IndexVals.clear();
        elo_.MaskId = mask.value();
        const std::int32_t count = mask.Count();
        for (std::int32_t i = 0; i < count; ++i) {
            const auto item = mask.index(i);
            const std::int32_t line = item->name();
            const std::string value = ResolveItem(item->Text(), infos, file, FieldSet::IndexValues);
            if (!elo_.IndexVals.emplace(line, value).second)
                throw std::runtime_error("Profil " + Quoted(ctx.profile.name()) +
                                         ": Die Maskenzeile " + std::to_string(line) +
                                         " ist mehrfach belegt.");
        }
    }

    void FinishImportedElement(const ProfileContext& ctx, std::int32_t p) {
        std::string errStr;
        if (IsYes(ctx.tobit->Delete())) {
            log_.Send("Lösche Element.", 2);
            if (!david_->DeleteElement(p, errStr))
                log_.Send(errStr, 2);
            return;
        }
        const std::string processed = ctx.tobit->Processed();
        log_.Send("Verschiebe in Processed: " + processed, 2);
        if (!david_->MoveElement(p, processed, errStr))
            log_.Send(errStr, 1);
    }

    void FailElement(const ProfileContext& ctx, std::int32_t p, const std::string& errStr) {
        log_.Send(errStr, 1);
        MoveToError(ctx, p);
    }

    void MoveToError(const ProfileContext& ctx, std::int32_t p) {
        std::string errStr;
        if (!david_->MoveElement(p, ctx.tobit->Error(), errStr))
            log_.Send(errStr, 1);
    }

    void CallAutomationServices(const ProfileContext& ctx, std::int32_t objId) {
        const std::string script = ctx.elo->ASScript();
        const std::string asUrl = ctx.elo->ASURL();
        if (script.empty() || asUrl.empty())
            return;
        try {
            log_.Send("URL für AS: " + AutomationServicesLogUrl(asUrl, script, objId), 2);
            http_->Get(AutomationServicesRequestUrl(asUrl, script, objId));
        } catch (const std::exception& e) {
            log_.Send(std::string("Fehler beim AS Aufruf: ") + e.what(), 1);
        }
    }

    const IXMLQvInbridgeType& config_;
    TLog& log_;
    const PasswordKey& key_;
    TElo elo_;
    std::unique_ptr<TDvApiWrapper> david_;
    std::unique_ptr<elo::HttpClient> http_;
};

} // namespace

std::string ProfileFolderName(const std::string& profileName) {
    std::string name = profileName;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            return IsInvalidPathChar(static_cast<unsigned char>(c)) || c == '/' || c == '\\';
        },
        '_');
    if (name.find_first_not_of('.') == std::string::npos)
        std::replace(name.begin(), name.end(), '.', '_');
    return name.empty() ? "_" : name;
}

void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log,
               const PasswordKey& key) {
    try {
        ImportPass pass(*config, log, key);
        pass.Run();
    } catch (const std::exception& e) {
        log.Send(std::string("Fehler in RunImport. Meldung: ") + e.what(), 1);
    } catch (...) {
        log.Send("Fehler in RunImport. Meldung: Unbekannter Fehler", 1);
    }
}

} // namespace qv
