// The fault soak: the real service program imports a few hundred elements of
// three profiles over many passes while everything that can go wrong does:
// random faults at every Indexserver call and upload (SOAP faults, HTTP 500,
// dropped connections, answers too late), Indexserver restarts in the middle
// of a pass, a missing processed folder, elements David cannot move or delete,
// and the service killed at random moments, also while a check-in it sent is
// stored and its answer still on the way. After some clean passes every
// element must be accounted for exactly once: in the archive and processed
// (or deleted), or in the error folder, and no file archived twice.
//
//   fault_soak [--seed N] [--elements N] [--passes N] [--minutes M]
//              [--connections N] [--keep]
//
// Repeatable in what it injects (a fixed seed); the moments of kills and
// restarts depend on timing. Exit code 0 when nothing is lost or doubled.

#include "tests/support/FileContent.h"
#include "tests/support/ImmutableFile.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/ServiceSetup.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Options {
    unsigned seed = 1;
    int elements = 300;
    int passes = 60;
    int minutes = 30;
    // Global/ELO/IX/Connections; 0: the service's default.
    int connections = 0;
    bool keep = false;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " braucht einen Wert");
            return std::stoi(argv[++i]);
        };
        if (arg == "--seed")
            o.seed = static_cast<unsigned>(value());
        else if (arg == "--elements")
            o.elements = value();
        else if (arg == "--passes")
            o.passes = value();
        else if (arg == "--minutes")
            o.minutes = value();
        else if (arg == "--connections")
            o.connections = value();
        else if (arg == "--keep")
            o.keep = true;
        else
            throw std::invalid_argument("unbekannte Option " + arg);
    }
    return o;
}

// One profile of the soak and its David folders.
struct SoakProfile {
    ProfileSetup setup;
    char prefix;     // first letter of its element files
    std::string ext; // extension of its element files
    bool deletes;    // Delete="yes": finished elements are gone
};

// One element and what the archive must hold of it.
struct SoakElement {
    int index;
    std::size_t profile;
    std::string fileName;
    std::vector<std::string> archivedNames;
};

// Four digits at least, so that no element's name starts with another's.
std::string Number(int i) {
    std::string text = std::to_string(i);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

struct Counts {
    int passes = 0, cleanPasses = 0, rules = 0, kills = 0, killsWhileStoring = 0, restarts = 0,
        processedMissing = 0, immutable = 0;
};

// How the passes settled documents whose storing got no answer of its own,
// as their log lines tell.
struct Settlements {
    int found = 0, notFound = 0, several = 0, sentToErrorUnasked = 0;
};

Settlements SettlementsIn(const fs::path& logFolder) {
    Settlements s;
    for (const auto& entry : fs::directory_iterator(logFolder)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            s.found += line.find("die Suche im Archiv fand es als Dokument") != std::string::npos;
            s.notFound += line.find("die Suche im Archiv fand es nicht") != std::string::npos;
            s.several += line.find("die Suche im Archiv fand mehrere") != std::string::npos;
            s.sentToErrorUnasked +=
                line.find("Ein früherer Lauf endete beim Speichern") != std::string::npos;
        }
    }
    return s;
}

// Sidecars without their file, and notes or parked sidecars of a move or
// delete that were never finished, anywhere in the store.
std::vector<fs::path> SplitPairs(const fs::path& store) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(store)) {
        const std::string name = entry.path().filename().string();
        const bool leftover = name.ends_with(".moving") || name.ends_with(".deleting");
        const bool loneSidecar = entry.path().extension() == ".dvinfo" &&
                                 entry.path().stem().has_extension() &&
                                 !fs::exists(entry.path().parent_path() / entry.path().stem());
        if (leftover || loneSidecar)
            found.push_back(entry.path());
    }
    return found;
}

class FaultSoak {
public:
    explicit FaultSoak(const Options& options)
        : options_(options), random_(options.seed),
          // A work folder of its own, so that runs of two checkouts at once keep apart.
          work_("qv_fault_soak_" + std::to_string(options.seed)), root_(work_.Path()),
          stateDir_("QV_INBRIDGE_STATE_DIR", (root_ / "state").string()) {
        if (options_.keep)
            work_.Keep();
        for (const char* folder : {"state", "temp", "log", "store/Clients/Windows"})
            fs::create_directories(root_ / folder);
        WriteFile(root_ / "store/Clients/Windows/tobit!.ger", "[MarkFlags]\r\nFlag01=(Ohne)\r\n");
        standin_ = std::make_unique<StandinProcess>();
        profiles_ = MakeProfiles();
        for (const SoakProfile& p : profiles_)
            for (const std::string& folder : {p.setup.source, p.setup.processed, p.setup.error})
                if (!folder.empty())
                    fs::create_directories(Store(folder));
        canFreeze_ = ProbeImmutable();
    }

    ~FaultSoak() {
        frozen_.clear();
        standin_.reset();
    }

    int Run() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::minutes(options_.minutes);
        for (int i = 0; i < options_.elements; ++i)
            elements_.push_back(MakeElement(i));
        std::size_t added = 0;
        const std::size_t firstWave = elements_.size() * 6 / 10;
        for (; added < firstWave; ++added)
            AddToStore(elements_[added]);
        for (int pass = 0; pass < options_.passes && std::chrono::steady_clock::now() < deadline;
             ++pass) {
            // The rest arrives during the first half of the passes.
            const std::size_t due = firstWave + (elements_.size() - firstWave) *
                                                    std::min(pass + 1, options_.passes / 2 + 1) /
                                                    (options_.passes / 2 + 1);
            for (; added < due && added < elements_.size(); ++added)
                AddToStore(elements_[added]);
            TroubledPass();
        }
        for (; added < elements_.size(); ++added)
            AddToStore(elements_[added]);
        Calm();
        for (int i = 0; i < 3; ++i) {
            RunPass(std::nullopt, false);
            ++counts_.cleanPasses;
        }
        return Account();
    }

private:
    std::vector<SoakProfile> MakeProfiles() const {
        ProfileSetup mails;
        mails.name = "Mails";
        mails.source = "Eingang1";
        mails.processed = "Erledigt1";
        mails.error = "Fehler1";
        mails.commentAsStickyNote = "yes";
        mails.objShort = {"Betreff", " | ", "Dateiname"};
        mails.asScript = "Soak";
        mails.asUrl = standin_->AsUrl();
        ProfileSetup attachments = mails;
        attachments.name = "Anhaenge";
        attachments.process = "2";
        attachments.filter = "\\.pdf$";
        attachments.deleteFlag = "yes";
        attachments.source = "Eingang2";
        attachments.processed = "";
        attachments.error = "Fehler2";
        attachments.asScript = "";
        ProfileSetup faxes = mails;
        faxes.name = "Faxe";
        faxes.process = "1";
        faxes.source = "Eingang3";
        faxes.processed = "Erledigt3";
        faxes.error = "Fehler3";
        faxes.asScript = "";
        return {{mails, 'm', ".eml", false},
                {attachments, 'a', ".eml", true},
                {faxes, 'f', ".001", false}};
    }

    fs::path Store(const std::string& folder) const { return root_ / "store/archive" / folder; }

    SoakElement MakeElement(int i) {
        const std::size_t profile = static_cast<std::size_t>(i) % profiles_.size();
        const SoakProfile& p = profiles_[profile];
        const std::string subject = "Soak-" + Number(i);
        SoakElement element{i, profile, std::string(1, p.prefix) + Number(i) + p.ext, {}};
        if (p.setup.process == "0")
            element.archivedNames = {subject + " | " + subject + ".eml"};
        else if (p.setup.process == "1")
            element.archivedNames = {subject + " | " + subject + ".tif"};
        else
            for (int k = 1; k <= 1 + i % 3; ++k)
                element.archivedNames.push_back(subject + " | b" + Number(i) + "_" +
                                                std::to_string(k) + ".pdf");
        return element;
    }

    void AddToStore(const SoakElement& e) {
        const SoakProfile& p = profiles_[e.profile];
        const fs::path file = Store(p.setup.source) / e.fileName;
        const std::string subject = "Soak-" + Number(e.index);
        if (p.setup.process == "1") {
            WriteFile(file, std::string("II*\0\x08\0\0\0", 8) + "Fax " + subject);
            WriteFile(file.string() + ".dvinfo", "Subject=" + subject + "\r\nSRFrom=0761 " +
                                                     std::to_string(e.index) + "\r\nComment=Fax " +
                                                     std::to_string(e.index) + "\r\n");
            return;
        }
        MailSetup mail;
        mail.subject = subject;
        mail.date = "Wed, 11 Mar 2026 " + std::to_string(10 + e.index / 3600 % 10) + ":" +
                    Number(e.index / 60 % 60).substr(2) + ":" + Number(e.index % 60).substr(2) +
                    " +0100";
        mail.body = "Inhalt " + subject;
        if (p.setup.process == "2")
            for (int k = 1; k <= 1 + e.index % 3; ++k)
                mail.attachments.push_back(
                    {"b" + Number(e.index) + "_" + std::to_string(k) + ".pdf",
                     "PDF " + subject + " " + std::to_string(k)});
        WriteFile(file, MailText(mail));
        if (e.index % 2 == 1)
            WriteFile(file.string() + ".dvinfo", "Comment=Notiz " + subject + "\r\n");
    }

    void WriteConfig() const {
        GlobalSetup global;
        global.ixUrl = standin_->IxUrl();
        global.timeoutSec = "2";
        if (options_.connections > 0)
            global.connections = std::to_string(options_.connections);
        global.tempFolder = root_ / "temp";
        global.logFolder = root_ / "log";
        global.davidRoot = root_ / "store";
        std::vector<ProfileSetup> setups;
        for (const SoakProfile& p : profiles_)
            setups.push_back(p.setup);
        WriteServiceConfig(root_ / "Config.xml", global, setups);
    }

    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

    std::vector<std::string> RandomRules() {
        static const std::vector<std::string> kOps = {
            "login",         "alive",        "createDoc", "checkinDocBegin",
            "checkinDocEnd", "checkinNotes", "upload",    "getConstants"};
        // Faults in place of a call, and answers that go wrong after the
        // server acted on it (a gateway's error, an HTML page, a lost or late
        // answer).
        static const std::vector<std::string> kInds = {
            "fault",         "http500",    "http500",    "drop",
            "drop",          "delay:400",  "delay:3000", "after-502",
            "after-html200", "after-drop", "after-500",  "after-delay:3000"};
        std::vector<std::string> rules;
        for (const std::string& op : kOps)
            if (Chance(0.2))
                rules.push_back(op + ":" + std::to_string(Between(1, 12)) + ":" +
                                kInds[static_cast<std::size_t>(
                                    Between(0, static_cast<int>(kInds.size()) - 1))]);
        return rules;
    }

    // Some elements cannot be moved or deleted for a while (immutable files).
    void FreezeSomeElements() {
        frozen_.clear();
        if (!canFreeze_ || !Chance(0.4))
            return;
        for (const SoakProfile& p : profiles_)
            for (const auto& entry : fs::directory_iterator(Store(p.setup.source)))
                if (entry.path().extension() != ".dvinfo" && Chance(0.25))
                    if (ImmutableFile frozen(entry.path()); frozen.Held()) {
                        frozen_.push_back(std::move(frozen));
                        ++counts_.immutable;
                    }
    }

    void TroubledPass() {
        auto rules = RandomRules();
        // Now and then the service dies while a check-in it sent is stored
        // and its answer is still on the way.
        const bool killWhileStoring = Chance(0.2);
        const int storingCall = Between(1, 6);
        if (killWhileStoring)
            rules.push_back("checkinDocEnd:" + std::to_string(storingCall) + ":after-delay:20000");
        counts_.rules += static_cast<int>(rules.size());
        standin_->SetFaults(rules);
        const bool hideProcessed = Chance(0.15);
        if (hideProcessed) {
            fs::rename(Store("Erledigt1"), Store("Erledigt1.weg"));
            ++counts_.processedMissing;
        }
        FreezeSomeElements();
        std::optional<std::chrono::milliseconds> killAfter;
        if (killWhileStoring)
            RunPassKilledWhileStoring(storingCall);
        else {
            if (Chance(0.3))
                killAfter = std::chrono::milliseconds(Between(30, 1500));
            RunPass(killAfter, Chance(0.1));
        }
        if (hideProcessed)
            fs::rename(Store("Erledigt1.weg"), Store("Erledigt1"));
        ++counts_.passes;
    }

    void Calm() {
        standin_->SetFaults({});
        frozen_.clear();
    }

    // One pass of the service; killed after `killAfter`, the stand-in
    // restarted in the middle when `restart` is set.
    void RunPass(std::optional<std::chrono::milliseconds> killAfter, bool restart) {
        WriteConfig();
        std::vector<std::string> args = {"--config-dir", root_.string()};
        if (!killAfter)
            args.insert(args.begin(), "--once");
        ServiceProgram program(args, root_ / "out.txt");
        if (restart) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(20, 600)));
            standin_->Restart();
            ++counts_.restarts;
        }
        if (killAfter) {
            std::this_thread::sleep_for(*killAfter);
            program.Kill();
            program.Wait();
            ++counts_.kills;
            return;
        }
        if (program.Wait(std::chrono::minutes(5)) < 0)
            std::fprintf(stderr, "fault_soak: ein Lauf endete nicht binnen 5 Minuten\n");
    }

    // A pass killed while the stand-in holds back the answer to the
    // `call`-th check-in after storing its document (within the client's
    // timeout); a pass that never gets there runs to its end.
    void RunPassKilledWhileStoring(int call) {
        WriteConfig();
        const int before = CheckinCalls();
        ServiceProgram program({"--config-dir", root_.string()}, root_ / "out.txt");
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        while (CheckinCalls() < before + call && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (CheckinCalls() >= before + call) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(50, 1500)));
            ++counts_.killsWhileStoring;
        }
        program.Kill();
        program.Wait();
        ++counts_.kills;
    }

    int CheckinCalls() const {
        const auto calls = standin_->Calls();
        const auto it = calls.find("checkinDocEnd");
        return it == calls.end() ? 0 : it->second;
    }

    // Where an element is now: the folders whose files carry its name (a
    // clash in a target folder appends "_1", "_2", ...).
    std::vector<std::string> Locations(const SoakElement& e) const {
        const SoakProfile& p = profiles_[e.profile];
        const std::string stem = fs::path(e.fileName).stem().string();
        std::vector<std::string> found;
        for (const std::string& folder : {p.setup.source, p.setup.processed, p.setup.error}) {
            if (folder.empty())
                continue;
            for (const auto& entry : fs::directory_iterator(Store(folder))) {
                const std::string name = entry.path().filename().string();
                if (entry.path().extension() == p.ext && name.rfind(stem, 0) == 0)
                    found.push_back(folder);
            }
        }
        return found;
    }

    int Account() {
        std::map<std::string, int> archived;
        for (const auto& entry : standin_->Entries())
            ++archived[entry.name];
        int finished = 0, inError = 0, lost = 0, duplicates = 0, left = 0, misplaced = 0;
        for (const SoakElement& e : elements_) {
            const SoakProfile& p = profiles_[e.profile];
            int stored = 0;
            bool doubled = false;
            for (const std::string& name : e.archivedNames) {
                stored += archived[name] > 0 ? 1 : 0;
                doubled = doubled || archived[name] > 1;
            }
            const bool complete = stored == static_cast<int>(e.archivedNames.size());
            const auto where = Locations(e);
            const auto report = [&](const char* what) {
                std::printf("  %s: Soak-%s (%s), %d von %zu Dateien archiviert, Ordner:", what,
                            Number(e.index).c_str(), p.setup.name.c_str(), stored,
                            e.archivedNames.size());
                for (const auto& w : where)
                    std::printf(" %s", w.c_str());
                std::printf("\n");
            };
            if (doubled) {
                ++duplicates;
                report("doppelt");
            }
            if (where.size() > 1) {
                ++misplaced;
                report("mehrfach vorhanden");
            } else if (where.empty()) {
                if (p.deletes && complete)
                    ++finished;
                else {
                    ++lost;
                    report("verloren");
                }
            } else if (where[0] == p.setup.error) {
                ++inError;
            } else if (where[0] == p.setup.source) {
                ++left;
                report("noch im Eingang");
            } else if (complete) {
                ++finished;
            } else {
                ++lost;
                report("verloren");
            }
        }
        const auto split = SplitPairs(root_ / "store/archive");
        for (const auto& path : split)
            std::printf("  getrennt: %s\n", path.c_str());
        std::size_t files = 0;
        for (const SoakElement& e : elements_)
            files += e.archivedNames.size();
        std::printf("Fault soak, seed %u: %zu elements (%zu files), %d passes with faults + %d "
                    "clean, %d fault rules, %d kills, %d Indexserver restarts, %d passes without "
                    "the processed folder, %d elements frozen for a pass%s\n",
                    options_.seed, elements_.size(), files, counts_.passes, counts_.cleanPasses,
                    counts_.rules, counts_.kills, counts_.restarts, counts_.processedMissing,
                    counts_.immutable, canFreeze_ ? "" : " (chattr not available)");
        std::printf("Result: %d archived and finished, %d in the error folder, %d lost, %d "
                    "duplicates, %d left in the source folder, %d in two places, %zu files apart "
                    "from their pair; %zu documents in the archive\n",
                    finished, inError, lost, duplicates, left, misplaced, split.size(),
                    standin_->Entries().size());
        // Every document in doubt is settled by asking the archive; none goes
        // to the error folder only because nobody asked.
        const Settlements settled = SettlementsIn(root_ / "log");
        std::printf("In doubt: %d kills while storing; settled by the archive: %d found, %d not "
                    "found, %d found several times; %d sent to the error folder unasked\n",
                    counts_.killsWhileStoring, settled.found, settled.notFound, settled.several,
                    settled.sentToErrorUnasked);
        if (options_.keep)
            std::printf("Work folder: %s\n", root_.c_str());
        const bool doubtSettled = settled.several == 0 && settled.sentToErrorUnasked == 0;
        return lost == 0 && duplicates == 0 && left == 0 && misplaced == 0 && split.empty() &&
                       doubtSettled
                   ? 0
                   : 1;
    }

    // Whether files can be made immutable here (root on a file system that
    // knows the flag).
    bool ProbeImmutable() {
        const fs::path probe = root_ / "probe";
        WriteFile(probe, "x");
        std::error_code ec;
        bool held = false;
        if (const ImmutableFile frozen(probe); frozen.Held())
            held = !fs::remove(probe, ec);
        fs::remove(probe, ec);
        return held;
    }

    Options options_;
    std::mt19937 random_;
    TempFolder work_;
    fs::path root_;
    ScopedEnv stateDir_;
    std::unique_ptr<StandinProcess> standin_;
    std::vector<SoakProfile> profiles_;
    std::vector<SoakElement> elements_;
    std::vector<ImmutableFile> frozen_;
    bool canFreeze_ = false;
    Counts counts_;
};

} // namespace
} // namespace qv::test

int main(int argc, char** argv) {
    try {
        const auto options = qv::test::ParseOptions(argc, argv);
        qv::test::FaultSoak soak(options);
        return soak.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fault_soak: %s\n", e.what());
        return 2;
    }
}
