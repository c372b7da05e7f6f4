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
#include "service/CheckinPool.h"
#include "service/ElementFields.h"
#include "service/ElementLog.h"
#include "service/EloLogin.h"
#include "service/ImportDecisions.h"
#include "service/ObjShort.h"
#include "service/ProcessMode.h"
#include "service/StopRequest.h"
#include "service/TempFolders.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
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
    // Its own folder for its files.
    std::string tempFolder;
    // Set when the archive holds several documents like one of its files:
    // the element goes to the error folder with this line.
    std::optional<std::string> toError;
    // Documents stored for it in this pass.
    std::int32_t stored = 0;
    // Its lines, written when it is finished.
    ElementLog log;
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
        pool_.reset();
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
        OpenConnections();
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

    // Several documents are stored at once, each over a connection of its
    // own into the pass's session. A pass on a new journal asks the archive
    // before each store and stores one document at a time, so that no search
    // sees what another connection has just stored.
    void OpenConnections() {
        const std::int32_t wanted = config_.Global()->ELO()->IX()->Connections();
        const std::int32_t used = std::clamp(wanted, 1, kMaxConnections);
        if (used != wanted)
            log_.Send("Global/ELO/IX/Connections ist " + std::to_string(wanted) +
                          "; erlaubt sind 1 bis " + std::to_string(kMaxConnections) +
                          ". Es werden " + std::to_string(used) + " Verbindungen verwendet.",
                      1);
        if (used == 1 || lookupBeforeStore_)
            return;
        std::vector<std::unique_ptr<TElo>> connections;
        for (std::int32_t i = 0; i < used; ++i)
            if (auto connection = elo_.OpenConnection())
                connections.push_back(std::move(connection));
        if (connections.size() < 2)
            return;
        slots_ = connections.size();
        pool_ = std::make_unique<CheckinPool>(std::move(connections));
        log_.Send("Es werden bis zu " + std::to_string(slots_) +
                      " Dokumente gleichzeitig gespeichert.",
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
        RunElements(ctx, count);
    }

    // The elements in folder order. Up to `connections_` of them are stored
    // at once, each by a connection of its own; David (extraction, move,
    // delete) and the log stay on this thread and in folder order: an
    // element is finished, and its lines written, only after every element
    // before it.
    void RunElements(const ProfileContext& ctx, std::int32_t count) {
        ProfileRun run{ctx, count};
        try {
            for (std::int32_t p = 0; p < count && !StopRequested && run.GoesOn(); ++p) {
                while (run.window.size() >= slots_ && run.GoesOn())
                    FinishOldest(run);
                if (!run.GoesOn())
                    break;
                auto& flight = *run.window.emplace_back(std::make_unique<Flight>());
                flight.el.position = p;
                flight.el.tempFolder = SlotFolder(ctx, p);
                if (!ReadElement(ctx, flight))
                    continue;
                // The same element twice in the folder: the second waits for
                // the first, whose journal entry tells it what is stored.
                while (run.window.size() > 1 && KeyInFlight(run, flight.el.key))
                    FinishOldest(run);
                if (!run.GoesOn())
                    break;
                KnowElement(flight.el);
                StartStoring(ctx, flight);
            }
        } catch (...) {
            run.fatal = std::current_exception();
        }
        while (!run.window.empty())
            FinishOldest(run);
        // The elements' own folders go with the run.
        if (slots_ > 1)
            ClearProfileTempFolder(ctx.tempFolder);
        if (run.lost) {
            anyProfileCut_ = true;
            ReportError(ServerLostLine(ctx.facts, run.lost->reason,
                                       count - run.lost->position - run.doneAfterLost,
                                       run.lost->subject));
        }
        if (run.stopped)
            anyProfileCut_ = true;
        if (run.fatal)
            std::rethrow_exception(run.fatal);
    }

    // An element on its way: read from David, being stored or stored.
    struct Flight {
        ElementContext el;
        // Nothing was done with it yet (the run ended before): it stays.
        bool untouched = true;
        // Set when reading the element from David failed: it goes to the
        // error folder with this line.
        std::optional<std::string> unreadable;
        // How storing ended; ready at once without a pool.
        std::future<void> storing;
        ElementEnd end = ElementEnd::Done;
        // What storing threw.
        std::exception_ptr failure;
    };

    struct LostServer {
        std::int32_t position;
        std::string reason;
        std::string subject;
    };

    // One profile's run through its folder.
    struct ProfileRun {
        const ProfileContext& ctx;
        std::int32_t count;
        std::deque<std::unique_ptr<Flight>> window = {};
        // The first element at which the Indexserver was lost.
        std::optional<LostServer> lost = std::nullopt;
        // Elements after it that were finished all the same.
        std::int32_t doneAfterLost = 0;
        bool stopped = false;
        // What ends the pass once the elements on their way are finished.
        std::exception_ptr fatal = nullptr;
        bool GoesOn() const { return !lost && !stopped && !fatal; }
    };

    static bool KeyInFlight(const ProfileRun& run, const JournalElementKey& key) {
        return std::any_of(run.window.begin(), std::prev(run.window.end()), [&](const auto& f) {
            return !f->unreadable && f->el.key.profile == key.profile &&
                   f->el.key.identity == key.identity;
        });
    }

    // Each element on its way has a folder of its own for its files.
    std::string SlotFolder(const ProfileContext& ctx, std::int32_t position) const {
        if (slots_ == 1)
            return ctx.tempFolder;
        return TextOfPath(PathFromText(ctx.tempFolder) / std::to_string(position % slots_ + 1));
    }

    // Extraction and the element's fields: false (the element goes to the
    // error folder when finished) when David cannot give them.
    bool ReadElement(const ProfileContext& ctx, Flight& flight) {
        ElementContext& el = flight.el;
        std::string errStr;
        const ExtractionVerdict extraction = Extract(ctx, el, errStr);
        if (extraction.failed) {
            flight.unreadable = extraction.failure;
            flight.untouched = false;
            return false;
        }
        el.onlyListedFilesWritten = errStr.empty();
        if (!david_->GetInfos(el.position, el.infos, errStr) || !errStr.empty()) {
            flight.unreadable = errStr;
            flight.untouched = false;
            return false;
        }
        el.log.Line("Bearbeite Element mit Betreff: " + el.infos.Betreff, 2);
        el.key = {ctx.name, ElementIdentity(el.infos)};
        return true;
    }

    void KnowElement(ElementContext& el) {
        el.known = FindKnown(el);
        if (el.known)
            journal_->Touch(el.key);
    }

    void StartStoring(const ProfileContext& ctx, Flight& flight) {
        flight.untouched = false;
        if (!pool_) {
            std::promise<void> done;
            flight.storing = done.get_future();
            StoreElement(ctx, flight, elo_);
            done.set_value();
            return;
        }
        flight.storing = pool_->Submit(
            [this, &ctx, &flight](TElo& connection) { StoreElement(ctx, flight, connection); });
    }

    // Everything the archive does for one element; David is not touched.
    // Never throws: what ends the pass is kept for the pass's thread.
    void StoreElement(const ProfileContext& ctx, Flight& flight, TElo& elo) noexcept {
        try {
            flight.end = StoreFiles(ctx, flight.el, elo);
        } catch (...) {
            flight.failure = std::current_exception();
            flight.end = ElementEnd::Waits;
        }
    }

    // The oldest element on its way: waits until it is stored, then moves,
    // deletes or leaves it and writes its lines.
    void FinishOldest(ProfileRun& run) {
        const std::unique_ptr<Flight> flight = std::move(run.window.front());
        run.window.pop_front();
        ElementContext& el = flight->el;
        try {
            if (flight->storing.valid())
                flight->storing.get();
        } catch (...) {
            flight->failure = std::current_exception();
        }
        if (flight->untouched) {
            // Read, but left for the next pass: its lines would tell nothing.
            el.log.Take();
        } else {
            try {
                FinishFlight(run, *flight);
            } catch (...) {
                if (!run.fatal)
                    run.fatal = std::current_exception();
            }
        }
        profileStatus_->stored += el.stored;
        RemoveElementFiles(run.ctx, el);
        FlushLog(el.log);
    }

    void FinishFlight(ProfileRun& run, Flight& flight) {
        ElementContext& el = flight.el;
        if (flight.unreadable) {
            FailElement(run.ctx, el, *flight.unreadable);
            run.doneAfterLost += run.lost ? 1 : 0;
            return;
        }
        if (flight.failure) {
            ElementFailed(run, el, flight.failure);
            return;
        }
        if (el.toError) {
            SendToErrorAmbiguous(run.ctx, el, *el.toError);
            return;
        }
        switch (flight.end) {
        case ElementEnd::Done:
            PlaceElement(run.ctx, el);
            break;
        case ElementEnd::Waits:
            break;
        case ElementEnd::ServerLost:
            if (!run.lost)
                run.lost = LostServer{el.position, el.reason, el.infos.Betreff};
            return;
        case ElementEnd::Stopped:
            LogStopped(run.ctx, el);
            run.stopped = true;
            return;
        }
        if (run.lost)
            ++run.doneAfterLost;
    }

    // Storing threw. A document in the archive that the journal does not
    // know must leave the source folder, or the next pass imports it again.
    void ElementFailed(ProfileRun& run, ElementContext& el, const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const JournalLost& e) {
            el.log.Error(std::string(e.what()) +
                         " Das Element wird in den Fehlerordner verschoben, damit es nicht "
                         "erneut importiert wird.");
            MoveToError(run.ctx, el);
            if (!run.fatal)
                run.fatal = std::make_exception_ptr(
                    JournalError("Das Importjournal ist nicht beschreibbar."));
        } catch (...) {
            if (!run.fatal)
                run.fatal = std::current_exception();
        }
    }

    void FlushLog(ElementLog& lines) {
        for (ElementLog::Entry& entry : lines.Take()) {
            if (entry.error)
                ReportError(entry.text);
            else
                log_.Send(entry.text, entry.level);
        }
    }

    // Nothing of one element waits in the folder for the next pass. When the
    // extraction wrote only the files it listed, removing those is enough;
    // otherwise the element's folder is emptied.
    static void RemoveElementFiles(const ProfileContext& ctx, const ElementContext& element) {
        if (element.onlyListedFilesWritten)
            RemoveTempFiles(element.infos.FileNames);
        else
            ClearProfileTempFolder(element.tempFolder.empty() ? ctx.tempFolder
                                                              : element.tempFolder);
    }

    // Once per pass, also when several profiles read the same folder.
    void LogListingNotes(const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            if (reportedNotes_.insert(line).second)
                ReportError(line);
    }

    static void LogStopped(const ProfileContext& ctx, ElementContext& element) {
        std::string line = "Der Dienst wird beendet: Das Element " + Quoted(element.infos.Betreff) +
                           " bleibt im Ordner " + Quoted(ctx.tobit->Source()) +
                           " und wird beim nächsten Lauf verarbeitet.";
        if (!element.files.stored.empty())
            line += " Bereits archiviert (wird nicht erneut importiert): " +
                    DocumentList(element.files.stored) + ".";
        element.log.Line(line, 1);
    }

    // Empties or creates the profile's folder below the temporary root, and
    // one folder inside it for each element that can be on its way at once.
    // False (after a line) when it cannot be used: only this profile is
    // skipped.
    bool PrepareTempFolder(ProfileContext& ctx) {
        const std::string root = Setting(config_.Global()->TempFileFolder());
        ctx.tempFolder = TextOfPath(PathFromText(root) / PathFromText(ProfileFolderName(ctx.name)));
        std::optional<std::string> reason;
        try {
            reason = PrepareProfileTempFolder(ctx.tempFolder);
            for (std::size_t slot = 0; slots_ > 1 && slot < slots_ && !reason; ++slot)
                reason = PrepareProfileTempFolder(SlotFolder(ctx, static_cast<std::int32_t>(slot)));
        } catch (const fs::filesystem_error& e) {
            // A name too long for a folder, a folder the service may not write.
            reason = ErrorText(e) + " Das Profil wird übersprungen.";
        }
        if (reason)
            ReportError("Profil " + Quoted(ctx.name) + ": " + *reason);
        return !reason;
    }

    // The element's documents: a doubt left by an earlier pass is settled,
    // then each file is stored (or found stored). The element is deleted or
    // moved once, after its last file: a file that fails later must still
    // have its element to go back to.
    ElementEnd StoreFiles(const ProfileContext& ctx, ElementContext& el, TElo& elo) {
        if (el.known) {
            if (const auto end = SettleDoubt(el, elo))
                return *end;
        }
        const std::vector<std::string> files = el.infos.FileNames;
        for (const std::string& file : files) {
            if (StopRequested)
                return ElementEnd::Stopped;
            const ElementEnd end = HandleFile(ctx, el, file, elo);
            if (end != ElementEnd::Done)
                return end;
        }
        return ElementEnd::Done;
    }

    // After its files: the element is deleted, moved to Processed or to the
    // error folder, or stays; then the scripts of its stored documents run.
    void PlaceElement(const ProfileContext& ctx, ElementContext& el) {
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
    ExtractionVerdict Extract(const ProfileContext& ctx, ElementContext& el, std::string& errStr) {
        const bool ok = ExtractFiles(*david_, ctx.mode, el.position, el.tempFolder,
                                     ctx.facts.filter, el.infos, errStr);
        const ExtractionVerdict verdict = JudgeExtraction(ctx.facts, ok, errStr);
        if (!verdict.note.empty())
            el.log.Error(verdict.note);
        if (ctx.mode.extraction == Extraction::Attachments)
            el.log.Line("Es wurden " + std::to_string(el.infos.FileNames.size()) +
                            " Dateien aus dem Anhang extrahiert.",
                        2);
        return verdict;
    }

    ElementEnd HandleFile(const ProfileContext& ctx, ElementContext& el, const std::string& file,
                          TElo& elo) {
        std::string hash;
        try {
            hash = Sha256OfFile(file);
        } catch (const std::exception& e) {
            el.files.failures.push_back(ErrorText(e));
            el.log.Error(el.files.failures.back());
            return ElementEnd::Done;
        }
        if (const JournalDocument* earlier = DocumentOfContent(el.known, hash))
            return CompleteStoredFile(ctx, el, *earlier, file, elo);
        const ElementEnd end = ImportNewFile(ctx, el, file, hash, elo);
        if (end != ElementEnd::ServerLost || !SessionRenewed(el, elo))
            return end;
        return ImportNewFile(ctx, el, file, hash, elo);
    }

    // The server answers but has forgotten the session (a restart, an
    // expired ticket) and nothing of the document is in doubt: one new
    // login, after which the file is tried once more.
    static bool SessionRenewed(ElementContext& el, TElo& elo) {
        if (!elo.LastFailureLostSession() || elo.LastCheckinInDoubt() || StopRequested)
            return false;
        std::string error;
        if (!elo.Login(error))
            return false;
        el.log.Line("Der Indexserver kannte die Sitzung nicht mehr; nach einer neuen Anmeldung "
                    "wird die Datei erneut gespeichert.",
                    1);
        el.reason.clear();
        return true;
    }

    // A file whose content an earlier pass stored: no new document; a sticky
    // note that failed then is added now.
    ElementEnd CompleteStoredFile(const ProfileContext& ctx, ElementContext& el,
                                  const JournalDocument& earlier, const std::string& file,
                                  TElo& elo) {
        const std::string fileName = FileNameOfPath(file);
        std::error_code ignored;
        fs::remove(PathFromText(file), ignored);
        if (earlier.InDoubt()) {
            el.files.doubtful.push_back({earlier.id, 0, fileName, false});
            return ElementEnd::Done;
        }
        el.log.Line("Die Datei " + Quoted(fileName) + " des Elements " + Quoted(el.infos.Betreff) +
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
        elo.RefreshLogin();
        std::string errStr;
        if (!elo.AddStickyNote(earlier.objId, note, errStr))
            return FileFailed(el, errStr, elo);
        journal_->SetNoteDone(earlier.id);
        el.log.Line("Die Haftnotiz zu Dokument " + std::to_string(earlier.objId) +
                        " wurde nachgetragen.",
                    1);
        return ElementEnd::Done;
    }

    ElementEnd ImportNewFile(const ProfileContext& ctx, ElementContext& el, const std::string& file,
                             const std::string& hash, TElo& elo) {
        const auto mask = ctx.elo->Mask();
        FillIndexValues(ctx, *mask, el.infos, file, elo);
        std::string shortName;
        BuildObjShort(ctx.profile, el.infos, el.log, file, shortName);
        elo.RefreshLogin();
        elo.StickyNote = StickyNoteOf(ctx, el.infos);
        elo.Zusatztext = AdditionalTextOf(*mask, el.infos);
        const bool scriptWanted = ScriptConfigured(ctx);
        const std::string fileName = FileNameOfPath(file);
        std::optional<std::int64_t> journalId;
        bool recorded = false;
        std::string journalFailure;
        // What the archive held, when it was asked before the store.
        std::optional<TElo::Lookup> lookup;
        elo.SetCheckinEvents({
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
                lookup = elo.FindStoredDocument(fingerprint);
                if (lookup->outcome != TElo::Lookup::Outcome::NotFound)
                    throw std::runtime_error("Das Dokument wird nicht gespeichert.");
            },
            // Recorded the moment the document is stored, before its note.
            [&](std::int32_t objId) {
                ++el.stored;
                try {
                    journal_->CompleteStore(*journalId, objId, !elo.StickyNote.empty(),
                                            scriptWanted);
                    recorded = true;
                } catch (const std::exception& e) {
                    journalFailure = ErrorText(e);
                }
            },
        });
        std::string errStr;
        std::int32_t objId = -1;
        const bool ok = elo.ImportDocs(ctx.elo->DestinationObjId(), shortName, el.infos.Datum, file,
                                       errStr, objId);
        elo.SetCheckinEvents({});
        if (!journalFailure.empty() && !journalId)
            throw JournalError(journalFailure); // nothing went out
        if (lookup && lookup->outcome != TElo::Lookup::Outcome::NotFound)
            return SettleBeforeStore(ctx, el, *lookup, DocumentBegun(*journalId, hash, fileName),
                                     file, elo);
        if (!journalFailure.empty())
            throw JournalLost("Dokument " + std::to_string(objId) +
                              " wurde gespeichert, konnte aber nicht ins Importjournal "
                              "eingetragen werden: " +
                              journalFailure);
        if (recorded)
            el.files.stored.push_back({*journalId, objId, fileName, scriptWanted});
        else if (journalId && !elo.LastCheckinInDoubt())
            journal_->AbandonStore(*journalId);
        if (journalId && !recorded && elo.LastCheckinInDoubt())
            return StoreInDoubt(ctx, el, fileName, errStr, elo);
        if (!ok || !errStr.empty())
            return FileFailed(el, errStr, elo);
        if (!elo.StickyNote.empty())
            journal_->SetNoteDone(*journalId);
        return ElementEnd::Done;
    }

    // A storing request left without an answer of its own: the document may
    // be in the archive. The element stays where it is; the next pass asks
    // the archive before anything else happens to it.
    static ElementEnd StoreInDoubt(const ProfileContext& ctx, ElementContext& el,
                                   const std::string& fileName, const std::string& errStr,
                                   const TElo& elo) {
        el.log.Error("Das Speichern von " + Quoted(fileName) + " (Element " +
                     Quoted(el.infos.Betreff) +
                     ") blieb ohne eigene Antwort des Indexservers: " + Sentence(errStr) +
                     " Ob das Dokument im Archiv ist, klärt der nächste Lauf mit einer Suche im "
                     "Archiv; bis dahin bleibt das Element im Ordner " +
                     Quoted(ctx.tobit->Source()) + ".");
        if (StopRequested)
            return ElementEnd::Stopped;
        switch (elo.LastFailure()) {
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
                                 const std::string& file, TElo& elo) {
        switch (lookup.outcome) {
        case TElo::Lookup::Outcome::Found:
            doc.objId = lookup.objIds.front();
            doc.notePending = doc.scriptPending = true;
            journal_->CompleteStore(doc.id, doc.objId, true, true);
            return CompleteStoredFile(ctx, el, doc, file, elo);
        case TElo::Lookup::Outcome::Several:
            // The entry stays in doubt, to be settled by hand (--resolve).
            el.known = journal_->Find(el.key);
            el.toError =
                SeveralFoundLine(DocumentOfElement(doc.fileName, el.infos.Betreff) +
                                     " ist im neuen Importjournal unbekannt; die Suche im Archiv ",
                                 el.known->id, lookup.objIds);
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
    std::optional<ElementEnd> SettleDoubt(ElementContext& el, TElo& elo) {
        bool settled = false;
        for (const JournalDocument& doc : el.known->documents) {
            if (!SearchedFirst(doc))
                continue;
            if (StopRequested)
                return ElementEnd::Stopped;
            const Settlement settlement = qv::SettleDoubt(doc, el.known->id, el.infos.Betreff,
                                                          elo.FindStoredDocument(*doc.fingerprint));
            switch (settlement.kind) {
            case Settlement::Kind::Stored:
                journal_->CompleteStore(doc.id, settlement.objId, true, true);
                el.log.Line(settlement.line, 1);
                settled = true;
                break;
            case Settlement::Kind::Abandoned:
                journal_->AbandonStore(doc.id);
                el.log.Line(settlement.line, 1);
                settled = true;
                break;
            case Settlement::Kind::ToError:
                el.toError = settlement.line;
                return ElementEnd::Waits;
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
    void SendToErrorAmbiguous(const ProfileContext& ctx, ElementContext& el,
                              const std::string& line) {
        el.log.Error(line);
        if (MoveToError(ctx, el))
            journal_->SetState(el.key, JournalElementState::Error);
    }

    // A failed ImportDocs or note: a server failure or a stop leaves the
    // element where it is; a refusal of the document sends it to the error
    // folder after its other files.
    static ElementEnd FileFailed(ElementContext& el, const std::string& errStr, const TElo& elo) {
        // A stop also ends a re-login on the way, which looks like a lost server.
        if (StopRequested)
            return ElementEnd::Stopped;
        switch (elo.LastFailure()) {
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
        el.log.Error(errStr);
        return ElementEnd::Done;
    }

    static std::string StickyNoteOf(const ProfileContext& ctx, const TDvObjInfos& infos) {
        return StickyNoteText(*ctx.elo->Mask(), infos);
    }

    static JournalElementSummary SummaryOf(const TDvObjInfos& infos) {
        return {infos.Betreff, infos.Von, infos.Datum + " " + infos.Zeit};
    }

    static void FillIndexValues(const ProfileContext& ctx, const IXMLMaskType& mask,
                                const TDvObjInfos& infos, const std::string& file, TElo& elo) {
        elo.IndexVals.clear();
        elo.MaskId = mask.value();
        const std::int32_t count = mask.Count();
        for (std::int32_t i = 0; i < count; ++i) {
            const auto item = mask.index(i);
            const std::int32_t line = item->name();
            const std::string value = ResolveItem(item->Text(), infos, file, FieldSet::IndexValues);
            if (!elo.IndexVals.emplace(line, value).second)
                throw std::runtime_error(TwiceNamedMaskLineText(ctx.name, line));
        }
    }

    // Deletes the element or moves it into Processed. When that fails, the
    // journal keeps it open: the next pass repeats only this step.
    void FinishElement(const ProfileContext& ctx, ElementContext& el) {
        std::string errStr;
        const bool deleting = ctx.facts.deleteElements;
        el.log.Line(FinishLine(ctx.facts), 2);
        const bool done = deleting ? david_->DeleteElement(el.position, errStr)
                                   : david_->MoveElement(el.position, ctx.facts.processed, errStr);
        if (done) {
            ++(deleting ? profileStatus_->deleted : profileStatus_->processed);
            journal_->SetState(el.key, JournalElementState::Finished);
            return;
        }
        el.log.Error(FinishFailedLine(ctx.facts, el.infos.Betreff, el.files.stored, errStr));
    }

    void SendToError(const ProfileContext& ctx, ElementContext& el) {
        const bool moved = MoveToError(ctx, el);
        if (el.files.stored.empty())
            return;
        el.log.Error(ToErrorWithStoredLine(el.infos.Betreff, el.files.stored, moved));
        if (moved)
            journal_->SetState(el.key, JournalElementState::Error);
    }

    // A file in doubt that cannot be searched for: the element goes into the
    // error folder with `line` (InDoubtLine) for a person to check. Moved
    // back, it gets the files that are not safely archived.
    void SendToErrorInDoubt(const ProfileContext& ctx, ElementContext& el,
                            const std::string& line) {
        el.log.Error(line);
        if (!MoveToError(ctx, el))
            return;
        for (const ArchivedFile& file : el.files.doubtful)
            journal_->AbandonStore(file.journalId);
        journal_->SetState(el.key, JournalElementState::Error);
    }

    void FailElement(const ProfileContext& ctx, ElementContext& el, const std::string& errStr) {
        el.log.Error(errStr);
        MoveToError(ctx, el);
    }

    bool MoveToError(const ProfileContext& ctx, ElementContext& el) {
        std::string errStr;
        if (david_->MoveElement(el.position, ctx.tobit->Error(), errStr)) {
            ++profileStatus_->toError;
            return true;
        }
        el.log.Error(errStr);
        return false;
    }

    static bool ScriptConfigured(const ProfileContext& ctx) {
        return !ctx.elo->ASScript().empty() && !ctx.elo->ASURL().empty();
    }

    // Starts the Automation Services script for every stored file that still
    // waits for it, including files stored by an earlier pass that ended
    // before its call.
    void RunPendingScripts(const ProfileContext& ctx, ElementContext& el) {
        for (const ArchivedFile& file : el.files.stored) {
            if (!file.scriptPending)
                continue;
            if (ScriptConfigured(ctx) && !CallAutomationServices(ctx, file.objId, el.log))
                continue;
            journal_->SetScriptDone(file.journalId);
        }
    }

    // False only when a stop ended the call, which a later pass repeats.
    bool CallAutomationServices(const ProfileContext& ctx, std::int32_t objId, ElementLog& log) {
        const std::string script = ctx.elo->ASScript();
        const std::string asUrl = ctx.elo->ASURL();
        try {
            log.Line("URL für AS: " + AutomationServicesLogUrl(asUrl, script, objId), 2);
            http_->Get(AutomationServicesRequestUrl(asUrl, script, objId));
        } catch (const elo::TransportError& e) {
            log.Error(std::string("Fehler beim AS Aufruf: ") + e.what());
            return !e.Aborted();
        } catch (const std::exception& e) {
            log.Error("Fehler beim AS Aufruf: " + ErrorText(e));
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
    // Elements on their way at once; above one, each is stored by a
    // connection of `pool_`.
    std::size_t slots_ = 1;
    std::unique_ptr<CheckinPool> pool_;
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
