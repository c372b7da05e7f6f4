#include "service/U_RunImport.h"

#include "common/ErrorText.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/Sha256.h"
#include "common/U_misc.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/State.h"
#include "config/ConfigFolder.h"
#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"
#include "journal/ImportJournal.h"
#include "journal/JournalStart.h"
#include "reports/PassStatus.h"
#include "service/AutomationServices.h"
#include "service/ElementFields.h"
#include "service/EloLogin.h"
#include "service/ImportDecisions.h"
#include "service/ObjShort.h"
#include "service/ProcessMode.h"
#include "service/StopRequest.h"
#include "service/TempFolders.h"

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournalFileName = "journal.sqlite";

// What one profile's elements need while they are handled.
struct ProfileContext {
    const IXMLProfileType& profile;
    ProfileFacts facts;
    std::string name;
    std::shared_ptr<IXMLTobitType> tobit;
    std::shared_ptr<IXMLELOType> elo;
    ProcessMode mode;
    std::string tempFolder;
};

// How handling an element ended.
enum class ElementEnd {
    // Imported, sent to the error folder, or left where it is by rule.
    Done,
    // The Indexserver failed: the profile's remaining elements wait for the
    // next pass.
    ServerLost,
    // A stop was requested.
    Stopped,
    // The element waits in its folder for the next pass, which settles a
    // document left in doubt; the profile's other elements go on.
    Waits,
};

// The element in hand.
struct ElementContext {
    std::int32_t position = 0;
    TDvObjInfos infos;
    JournalElementKey key;
    std::optional<JournalElement> known;
    // The extraction wrote exactly `infos.FileNames` into the temporary folder.
    bool onlyListedFilesWritten = false;
    // Its files in the archive, in doubt from an earlier pass, failed.
    FilesOutcome files;
    // Why the server failed (ServerLost).
    std::string reason;
};

// A document that is in the archive but could not be recorded in the journal.
class JournalLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImportPass {
public:
    ImportPass(const IXMLQvInbridgeType& config, TLog& log, const PassContext& context,
               PassStatus& status)
        : config_(config), log_(log), context_(context), status_(status) {}

    ~ImportPass() {
        david_.reset();
        http_.reset();
        elo_.Logout();
    }

    void Run() {
        if (!TempRootUsable() || !OpenJournal())
            return;
        if (!LoginToElo())
            return;
        log_.Send("Erfolgreich am ELO Indexserver angemeldet", 2);
        const auto global = config_.Global();
        david_ = std::make_unique<TDvApiWrapper>(
            context_.davidBackend
                ? context_.davidBackend(DavidSettings(*global->David(), context_.configDir))
                : DvBackendFactory());
        // Without a David login every folder would look empty: the pass says
        // why and ends instead.
        if (!david_->IsLoggedIn()) {
            ReportError("David ist nicht erreichbar, der Importlauf wird nicht ausgeführt: " +
                        david_->StartError());
            return;
        }
        http_ = std::make_unique<elo::HttpClient>(elo_.HttpSettings());
        const auto profiles = config_.profiles();
        const std::int32_t count = profiles->Count();
        for (std::int32_t i = 0; i < count && !StopRequested; ++i) {
            RunProfile(*profiles->profile(i));
            profileStatus_ = nullptr;
        }
        // Every element was met: what the new journal did not know is now in it.
        if (lookupBeforeStore_ && !StopRequested && !anyProfileCut_) {
            EndJournalLookups(journalFile_);
            log_.Send("Importjournal: Alle Elemente wurden vor dem Speichern im Archiv gesucht; "
                      "ab dem nächsten Lauf genügt das Journal.",
                      1);
        }
    }

private:
    // A folder setting, relative ones below the folder of Config.xml.
    std::string Setting(const std::string& value) const {
        return ResolveSetting(context_.configDir, value);
    }

    // A line that reports a failure: it goes to the log and into the error
    // list of the profile in hand (or of the pass). A line logged twice in a
    // row counts once.
    void ReportError(const std::string& line) {
        log_.Send(line, 1);
        auto& errors = profileStatus_ ? profileStatus_->errors : status_.errors;
        if (errors.empty() || errors.back() != line)
            errors.push_back(line);
    }

    bool TempRootUsable() {
        const auto global = config_.Global();
        const std::string root = Setting(global->TempFileFolder());
        if (root.empty()) {
            ReportError("Es ist kein Ordner für temporäre Dateien (TempFileFolder) eingetragen; "
                        "der Importlauf wird nicht ausgeführt.");
            return false;
        }
        const std::vector<GuardedFolder> guarded{
            {"der David-Ablage", Setting(global->David()->Root()), true},
            {"der Protokolle", Setting(global->Log()->Folder()), true},
            {"der Konfiguration", TextOfPath(context_.configDir), false},
            {"des Dienststatus", platform::StateFolder(), false},
        };
        if (const auto refusal = TempRootRefusal(root, guarded)) {
            ReportError(*refusal);
            return false;
        }
        return true;
    }

    bool OpenJournal() {
        const bool inStateFolder = context_.journalFile.empty();
        journalFile_ = inStateFolder ? DefaultJournalFile() : context_.journalFile;
        try {
            if (const int error = inStateFolder ? platform::PrepareStateFolder() : 0)
                throw JournalError(
                    "Der Statusordner " + platform::StateFolder() +
                    " kann nicht verwendet werden: " + platform::SystemErrorText(error) + ".");
            PassJournal opened = OpenPassJournal(journalFile_);
            journal_ = std::move(opened.journal);
            lookupBeforeStore_ = opened.lookupBeforeStore;
            if (lookupBeforeStore_)
                log_.Send("Das Importjournal " + journalFile_ +
                              " ist neu und kennt kein früher archiviertes Element: Dieser Lauf "
                              "sucht jedes Element vor dem Speichern im Archiv, damit nichts "
                              "doppelt archiviert wird.",
                          1);
            ExpireJournal();
            return true;
        } catch (const JournalError& e) {
            ReportError(std::string(e.what()) +
                        " Ohne Importjournal wird nicht importiert, damit kein Element doppelt "
                        "archiviert wird.");
            return false;
        }
    }

    // Forgets finished elements unchanged for JournalDays days; an element
    // that still waits (stored, not moved; in doubt; in the error folder)
    // is never forgotten.
    void ExpireJournal() {
        const std::int32_t days = config_.Global()->Service()->JournalDays();
        if (const int removed = journal_->Expire(days); removed > 0)
            log_.Send("Importjournal: " + std::to_string(removed) +
                          " abgeschlossene Elemente, die seit über " + std::to_string(days) +
                          " Tagen unverändert sind, wurden entfernt.",
                      2);
    }

    bool LoginToElo() {
        // A login without certificate checks is always worth a line.
        const auto failure = LoginToIndexserver(
            elo_, *config_.Global()->ELO()->IX(), context_.key, context_.configDir,
            [this](const std::string& message) { log_.Send(message, 1); });
        if (failure)
            ReportError(*failure);
        return !failure;
    }

    void RunProfile(const IXMLProfileType& profile) {
        if (!IsYes(profile.active()))
            return;
        const std::string name = profile.name();
        log_.Send("Verarbeite Profil: " + name, 2);
        profileStatus_ = &status_.profiles.emplace_back();
        profileStatus_->name = name;
        ProfileContext ctx{.profile = profile,
                           .facts = FactsOfProfile(profile),
                           .name = name,
                           .tobit = profile.Tobit(),
                           .elo = profile.ELO(),
                           .mode = ModeOf(profile.process()),
                           .tempFolder = {}};
        const ProfileVerdict verdict = JudgeProfile(
            ctx.facts, [this](const std::string& folder) { return david_->FolderExists(folder); });
        for (const std::string& line : verdict.lines)
            ReportError(line);
        if (!verdict.leftAlone.empty())
            return;
        if (!PrepareTempFolder(ctx))
            return;
        log_.Send("Bearbeite Tobit Ordner: " + Quoted(ctx.tobit->Source()), 2);
        david_->FillItemList(ctx.tobit->Source(), ctx.mode.filter, ctx.tobit->Marker());
        LogListingNotes(david_->ListingNotes());
        const std::int32_t count = david_->Count();
        profileStatus_->found = count;
        log_.Send("Es werden " + std::to_string(count) + " Elemente aus dem Ordner verarbeitet.",
                  2);
        for (std::int32_t p = 0; p < count && !StopRequested; ++p) {
            ElementContext element;
            element.position = p;
            const ElementEnd end = RunElement(ctx, element);
            RemoveElementFiles(ctx, element);
            if (end == ElementEnd::ServerLost) {
                LogServerLost(ctx, element, count - p);
                anyProfileCut_ = true;
                return;
            }
            if (end == ElementEnd::Stopped) {
                LogStopped(ctx, element);
                anyProfileCut_ = true;
                return;
            }
        }
    }

    // Nothing of one element waits in the folder for the next pass. When the
    // extraction wrote only the files it listed, removing those is enough;
    // otherwise the whole folder is emptied.
    static void RemoveElementFiles(const ProfileContext& ctx, const ElementContext& element) {
        if (element.onlyListedFilesWritten)
            RemoveTempFiles(element.infos.FileNames);
        else
            ClearProfileTempFolder(ctx.tempFolder);
    }

    // Once per pass, also when several profiles read the same folder.
    void LogListingNotes(const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            if (reportedNotes_.insert(line).second)
                ReportError(line);
    }

    void LogStopped(const ProfileContext& ctx, const ElementContext& element) {
        std::string line = "Der Dienst wird beendet: Das Element " + Quoted(element.infos.Betreff) +
                           " bleibt im Ordner " + Quoted(ctx.tobit->Source()) +
                           " und wird beim nächsten Lauf verarbeitet.";
        if (!element.files.stored.empty())
            line += " Bereits archiviert (wird nicht erneut importiert): " +
                    DocumentList(element.files.stored) + ".";
        log_.Send(line, 1);
    }

    void LogServerLost(const ProfileContext& ctx, const ElementContext& element,
                       std::int32_t left) {
        ReportError(ServerLostLine(ctx.facts, element.reason, left, element.infos.Betreff));
    }

    // Empties or creates the profile's folder below the temporary root. False
    // (after a line) when it cannot be used: only this profile is skipped.
    bool PrepareTempFolder(ProfileContext& ctx) {
        const std::string root = Setting(config_.Global()->TempFileFolder());
        ctx.tempFolder = TextOfPath(PathFromText(root) / PathFromText(ProfileFolderName(ctx.name)));
        std::optional<std::string> reason;
        try {
            reason = PrepareProfileTempFolder(ctx.tempFolder);
        } catch (const fs::filesystem_error& e) {
            // A name too long for a folder, a folder the service may not write.
            reason = ErrorText(e) + " Das Profil wird übersprungen.";
        }
        if (reason)
            ReportError("Profil " + Quoted(ctx.name) + ": " + *reason);
        return !reason;
    }

    ElementEnd RunElement(const ProfileContext& ctx, ElementContext& el) {
        std::string errStr;
        const ExtractionVerdict extraction = Extract(ctx, el.position, el.infos, errStr);
        if (extraction.failed) {
            FailElement(ctx, el.position, extraction.failure);
            return ElementEnd::Done;
        }
        el.onlyListedFilesWritten = errStr.empty();
        if (!david_->GetInfos(el.position, el.infos, errStr) || !errStr.empty()) {
            FailElement(ctx, el.position, errStr);
            return ElementEnd::Done;
        }
        log_.Send("Bearbeite Element mit Betreff: " + el.infos.Betreff, 2);
        el.key = {ctx.name, ElementIdentity(el.infos)};
        el.known = FindKnown(el);
        if (el.known) {
            journal_->Touch(el.key);
            if (const auto end = SettleDoubt(ctx, el))
                return *end;
        }

        // The element is deleted or moved once, after its last file: a file
        // that fails later must still have its element to go back to.
        const std::vector<std::string> files = el.infos.FileNames;
        for (const std::string& file : files) {
            if (StopRequested)
                return ElementEnd::Stopped;
            try {
                const ElementEnd end = HandleFile(ctx, el, file);
                if (end == ElementEnd::Waits)
                    return ElementEnd::Done;
                if (end != ElementEnd::Done)
                    return end;
            } catch (const JournalLost& e) {
                // Out of the source folder it cannot be imported a second time.
                ReportError(std::string(e.what()) +
                            " Das Element wird in den Fehlerordner verschoben, damit es nicht "
                            "erneut importiert wird.");
                MoveToError(ctx, el.position);
                throw JournalError("Das Importjournal ist nicht beschreibbar.");
            }
        }
        const Placement placement = PlaceAfterFiles(ctx.facts, el.infos.Betreff, el.files);
        switch (placement.destination) {
        case Destination::Error:
            if (!el.files.doubtful.empty())
                SendToErrorInDoubt(ctx, el, placement.reason);
            else
                SendToError(ctx, el);
            break;
        case Destination::Deleted:
        case Destination::Processed:
            FinishElement(ctx, el);
            break;
        case Destination::Stays:
            break;
        }
        RunPendingScripts(ctx, el);
        return ElementEnd::Done;
    }

    // The element's entry in the journal. An entry that an earlier version
    // made under the identity from the file's time is found as well and
    // takes the element's identity from now on.
    std::optional<JournalElement> FindKnown(const ElementContext& el) {
        if (auto known = journal_->Find(el.key))
            return known;
        const auto earlier = EarlierElementIdentity(el.infos);
        if (!earlier || !journal_->Find({el.key.profile, *earlier}))
            return std::nullopt;
        journal_->Rekey({el.key.profile, *earlier}, el.key.identity);
        return journal_->Find(el.key);
    }

    // `errStr`: what David said.
    ExtractionVerdict Extract(const ProfileContext& ctx, std::int32_t p, TDvObjInfos& infos,
                              std::string& errStr) {
        const bool ok =
            ExtractFiles(*david_, ctx.mode, p, ctx.tempFolder, ctx.facts.filter, infos, errStr);
        const ExtractionVerdict verdict = JudgeExtraction(ctx.facts, ok, errStr);
        if (!verdict.note.empty())
            ReportError(verdict.note);
        if (ctx.mode.extraction == Extraction::Attachments)
            log_.Send("Es wurden " + std::to_string(infos.FileNames.size()) +
                          " Dateien aus dem Anhang extrahiert.",
                      2);
        return verdict;
    }

    ElementEnd HandleFile(const ProfileContext& ctx, ElementContext& el, const std::string& file) {
        std::string hash;
        try {
            hash = Sha256OfFile(file);
        } catch (const std::exception& e) {
            el.files.failures.push_back(ErrorText(e));
            ReportError(el.files.failures.back());
            return ElementEnd::Done;
        }
        if (const JournalDocument* earlier = DocumentOfContent(el.known, hash))
            return CompleteStoredFile(ctx, el, *earlier, file);
        return ImportNewFile(ctx, el, file, hash);
    }

    // A file whose content an earlier pass stored: no new document; a sticky
    // note that failed then is added now.
    ElementEnd CompleteStoredFile(const ProfileContext& ctx, ElementContext& el,
                                  const JournalDocument& earlier, const std::string& file) {
        const std::string fileName = FileNameOfPath(file);
        std::error_code ignored;
        fs::remove(PathFromText(file), ignored);
        if (earlier.InDoubt()) {
            el.files.doubtful.push_back({earlier.id, 0, fileName, false});
            return ElementEnd::Done;
        }
        log_.Send("Die Datei " + Quoted(fileName) + " des Elements " + Quoted(el.infos.Betreff) +
                      " ist bereits archiviert (Dokument " + std::to_string(earlier.objId) +
                      "); sie wird nicht erneut importiert.",
                  1);
        el.files.stored.push_back({earlier.id, earlier.objId, fileName, earlier.scriptPending});
        if (!earlier.notePending)
            return ElementEnd::Done;
        const std::string note = StickyNoteOf(ctx, el.infos);
        if (note.empty()) {
            journal_->SetNoteDone(earlier.id);
            return ElementEnd::Done;
        }
        elo_.RefreshLogin();
        std::string errStr;
        if (!elo_.AddStickyNote(earlier.objId, note, errStr))
            return FileFailed(el, errStr);
        journal_->SetNoteDone(earlier.id);
        log_.Send("Die Haftnotiz zu Dokument " + std::to_string(earlier.objId) +
                      " wurde nachgetragen.",
                  1);
        return ElementEnd::Done;
    }

    ElementEnd ImportNewFile(const ProfileContext& ctx, ElementContext& el, const std::string& file,
                             const std::string& hash) {
        const auto mask = ctx.elo->Mask();
        FillIndexValues(ctx, *mask, el.infos, file);
        std::string shortName;
        BuildObjShort(ctx.profile, el.infos, log_, file, shortName);
        elo_.RefreshLogin();
        elo_.StickyNote = StickyNoteOf(ctx, el.infos);
        elo_.Zusatztext = AdditionalTextOf(*mask, el.infos);
        const bool scriptWanted = ScriptConfigured(ctx);
        const std::string fileName = FileNameOfPath(file);
        std::optional<std::int64_t> journalId;
        bool recorded = false;
        std::string journalFailure;
        // What the archive held, when it was asked before the store.
        std::optional<TElo::Lookup> lookup;
        elo_.SetCheckinEvents({
            // No request that stores a document goes out without the journal
            // knowing of it.
            [&](const ArchiveFingerprint& fingerprint) {
                try {
                    journalId = journal_->BeginStore(el.key, SummaryOf(el.infos), hash, fileName,
                                                     fingerprint);
                } catch (const std::exception& e) {
                    journalFailure = ErrorText(e);
                    throw;
                }
                if (!lookupBeforeStore_)
                    return;
                lookup = elo_.FindStoredDocument(fingerprint);
                if (lookup->outcome != TElo::Lookup::Outcome::NotFound)
                    throw std::runtime_error("Das Dokument wird nicht gespeichert.");
            },
            // Recorded the moment the document is stored, before its note.
            [&](std::int32_t objId) {
                ++profileStatus_->stored;
                try {
                    journal_->CompleteStore(*journalId, objId, !elo_.StickyNote.empty(),
                                            scriptWanted);
                    recorded = true;
                } catch (const std::exception& e) {
                    journalFailure = ErrorText(e);
                }
            },
        });
        std::string errStr;
        std::int32_t objId = -1;
        const bool ok = elo_.ImportDocs(ctx.elo->DestinationObjId(), shortName, el.infos.Datum,
                                        file, errStr, objId);
        elo_.SetCheckinEvents({});
        if (!journalFailure.empty() && !journalId)
            throw JournalError(journalFailure); // nothing went out
        if (lookup && lookup->outcome != TElo::Lookup::Outcome::NotFound)
            return SettleBeforeStore(ctx, el, *lookup, DocumentBegun(*journalId, hash, fileName),
                                     file);
        if (!journalFailure.empty())
            throw JournalLost("Dokument " + std::to_string(objId) +
                              " wurde gespeichert, konnte aber nicht ins Importjournal "
                              "eingetragen werden: " +
                              journalFailure);
        if (recorded)
            el.files.stored.push_back({*journalId, objId, fileName, scriptWanted});
        else if (journalId && !elo_.LastCheckinInDoubt())
            journal_->AbandonStore(*journalId);
        if (journalId && !recorded && elo_.LastCheckinInDoubt())
            return StoreInDoubt(ctx, el, fileName, errStr);
        if (!ok || !errStr.empty())
            return FileFailed(el, errStr);
        if (!elo_.StickyNote.empty())
            journal_->SetNoteDone(*journalId);
        return ElementEnd::Done;
    }

    // A storing request left without an answer of its own: the document may
    // be in the archive. The element stays where it is; the next pass asks
    // the archive before anything else happens to it.
    ElementEnd StoreInDoubt(const ProfileContext& ctx, ElementContext& el,
                            const std::string& fileName, const std::string& errStr) {
        ReportError("Das Speichern von " + Quoted(fileName) + " (Element " +
                    Quoted(el.infos.Betreff) +
                    ") blieb ohne eigene Antwort des Indexservers: " + Sentence(errStr) +
                    " Ob das Dokument im Archiv ist, klärt der nächste Lauf mit einer Suche im "
                    "Archiv; bis dahin bleibt das Element im Ordner " +
                    Quoted(ctx.tobit->Source()) + ".");
        if (StopRequested)
            return ElementEnd::Stopped;
        switch (elo_.LastFailure()) {
        case TEloFailure::Server:
            el.reason = errStr;
            return ElementEnd::ServerLost;
        case TEloFailure::Stopped:
            return ElementEnd::Stopped;
        case TEloFailure::None:
        case TEloFailure::Document:
            break;
        }
        return ElementEnd::Waits;
    }

    static JournalDocument DocumentBegun(std::int64_t id, const std::string& hash,
                                         const std::string& fileName) {
        JournalDocument doc;
        doc.id = id;
        doc.hash = hash;
        doc.fileName = fileName;
        return doc;
    }

    // On a new journal the archive was asked before the store, and it held
    // the document (or several like it, or the search failed): nothing went
    // out.
    ElementEnd SettleBeforeStore(const ProfileContext& ctx, ElementContext& el,
                                 const TElo::Lookup& lookup, JournalDocument doc,
                                 const std::string& file) {
        switch (lookup.outcome) {
        case TElo::Lookup::Outcome::Found:
            doc.objId = lookup.objIds.front();
            doc.notePending = doc.scriptPending = true;
            journal_->CompleteStore(doc.id, doc.objId, true, true);
            return CompleteStoredFile(ctx, el, doc, file);
        case TElo::Lookup::Outcome::Several:
            // The entry stays in doubt, to be settled by hand (--resolve).
            el.known = journal_->Find(el.key);
            SendToErrorAmbiguous(
                ctx, el,
                SeveralFoundLine(DocumentOfElement(doc.fileName, el.infos.Betreff) +
                                     " ist im neuen Importjournal unbekannt; die Suche im Archiv ",
                                 el.known->id, lookup.objIds));
            return ElementEnd::Waits;
        case TElo::Lookup::Outcome::NotFound:
        case TElo::Lookup::Outcome::Failed:
            break;
        }
        journal_->AbandonStore(doc.id);
        if (StopRequested)
            return ElementEnd::Stopped;
        el.reason = lookup.errorText;
        return ElementEnd::ServerLost;
    }

    // Documents an earlier pass left in doubt are looked up in the archive
    // before anything else happens to the element: found once, the document
    // counts as stored (its note, script and move follow); not found, the
    // file is imported; found several times, the element goes to the error
    // folder for a person to decide. A failed search leaves the element
    // where it is. Nothing when the element's files come next.
    std::optional<ElementEnd> SettleDoubt(const ProfileContext& ctx, ElementContext& el) {
        bool settled = false;
        for (const JournalDocument& doc : el.known->documents) {
            if (!SearchedFirst(doc))
                continue;
            if (StopRequested)
                return ElementEnd::Stopped;
            const Settlement settlement = qv::SettleDoubt(
                doc, el.known->id, el.infos.Betreff, elo_.FindStoredDocument(*doc.fingerprint));
            switch (settlement.kind) {
            case Settlement::Kind::Stored:
                journal_->CompleteStore(doc.id, settlement.objId, true, true);
                log_.Send(settlement.line, 1);
                settled = true;
                break;
            case Settlement::Kind::Abandoned:
                journal_->AbandonStore(doc.id);
                log_.Send(settlement.line, 1);
                settled = true;
                break;
            case Settlement::Kind::ToError:
                SendToErrorAmbiguous(ctx, el, settlement.line);
                return ElementEnd::Done;
            case Settlement::Kind::ServerLost:
                if (StopRequested)
                    return ElementEnd::Stopped;
                el.reason = settlement.line;
                return ElementEnd::ServerLost;
            }
        }
        if (settled)
            el.known = journal_->Find(el.key);
        return std::nullopt;
    }

    // The archive holds several documents like one in doubt (SeveralFoundLine).
    void SendToErrorAmbiguous(const ProfileContext& ctx, const ElementContext& el,
                              const std::string& line) {
        ReportError(line);
        if (MoveToError(ctx, el.position))
            journal_->SetState(el.key, JournalElementState::Error);
    }

    // A failed ImportDocs or note: a server failure or a stop leaves the
    // element where it is; a refusal of the document sends it to the error
    // folder after its other files.
    ElementEnd FileFailed(ElementContext& el, const std::string& errStr) {
        // A stop also ends a re-login on the way, which looks like a lost server.
        if (StopRequested)
            return ElementEnd::Stopped;
        switch (elo_.LastFailure()) {
        case TEloFailure::Server:
            el.reason = errStr;
            return ElementEnd::ServerLost;
        case TEloFailure::Stopped:
            return ElementEnd::Stopped;
        case TEloFailure::None:
        case TEloFailure::Document:
            break;
        }
        el.files.failures.push_back(errStr);
        ReportError(errStr);
        return ElementEnd::Done;
    }

    static std::string StickyNoteOf(const ProfileContext& ctx, const TDvObjInfos& infos) {
        return StickyNoteText(*ctx.elo->Mask(), infos);
    }

    static JournalElementSummary SummaryOf(const TDvObjInfos& infos) {
        return {infos.Betreff, infos.Von, infos.Datum + " " + infos.Zeit};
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
                throw std::runtime_error(TwiceNamedMaskLineText(ctx.name, line));
        }
    }

    // Deletes the element or moves it into Processed. When that fails, the
    // journal keeps it open: the next pass repeats only this step.
    void FinishElement(const ProfileContext& ctx, const ElementContext& el) {
        std::string errStr;
        const bool deleting = ctx.facts.deleteElements;
        log_.Send(FinishLine(ctx.facts), 2);
        const bool done = deleting ? david_->DeleteElement(el.position, errStr)
                                   : david_->MoveElement(el.position, ctx.facts.processed, errStr);
        if (done) {
            ++(deleting ? profileStatus_->deleted : profileStatus_->processed);
            journal_->SetState(el.key, JournalElementState::Finished);
            return;
        }
        ReportError(FinishFailedLine(ctx.facts, el.infos.Betreff, el.files.stored, errStr));
    }

    void SendToError(const ProfileContext& ctx, const ElementContext& el) {
        const bool moved = MoveToError(ctx, el.position);
        if (el.files.stored.empty())
            return;
        ReportError(ToErrorWithStoredLine(el.infos.Betreff, el.files.stored, moved));
        if (moved)
            journal_->SetState(el.key, JournalElementState::Error);
    }

    // A file in doubt that cannot be searched for: the element goes into the
    // error folder with `line` (InDoubtLine) for a person to check. Moved
    // back, it gets the files that are not safely archived.
    void SendToErrorInDoubt(const ProfileContext& ctx, const ElementContext& el,
                            const std::string& line) {
        ReportError(line);
        if (!MoveToError(ctx, el.position))
            return;
        for (const ArchivedFile& file : el.files.doubtful)
            journal_->AbandonStore(file.journalId);
        journal_->SetState(el.key, JournalElementState::Error);
    }

    void FailElement(const ProfileContext& ctx, std::int32_t p, const std::string& errStr) {
        ReportError(errStr);
        MoveToError(ctx, p);
    }

    bool MoveToError(const ProfileContext& ctx, std::int32_t p) {
        std::string errStr;
        if (david_->MoveElement(p, ctx.tobit->Error(), errStr)) {
            ++profileStatus_->toError;
            return true;
        }
        ReportError(errStr);
        return false;
    }

    static bool ScriptConfigured(const ProfileContext& ctx) {
        return !ctx.elo->ASScript().empty() && !ctx.elo->ASURL().empty();
    }

    // Starts the Automation Services script for every stored file that still
    // waits for it, including files stored by an earlier pass that ended
    // before its call.
    void RunPendingScripts(const ProfileContext& ctx, const ElementContext& el) {
        for (const ArchivedFile& file : el.files.stored) {
            if (!file.scriptPending)
                continue;
            if (ScriptConfigured(ctx) && !CallAutomationServices(ctx, file.objId))
                continue;
            journal_->SetScriptDone(file.journalId);
        }
    }

    // False only when a stop ended the call, which a later pass repeats.
    bool CallAutomationServices(const ProfileContext& ctx, std::int32_t objId) {
        const std::string script = ctx.elo->ASScript();
        const std::string asUrl = ctx.elo->ASURL();
        try {
            log_.Send("URL für AS: " + AutomationServicesLogUrl(asUrl, script, objId), 2);
            http_->Get(AutomationServicesRequestUrl(asUrl, script, objId));
        } catch (const elo::TransportError& e) {
            ReportError(std::string("Fehler beim AS Aufruf: ") + e.what());
            return !e.Aborted();
        } catch (const std::exception& e) {
            ReportError("Fehler beim AS Aufruf: " + ErrorText(e));
        }
        return true;
    }

    const IXMLQvInbridgeType& config_;
    TLog& log_;
    const PassContext& context_;
    PassStatus& status_;
    // The entry of the profile in hand; none between profiles.
    ProfilePassStatus* profileStatus_ = nullptr;
    std::set<std::string> reportedNotes_;
    std::unique_ptr<TImportJournal> journal_;
    std::string journalFile_;
    // The journal is new: the archive is asked before each store.
    bool lookupBeforeStore_ = false;
    // A profile's pass ended early (server lost, stop): not every element
    // was met.
    bool anyProfileCut_ = false;
    TElo elo_;
    std::unique_ptr<TDvApiWrapper> david_;
    std::unique_ptr<elo::HttpClient> http_;
};

} // namespace

std::string ProfileFolderName(const std::string& profileName) {
    const std::string name = SafeFileName(profileName);
    return name.empty() ? "_" : name;
}

namespace {

// Writes the pass's status file; a failure costs only a log line.
void SavePassStatus(const PassStatus& status, TLog& log, const PassContext& context) noexcept {
    try {
        const bool inStateFolder = context.statusFile.empty();
        if (const int error = inStateFolder ? platform::PrepareStateFolder() : 0) {
            log.Send("Der Status des Importlaufs konnte nicht geschrieben werden: Der "
                     "Statusordner " +
                         platform::StateFolder() +
                         " kann nicht verwendet werden: " + platform::SystemErrorText(error) + ".",
                     1);
            return;
        }
        const std::string file = inStateFolder ? DefaultPassStatusFile() : context.statusFile;
        if (const auto failure = WritePassStatus(file, status))
            log.Send(*failure, 1);
    } catch (...) {
        log.Send(
            "Der Status des Importlaufs konnte nicht geschrieben werden: " + CurrentErrorText(), 1);
    }
}

} // namespace

DvSettings DavidSettings(const IXMLDavidType& david, const std::filesystem::path& configDir) {
    return {ResolveSetting(configDir, david.Root()), david.MailExportClassId(),
            david.MailExportInterfaceId()};
}

std::string DefaultJournalFile() {
    return TextOfPath(PathFromText(platform::StateFolder()) / kJournalFileName);
}

void RunImport(const std::shared_ptr<IXMLQvInbridgeType>& config, TLog& log,
               const PassContext& context) {
    PassStatus status;
    status.started = NowSeconds();
    const auto passError = [&](const std::string& line) {
        log.Send(line, 1);
        status.errors.push_back(line);
    };
    try {
        ImportPass pass(*config, log, context, status);
        pass.Run();
    } catch (const JournalError& e) {
        passError(std::string(e.what()) + " Der Importlauf wird beendet.");
    } catch (...) {
        passError(PassFailedLine(CurrentErrorText()));
    }
    status.ended = NowSeconds();
    SavePassStatus(status, log, context);
}

} // namespace qv
