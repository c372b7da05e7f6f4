#include "service/DryRun.h"

#include "common/ErrorText.h"
#include "common/PathText.h"
#include "common/Sha256.h"
#include "common/TextCase.h"
#include "common/U_misc.h"
#include "common/Utf.h"
#include "common/platform/RegularFile.h"
#include "config/ConfigFolder.h"
#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"
#include "journal/ImportJournal.h"
#include "service/ElementFields.h"
#include "service/EloLogin.h"
#include "common/MessageText.h"
#include "service/ProcessMode.h"
#include "service/StopRequest.h"
#include "service/TempFolders.h"
#include "service/U_ObjShort.h"
#include "service/U_RunImport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    bool duplicateLines = false;
};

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
        eloReady_ = LoginToElo();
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

    bool LoginToElo() {
        ConfigureElo(elo_, *config_.Global()->ELO()->IX(), context_.key, context_.configDir);
        // The run reports; it writes nothing, not even to the event log.
        elo_.SetWarningSink([](const std::string&) {});
        std::string errorText;
        if (!elo_.Login(errorText)) {
            report_.problems.push_back(
                "Die Anmeldung am Indexserver ist fehlgeschlagen: " + Sentence(errorText) +
                " Masken und Zielordner werden nicht geprüft.");
            return false;
        }
        elo_.readMasks(errorText);
        if (!errorText.empty()) {
            report_.problems.push_back("Die Masken des Archivs können nicht gelesen werden: " +
                                       errorText);
            return false;
        }
        return true;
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

    // Marks the files whose content the journal knows for this element.
    static void MarkStored(const JournalElement& known, const std::vector<std::string>& paths,
                           std::vector<DryRunFile>& files) {
        for (std::size_t i = 0; i < files.size() && i < paths.size(); ++i) {
            std::string hash;
            try {
                hash = Sha256OfFile(paths[i]);
            } catch (const std::exception&) {
                continue;
            }
            for (const JournalDocument& document : known.documents)
                if (document.hash == hash) {
                    // Only a document without a record of what identifies it
                    // cannot be looked up and sends its element to the error folder.
                    files[i].searchFirst = document.InDoubt() && document.fingerprint;
                    files[i].inDoubt = document.InDoubt() && !document.fingerprint;
                    files[i].archivedAs = document.objId;
                }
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
        const ProcessMode mode = ModeOf(out.process);
        if (mode.extraction == Extraction::Unknown)
            out.problems.push_back("Die Verarbeitungsart " + std::to_string(out.process) +
                                   " ist unbekannt (erlaubt sind 0, 1 und 2); jedes Element "
                                   "ginge in den Fehlerordner.");
        const ArchiveCheck archive = CheckArchive(profile, out);
        const std::string skipped = CheckDavidFolders(profile, out);
        if (david_->IsLoggedIn())
            ListElements(profile, mode, archive, skipped, out);
        return out;
    }

    ArchiveCheck CheckArchive(const IXMLProfileType& profile, DryRunProfile& out) {
        ArchiveCheck check;
        if (!eloReady_)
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
        CheckMaskLines(*profile.ELO()->Mask(), *check.lines, out, check);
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

    void CheckMaskLines(const IXMLMaskType& mask, const std::vector<std::string>& lines,
                        DryRunProfile& out, ArchiveCheck& check) {
        std::set<std::int32_t> seen;
        std::set<std::int32_t> reported;
        for (std::int32_t i = 0; i < mask.Count(); ++i) {
            const std::int32_t line = mask.index(i)->name();
            if (line < 0 || static_cast<std::size_t>(line) >= lines.size())
                out.problems.push_back("Die Maskenzeile " + std::to_string(line) +
                                       " gibt es in der Maske " + Quoted(out.maskName) +
                                       " nicht (sie hat " + std::to_string(lines.size()) +
                                       " Zeilen, gezählt ab 0).");
            if (!seen.insert(line).second && reported.insert(line).second) {
                out.problems.push_back("Die Maskenzeile " + std::to_string(line) +
                                       " ist mehrfach belegt; der Importlauf bricht beim ersten "
                                       "Element dieses Profils ab.");
                check.duplicateLines = true;
            }
        }
    }

    // Checks the David folders the profile names; the reason why a pass
    // would leave every element alone, or empty.
    std::string CheckDavidFolders(const IXMLProfileType& profile, DryRunProfile& out) {
        if (!david_->IsLoggedIn())
            return {};
        const auto tobit = profile.Tobit();
        const auto require = [&](const std::string& folder, const std::string& role) {
            if (!folder.empty() && !david_->FolderExists(folder))
                out.problems.push_back("Den " + role + " " + Quoted(folder) +
                                       " gibt es in David nicht.");
        };
        if (out.source.empty())
            out.problems.push_back("Es ist kein Quellordner eingetragen.");
        require(out.source, "Quellordner");
        if (tobit->Error().empty())
            out.problems.push_back("Es ist kein Fehlerordner (Error) eingetragen; ein Element "
                                   "mit Fehler bliebe in seinem Ordner.");
        require(tobit->Error(), "Fehlerordner (Error)");
        if (IsYes(tobit->Delete()))
            return {};
        if (tobit->Processed().empty()) {
            out.problems.push_back("Es ist kein Ordner für verarbeitete Elemente (Processed) "
                                   "eingetragen und Delete ist nicht \"yes\"; der Importlauf "
                                   "lässt die Elemente des Profils unberührt.");
            return "kein Ordner für verarbeitete Elemente eingetragen";
        }
        require(tobit->Processed(), "Ordner für verarbeitete Elemente (Processed)");
        return {};
    }

    void ListElements(const IXMLProfileType& profile, const ProcessMode& mode,
                      const ArchiveCheck& archive, const std::string& skipped, DryRunProfile& out) {
        const auto tobit = profile.Tobit();
        david_->FillItemList(out.source, mode.filter, tobit->Marker());
        for (const std::string& note : david_->ListingNotes())
            out.problems.push_back(note);
        std::size_t files = 0;
        for (std::int32_t p = 0; p < david_->Count() && !StopRequested; ++p) {
            folder_->Clear();
            if (auto earlier = TakenEarlier(out, p)) {
                out.elements.push_back(std::move(*earlier));
                continue;
            }
            out.elements.push_back(TestElement(profile, mode, archive, skipped, p));
            files += out.elements.back().files.size();
            if (out.elements.back().outcome != DryRunOutcome::Stays)
                // Moved or deleted, it is gone for the later profiles.
                Take(out, p);
        }
        folder_->Clear();
        if (mode.extraction == Extraction::Attachments && !tobit->Filter().empty() &&
            !out.elements.empty() && files == 0)
            out.problems.push_back("Der Filter " + Quoted(tobit->Filter()) +
                                   " passt auf keinen Anhang der " +
                                   std::to_string(out.elements.size()) + " Elemente.");
    }

    // An element that an earlier profile of this run would move or delete
    // is no longer in the folder when the pass comes to this profile.
    std::optional<DryRunElement> TakenEarlier(const DryRunProfile& out, std::int32_t p) {
        TDvObjInfos infos;
        std::string errStr;
        if (!david_->GetInfos(p, infos, errStr))
            return std::nullopt;
        const auto taker = taken_.find({FoldCase(out.source), ElementIdentity(infos)});
        if (taker == taken_.end())
            return std::nullopt;
        DryRunElement element;
        Describe(infos, element);
        element.outcome = DryRunOutcome::Taken;
        element.folder = taker->second;
        return element;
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

    DryRunElement TestElement(const IXMLProfileType& profile, const ProcessMode& mode,
                              const ArchiveCheck& archive, const std::string& skipped,
                              std::int32_t p) {
        DryRunElement element;
        TDvObjInfos infos;
        std::string extractError;
        const bool extracted = Extract(profile, mode, p, infos, extractError);
        std::string infoError;
        const bool described = david_->GetInfos(p, infos, infoError) && infoError.empty();
        Describe(infos, element);
        const auto mask = profile.ELO()->Mask();
        if (extracted)
            for (const std::string& file : infos.FileNames)
                element.files.push_back(DescribeFile(profile, *mask, archive, infos, file));
        if (extracted && described)
            if (const auto known = KnownElement(profile.name(), infos))
                MarkStored(*known, infos.FileNames, element.files);
        element.stickyNote = Shortened(StickyNoteText(*mask, infos));
        element.additionalText = Shortened(AdditionalTextOf(*mask, infos));
        const auto tobit = profile.Tobit();
        if (!skipped.empty())
            element.reason = skipped;
        else if (!extracted)
            SendToError(*tobit,
                        extractError.empty() ? "kein Anhang passt zum Filter" : extractError,
                        element);
        else if (!described)
            SendToError(*tobit, infoError, element);
        else
            Decide(*tobit, archive, element);
        return element;
    }

    bool Extract(const IXMLProfileType& profile, const ProcessMode& mode, std::int32_t p,
                 TDvObjInfos& infos, std::string& errStr) {
        switch (mode.extraction) {
        case Extraction::WholeElement:
            return david_->ExtractElement(p, infos, errStr, folder_->Path());
        case Extraction::Attachments: {
            const bool ok = david_->ExtractAttachments(p, infos, errStr, folder_->Path(),
                                                       profile.Tobit()->Filter());
            // A note beside a successful extraction is no reason for the error folder.
            if (ok)
                errStr.clear();
            return ok;
        }
        case Extraction::Unknown:
            break;
        }
        errStr = "Die Verarbeitungsart " + std::to_string(profile.process()) + " ist unbekannt.";
        return false;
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

    // Where an element whose files could be read would go, as the pass
    // decides it.
    static void Decide(const IXMLTobitType& tobit, const ArchiveCheck& archive,
                       DryRunElement& element) {
        const bool inDoubt = std::any_of(element.files.begin(), element.files.end(),
                                         [](const DryRunFile& f) { return f.inDoubt; });
        if (element.files.empty()) {
            element.reason = "keine Datei zu archivieren";
        } else if (inDoubt) {
            SendToError(tobit,
                        "ein früherer Lauf endete beim Speichern, bevor der Indexserver "
                        "antwortete; bitte im Archiv nachsehen",
                        element);
        } else if (archive.duplicateLines) {
            element.reason = "eine Maskenzeile ist mehrfach belegt";
        } else if (!archive.refusal.empty()) {
            SendToError(tobit, archive.refusal, element);
        } else if (IsYes(tobit.Delete())) {
            element.outcome = DryRunOutcome::Deleted;
        } else {
            element.outcome = DryRunOutcome::Processed;
            element.folder = tobit.Processed();
        }
    }

    static void SendToError(const IXMLTobitType& tobit, const std::string& reason,
                            DryRunElement& element) {
        element.outcome = DryRunOutcome::Error;
        element.folder = tobit.Error();
        element.reason = reason;
    }

    const IXMLQvInbridgeType& config_;
    const DryRunContext& context_;
    DryRunReport report_;
    std::unique_ptr<PrivateTempFolder> folder_;
    TElo elo_;
    bool eloReady_ = false;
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
