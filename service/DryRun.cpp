#include "service/DryRun.h"

#include "common/ErrorText.h"
#include "common/MessageText.h"
#include "common/PathText.h"
#include "common/Sha256.h"
#include "common/TextCase.h"
#include "common/U_misc.h"
#include "common/Utf.h"
#include "common/platform/RegularFile.h"
#include "config/ConfigFolder.h"
#include "david/FileNameFilter.h"
#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"
#include "journal/ImportJournal.h"
#include "service/ElementFields.h"
#include "service/EloLogin.h"
#include "service/ImportDecisions.h"
#include "service/ObjShort.h"
#include "service/ProcessMode.h"
#include "service/StopRequest.h"
#include "service/TempFolders.h"
#include "service/U_RunImport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv {
namespace {

// Sticky notes and additional texts are shown up to this many characters.
constexpr std::size_t kShownTextChars = 200;

// One line of at most kShownTextChars characters: runs of blanks and line
// breaks become one blank.
std::string Shortened(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    const std::string prefix = Utf8Prefix(line, kShownTextChars);
    return prefix.size() < line.size() ? prefix + "…" : prefix;
}

// What the Indexserver told about a profile's mask and target folder.
struct ArchiveCheck {
    // The mask lines by position; none when the mask could not be read.
    std::optional<std::vector<std::string>> lines;
    // Why the archive would refuse every document; empty when it would not.
    std::string refusal;
};

// A profile while its elements are tested.
struct ProfileRun {
    const IXMLProfileType& profile;
    ProfileFacts facts;
    ProcessMode mode;
    ArchiveCheck archive = {};
    ProfileVerdict verdict = {};
    // Mask lines that two index items name: storing the first new file ends
    // the pass.
    std::vector<std::int32_t> twiceNamedLines = {};
    // Why the profile's remaining elements wait for the next pass (a search
    // of the archive failed, as the pass logs it); empty: they do not.
    std::string cut = {};
};

void Place(const Placement& placement, DryRunElement& element) {
    switch (placement.destination) {
    case Destination::Deleted:
        element.outcome = DryRunOutcome::Deleted;
        break;
    case Destination::Processed:
        element.outcome = DryRunOutcome::Processed;
        break;
    case Destination::Error:
        element.outcome = DryRunOutcome::Error;
        break;
    case Destination::Stays:
        element.outcome = DryRunOutcome::Stays;
        break;
    }
    element.folder = placement.folder;
    element.reason = placement.reason;
}

// A file's content as the pass reads it: its SHA-256, or why it cannot be
// read (the pass's line).
struct HashedFile {
    std::string hash;
    std::string failure;
};

std::vector<HashedFile> HashFiles(const std::vector<std::string>& paths) {
    std::vector<HashedFile> hashed;
    for (const std::string& path : paths) {
        try {
            hashed.push_back({Sha256OfFile(path), {}});
        } catch (const std::exception& e) {
            hashed.push_back({{}, ErrorText(e)});
        }
    }
    return hashed;
}

// What the test run knows of an element when it decides.
struct ElementRun {
    TDvObjInfos infos;
    ExtractionVerdict extraction;
    // Why David could not give the element's fields; none when it could.
    std::optional<std::string> fieldsFailure;
    // Its files' contents and the journal's entry, when both are known.
    std::vector<HashedFile> hashed;
    std::optional<JournalElement> known;
};

Placement Stays(const std::string& reason) {
    return {Destination::Stays, {}, reason};
}

class DryRun {
public:
    DryRun(const IXMLQvInbridgeType& config, const DryRunContext& context)
        : config_(config), context_(context) {}

    ~DryRun() {
        david_.reset();
        elo_.Logout();
    }

    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    DryRunReport Run() {
        const auto profiles = SelectedProfiles();
        if (profiles.empty()) {
            if (!context_.profileName.empty())
                report_.problems.push_back("Das Profil " + Quoted(context_.profileName) +
                                           " ist nicht eingetragen.");
            return report_;
        }
        folder_ = std::make_unique<PrivateTempFolder>("qv_Inbridge-test-");
        OpenJournal();
        LoginToElo();
        OpenDavid();
        for (const auto& profile : profiles)
            if (!StopRequested)
                report_.profiles.push_back(TestProfile(*profile));
        if (StopRequested)
            report_.problems.push_back("Der Profiltest wurde abgebrochen; das Ergebnis ist "
                                       "unvollständig.");
        return report_;
    }

private:
    std::vector<std::shared_ptr<IXMLProfileType>> SelectedProfiles() const {
        std::vector<std::shared_ptr<IXMLProfileType>> selected;
        const auto profiles = config_.profiles();
        for (std::int32_t i = 0; i < profiles->Count(); ++i) {
            auto profile = profiles->profile(i);
            const bool wanted = context_.profileName.empty()
                                    ? IsYes(profile->active())
                                    : profile->name() == context_.profileName;
            if (wanted)
                selected.push_back(std::move(profile));
        }
        return selected;
    }

    // Logs in as the pass does. A pass whose login fails ends with the
    // Indexserver's message and touches no element.
    void LoginToElo() {
        // The run reports; it writes nothing, not even to the event log.
        const auto failure = LoginToIndexserver(elo_, *config_.Global()->ELO()->IX(), context_.key,
                                                context_.configDir, [](const std::string&) {});
        if (failure) {
            report_.problems.push_back(
                "Die Anmeldung am Indexserver ist fehlgeschlagen: " + Sentence(*failure) +
                " Masken und Zielordner werden nicht geprüft.");
            passEnded_ = *failure;
            return;
        }
        std::string errorText;
        elo_.readMasks(errorText);
        if (!errorText.empty()) {
            report_.problems.push_back("Die Masken des Archivs können nicht gelesen werden: " +
                                       errorText);
            return;
        }
        masksRead_ = true;
    }

    // What earlier passes stored, when the journal is there and readable; a
    // pass that cannot open it imports nothing, which it says itself.
    void OpenJournal() {
        const std::string file =
            context_.journalFile.empty() ? DefaultJournalFile() : context_.journalFile;
        if (platform::KindOfEntry(file) != platform::EntryKind::Regular)
            return;
        try {
            journal_ = TImportJournal::OpenForReading(file);
        } catch (const JournalError&) {
            journal_.reset();
        }
    }

    std::optional<JournalElement> KnownElement(const std::string& profile,
                                               const TDvObjInfos& infos) const {
        if (!journal_)
            return std::nullopt;
        try {
            if (auto known = journal_->Find({profile, ElementIdentity(infos)}))
                return known;
            // An entry of an earlier version, which the next pass takes over.
            if (const auto earlier = EarlierElementIdentity(infos))
                return journal_->Find({profile, *earlier});
            return std::nullopt;
        } catch (const JournalError&) {
            return std::nullopt;
        }
    }

    void OpenDavid() {
        const auto settings = DavidSettings(*config_.Global()->David(), context_.configDir);
        david_ = std::make_unique<TDvApiWrapper>(
            context_.davidBackend ? context_.davidBackend(settings) : DvBackendFactory());
        if (!david_->IsLoggedIn())
            report_.problems.push_back("Die David-Ablage kann nicht geöffnet werden; es werden "
                                       "keine Elemente gelesen.");
    }

    DryRunProfile TestProfile(const IXMLProfileType& profile) {
        DryRunProfile out;
        out.name = profile.name();
        out.active = IsYes(profile.active());
        out.process = profile.process();
        out.source = profile.Tobit()->Source();
        out.maskId = profile.ELO()->Mask()->value();
        out.targetId = profile.ELO()->DestinationObjId();
        ProfileRun run{
            .profile = profile, .facts = FactsOfProfile(profile), .mode = ModeOf(out.process)};
        if (run.mode.extraction == Extraction::Unknown)
            out.problems.push_back("Die Verarbeitungsart " + std::to_string(out.process) +
                                   " ist unbekannt (erlaubt sind 0, 1 und 2); jedes Element "
                                   "ginge in den Fehlerordner.");
        // The configuration program shows the same text beside the filter.
        if (run.mode.extraction == Extraction::Attachments)
            if (const auto error = FileNameFilterError(run.facts.filter))
                out.problems.push_back(*error +
                                       "; jedes Element mit Anhängen ginge in den Fehlerordner.");
        run.twiceNamedLines = TwiceNamedMaskLines(*profile.ELO()->Mask());
        run.archive = CheckArchive(run, out);
        if (david_->IsLoggedIn()) {
            run.verdict = CheckDavidFolders(run.facts, out);
            ListElements(run, out);
        }
        return out;
    }

    ArchiveCheck CheckArchive(const ProfileRun& run, DryRunProfile& out) {
        ArchiveCheck check;
        if (!masksRead_)
            return check;
        CheckTarget(out, check);
        const auto mask = std::find_if(elo_.MaskList.begin(), elo_.MaskList.end(),
                                       [&](const TMaskEntry& m) { return m.MaskID == out.maskId; });
        if (mask == elo_.MaskList.end()) {
            out.problems.push_back("Die Maske " + std::to_string(out.maskId) +
                                   " gibt es im Archiv nicht.");
            check.refusal = "das Archiv kennt die Maske nicht";
            return check;
        }
        out.maskName = mask->MaskName;
        std::string errorText;
        elo_.readMaskLines(std::to_string(out.maskId), errorText);
        if (!errorText.empty()) {
            out.problems.push_back("Die Zeilen der Maske " + Quoted(out.maskName) +
                                   " können nicht gelesen werden: " + errorText);
            return check;
        }
        check.lines = elo_.MaskLines;
        CheckMaskLines(*run.profile.ELO()->Mask(), *check.lines, out);
        for (const std::int32_t line : run.twiceNamedLines)
            out.problems.push_back("Die Maskenzeile " + std::to_string(line) +
                                   " ist mehrfach belegt; der Importlauf bricht beim ersten "
                                   "Element dieses Profils ab.");
        return check;
    }

    void CheckTarget(DryRunProfile& out, ArchiveCheck& check) {
        const std::string id = std::to_string(out.targetId);
        std::string errorText;
        const auto entry = elo_.ReadEntry(out.targetId, errorText);
        if (entry && entry->isFolder) {
            out.targetName = entry->name;
            return;
        }
        if (entry)
            out.problems.push_back("Der Zielordner " + id + " ist ein Dokument, kein Ordner.");
        else if (errorText.empty())
            out.problems.push_back("Den Zielordner " + id + " gibt es im Archiv nicht.");
        else
            out.problems.push_back("Der Zielordner " + id +
                                   " kann nicht gelesen werden: " + errorText);
        check.refusal = "der Zielordner fehlt";
    }

    static void CheckMaskLines(const IXMLMaskType& mask, const std::vector<std::string>& lines,
                               DryRunProfile& out) {
        for (std::int32_t i = 0; i < mask.Count(); ++i) {
            const std::int32_t line = mask.index(i)->name();
            if (line < 0 || static_cast<std::size_t>(line) >= lines.size())
                out.problems.push_back("Die Maskenzeile " + std::to_string(line) +
                                       " gibt es in der Maske " + Quoted(out.maskName) +
                                       " nicht (sie hat " + std::to_string(lines.size()) +
                                       " Zeilen, gezählt ab 0).");
        }
    }

    // The David folders the profile names, judged as the pass judges them;
    // the pass's lines are the problems, with what it logs no line for.
    ProfileVerdict CheckDavidFolders(const ProfileFacts& facts, DryRunProfile& out) {
        const auto exists = [this](const std::string& folder) {
            return david_->FolderExists(folder);
        };
        if (facts.source.empty())
            out.problems.push_back("Es ist kein Quellordner eingetragen.");
        if (facts.error.empty())
            out.problems.push_back(kNoErrorFolder);
        ProfileVerdict verdict = JudgeProfile(facts, exists);
        out.problems.insert(out.problems.end(), verdict.lines.begin(), verdict.lines.end());
        // Without Processed the pass asks for no folder; the test run names
        // those David does not have all the same.
        if (WithoutProcessedLine(facts)) {
            const ProfileVerdict folders = JudgeFolders(facts, exists);
            out.problems.insert(out.problems.end(), folders.lines.begin(), folders.lines.end());
        }
        return verdict;
    }

    void ListElements(ProfileRun& run, DryRunProfile& out) {
        david_->FillItemList(run.facts.source, run.mode.filter, run.profile.Tobit()->Marker());
        for (const std::string& note : david_->ListingNotes())
            out.problems.push_back(note);
        std::size_t files = 0;
        for (std::int32_t p = 0; p < david_->Count() && !StopRequested; ++p) {
            folder_->Clear();
            if (auto earlier = TakenEarlier(out, p)) {
                out.elements.push_back(std::move(*earlier));
                continue;
            }
            const bool cutBefore = !run.cut.empty();
            out.elements.push_back(TestElement(run, out, p));
            if (!cutBefore && !run.cut.empty())
                out.problems.push_back(run.cut);
            files += out.elements.back().files.size();
            if (out.elements.back().outcome != DryRunOutcome::Stays)
                // Moved or deleted, it is gone for the later profiles.
                Take(out, p);
        }
        folder_->Clear();
        if (run.mode.extraction == Extraction::Attachments && !run.facts.filter.empty() &&
            !FileNameFilterError(run.facts.filter) && !out.elements.empty() && files == 0)
            out.problems.push_back("Der Filter " + Quoted(run.facts.filter) +
                                   " passt auf keinen Anhang der " +
                                   std::to_string(out.elements.size()) + " Elemente.");
    }

    // The profile that takes the element at `p` out of the folder before
    // this one comes to it; none when it is still there.
    const std::string* Taker(const DryRunProfile& out, std::int32_t p, TDvObjInfos& infos) {
        std::string errStr;
        if (!david_->GetInfos(p, infos, errStr))
            return nullptr;
        const auto taker = taken_.find({FoldCase(out.source), ElementIdentity(infos)});
        return taker == taken_.end() ? nullptr : &taker->second;
    }

    // An element that an earlier profile of this run would move or delete
    // is no longer in the folder when the pass comes to this profile.
    std::optional<DryRunElement> TakenEarlier(const DryRunProfile& out, std::int32_t p) {
        TDvObjInfos infos;
        const std::string* taker = Taker(out, p, infos);
        if (!taker)
            return std::nullopt;
        DryRunElement element;
        Describe(infos, element);
        element.outcome = DryRunOutcome::Taken;
        element.folder = *taker;
        return element;
    }

    // The elements from position `p` on that the pass finds in the folder,
    // as it counts those it has not handled yet.
    std::int32_t LeftFrom(const DryRunProfile& out, std::int32_t p) {
        std::int32_t left = 0;
        for (std::int32_t q = p; q < david_->Count(); ++q) {
            TDvObjInfos infos;
            left += Taker(out, q, infos) ? 0 : 1;
        }
        return left;
    }

    void Take(const DryRunProfile& out, std::int32_t p) {
        TDvObjInfos infos;
        std::string errStr;
        if (david_->GetInfos(p, infos, errStr))
            taken_.emplace(std::make_pair(FoldCase(out.source), ElementIdentity(infos)), out.name);
    }

    static void Describe(const TDvObjInfos& infos, DryRunElement& element) {
        element.subject = infos.Betreff;
        element.sender = infos.Von;
        element.date = infos.Datum + (infos.Zeit.empty() ? "" : " " + infos.Zeit);
    }

    DryRunElement TestElement(ProfileRun& run, const DryRunProfile& out, std::int32_t p) {
        DryRunElement element;
        ElementRun el;
        std::string davidText;
        const bool extracted = ExtractFiles(*david_, run.mode, p, folder_->Path(), run.facts.filter,
                                            el.infos, davidText);
        el.extraction = JudgeExtraction(run.facts, extracted, davidText);
        std::string infoError;
        if (!david_->GetInfos(p, el.infos, infoError) || !infoError.empty())
            el.fieldsFailure = infoError;
        Describe(el.infos, element);
        const auto mask = run.profile.ELO()->Mask();
        if (!el.extraction.failed)
            for (const std::string& file : el.infos.FileNames)
                element.files.push_back(
                    DescribeFile(run.profile, *mask, run.archive, el.infos, file));
        if (!el.extraction.failed && !el.fieldsFailure) {
            el.hashed = HashFiles(el.infos.FileNames);
            el.known = KnownElement(run.facts.name, el.infos);
            MarkJournalled(el, element.files);
        }
        element.stickyNote = Shortened(StickyNoteText(*mask, el.infos));
        element.additionalText = Shortened(AdditionalTextOf(*mask, el.infos));
        Place(Decide(run, out, p, el, element.files), element);
        return element;
    }

    // Marks the files whose content the journal knows for this element.
    static void MarkJournalled(const ElementRun& el, std::vector<DryRunFile>& files) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const JournalDocument* doc = el.hashed[i].failure.empty()
                                             ? DocumentOfContent(el.known, el.hashed[i].hash)
                                             : nullptr;
            if (!doc)
                continue;
            files[i].archivedAs = doc->objId;
            files[i].searchFirst = SearchedFirst(*doc);
            // Only one without a record of what identifies it cannot be
            // searched for and sends its element to the error folder.
            files[i].inDoubt = doc->InDoubt() && !files[i].searchFirst;
        }
    }

    // Where the element goes, decided as the pass decides it, one step
    // after the other; marks the files the pass would store.
    Placement Decide(ProfileRun& run, const DryRunProfile& out, std::int32_t p, ElementRun& el,
                     std::vector<DryRunFile>& files) {
        if (!passEnded_.empty())
            return Stays(passEnded_);
        if (!run.verdict.leftAlone.empty())
            return Stays(run.verdict.leftAlone);
        if (!run.cut.empty())
            return Stays(run.cut);
        if (el.extraction.failed)
            return WhereItEnds(PlaceInErrorFolder(run.facts, el.extraction.failure), run.verdict);
        if (el.fieldsFailure)
            return WhereItEnds(PlaceInErrorFolder(run.facts, *el.fieldsFailure), run.verdict);
        if (el.known)
            if (auto settled = SettleDoubt(run, out, p, el.infos, *el.known))
                return *settled;
        FilesOutcome outcome;
        if (auto ended = TakeFiles(run, el, files, outcome))
            return *ended;
        return WhereItEnds(PlaceAfterFiles(run.facts, el.infos.Betreff, outcome), run.verdict);
    }

    // The element's files one after the other, as the pass takes them: a
    // content the journal knows is not stored again (in doubt, it sends the
    // element into Error), a new one is stored unless the archive would
    // refuse it. A mask line named twice ends the pass at the first new
    // file: where the element stays then.
    std::optional<Placement> TakeFiles(const ProfileRun& run, const ElementRun& el,
                                       std::vector<DryRunFile>& files, FilesOutcome& outcome) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            DryRunFile& file = files[i];
            if (!el.hashed[i].failure.empty()) {
                outcome.failures.push_back(el.hashed[i].failure);
                continue;
            }
            const JournalDocument* doc = DocumentOfContent(el.known, el.hashed[i].hash);
            if (doc && doc->InDoubt()) {
                outcome.doubtful.push_back({doc->id, 0, file.name, false});
            } else if (doc) {
                file.archivedAs = doc->objId;
                outcome.stored.push_back({doc->id, doc->objId, file.name, doc->scriptPending});
            } else if (!run.twiceNamedLines.empty()) {
                // The pass ends at the index values of the first new file.
                passEnded_ = PassFailedLine(
                    TwiceNamedMaskLineText(run.facts.name, run.twiceNamedLines.front()));
                return Stays(passEnded_);
            } else if (!run.archive.refusal.empty()) {
                outcome.failures.push_back(run.archive.refusal);
            } else {
                file.store = true;
                outcome.stored.push_back({0, 0, file.name, false});
            }
        }
        return std::nullopt;
    }

    // Documents an earlier pass left in doubt are searched for in the archive
    // first, with the pass's (reading) search: found, a document counts as
    // stored; not found, its file is new. Nothing when the element's files
    // come next.
    std::optional<Placement> SettleDoubt(ProfileRun& run, const DryRunProfile& out, std::int32_t p,
                                         const TDvObjInfos& infos, JournalElement& known) {
        auto& docs = known.documents;
        for (auto doc = docs.begin(); doc != docs.end();) {
            if (!SearchedFirst(*doc)) {
                ++doc;
                continue;
            }
            const Settlement settlement = qv::SettleDoubt(
                *doc, known.id, infos.Betreff, elo_.FindStoredDocument(*doc->fingerprint));
            switch (settlement.kind) {
            case Settlement::Kind::Stored:
                doc->objId = settlement.objId;
                ++doc;
                break;
            case Settlement::Kind::Abandoned:
                doc = docs.erase(doc);
                break;
            case Settlement::Kind::ToError:
                return WhereItEnds(PlaceInErrorFolder(run.facts, settlement.line), run.verdict);
            case Settlement::Kind::ServerLost:
                run.cut =
                    ServerLostLine(run.facts, settlement.line, LeftFrom(out, p), infos.Betreff);
                return Stays(run.cut);
            }
        }
        return std::nullopt;
    }

    static DryRunFile DescribeFile(const IXMLProfileType& profile, const IXMLMaskType& mask,
                                   const ArchiveCheck& archive, const TDvObjInfos& infos,
                                   const std::string& file) {
        DryRunFile out;
        out.name = FileNameOfPath(file);
        out.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, GetFileSizeByName(file)));
        try {
            out.shortName = ObjShortOf(profile, infos, file);
        } catch (...) {
            out.shortName = "Fehler beim ObjShort aufbauen: " + CurrentErrorText();
        }
        for (std::int32_t i = 0; i < mask.Count(); ++i) {
            const auto item = mask.index(i);
            DryRunIndexLine line;
            line.line = item->name();
            if (archive.lines && line.line >= 0 &&
                static_cast<std::size_t>(line.line) < archive.lines->size())
                line.lineName = (*archive.lines)[static_cast<std::size_t>(line.line)];
            line.value = ResolveItem(item->Text(), infos, file, FieldSet::IndexValues);
            out.indexLines.push_back(std::move(line));
        }
        return out;
    }

    const IXMLQvInbridgeType& config_;
    const DryRunContext& context_;
    DryRunReport report_;
    std::unique_ptr<PrivateTempFolder> folder_;
    TElo elo_;
    bool masksRead_ = false;
    // Why a pass would end before it comes to the elements still untested
    // (the line it ends with); empty: it would not.
    std::string passEnded_;
    std::unique_ptr<TDvApiWrapper> david_;
    std::unique_ptr<TImportJournal> journal_;
    // Elements that a profile of this run takes out of its folder: (folder,
    // element identity) -> the profile's name.
    std::map<std::pair<std::string, std::string>, std::string> taken_;
};

} // namespace

DryRunReport RunDryRun(const IXMLQvInbridgeType& config, const DryRunContext& context) {
    try {
        DryRun run(config, context);
        return run.Run();
    } catch (...) {
        DryRunReport report;
        report.problems.push_back("Der Profiltest ist abgebrochen: " + CurrentErrorText());
        return report;
    }
}

} // namespace qv
