// A backlog: one David folder of 100,000 small e-mails (mode 0) and one
// import pass against the Indexserver stand-in on loopback. Prints, each
// against its target:
//   - the listing alone: FillItemList on a TDvApiWrapper in a process of its
//     own, time and resident memory per element;
//   - the pass: time from its start to the first stored document, documents
//     per second, resident memory at the first document, every few seconds
//     after it and its peak.
// By default the pass is ended with StopRequested once it has run for a while
// after the first document, as a service stop ends it; the element in hand is
// finished first.
//
//   backlog_bench [ELEMENTS [SECONDS]]
//
// ELEMENTS (100000): the folder's size. SECONDS (20): how long the pass runs
// after its first document; 0 lets it go through the whole folder.
//
//   backlog_bench --list STORE   (internal) lists the folder in a fresh process

#include "bench/service/FreshJournal.h"
#include "common/U_Log.h"
#include "common/platform/Process.h"
#include "config/U_Secure.h"
#include "config/config.h"
#include "david/DvPlatformBackend.h"
#include "david/U_DvApiWrapper.h"
#include "service/ProcessMode.h"
#include "service/StopRequest.h"
#include "service/U_RunImport.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/ProcessUsage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// Targets of a backlog of 100,000 elements.
constexpr double kFirstDocumentTargetSeconds = 2.0;
constexpr double kResidentTargetMiB = 64.0;
constexpr double kFlatTargetMiB = 4.0;
constexpr double kListingTargetMicros = 50.0;

// How often the pass's memory is looked at after its first document, and how
// often before it whether the first document is stored.
constexpr auto kSampleEvery = std::chrono::seconds(2);
constexpr auto kFirstDocumentPoll = std::chrono::milliseconds(10);
constexpr auto kChildLimit = std::chrono::minutes(10);
constexpr std::size_t kSamplesShown = 12;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double MiB(long kib) {
    return kib / 1024.0;
}

// About 700 bytes: headers and a short text, as most mail is.
std::string Mail(int n) {
    std::ostringstream mail;
    mail << "From: Absender " << n << " <absender" << n << "@example.com>\r\n"
         << "To: Erika Mustermann <erika@example.com>\r\n"
         << "Subject: Rechnung " << n << "\r\n"
         << "Date: Tue, 10 Mar 2026 09:15:30 +0100\r\n"
         << "Message-ID: <" << n << ".backlog@example.com>\r\n"
         << "MIME-Version: 1.0\r\n"
         << "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int line = 0; line < 8; ++line)
        mail << "Sehr geehrte Damen und Herren, dies ist Zeile " << line << ".\r\n";
    return mail.str();
}

void MakeStore(const fs::path& root, int mails) {
    fs::remove_all(root);
    test::WriteFile(root / "Clients/Windows/tobit!.ger", "[MarkFlags]\r\nFlag01=(Ohne)\r\n");
    fs::create_directories(root / "archive/Erledigt");
    fs::create_directories(root / "archive/Fehler");
    const fs::path inbox = root / "archive/Eingang";
    fs::create_directories(inbox);
    char name[32];
    for (int n = 0; n < mails; ++n) {
        std::snprintf(name, sizeof name, "%06d.eml", n);
        test::WriteFile(inbox / name, Mail(n));
    }
}

std::string ConfigText(const fs::path& work, const std::string& ixUrl) {
    std::ostringstream xml;
    xml << "<qvInbridge><Global><ELO><IX><User>Administrator</User><Password>"
        << EncryptText(std::string("elo"), kBuiltInPasswordKey.e, kBuiltInPasswordKey.n)
        << "</Password><WSDL>" << ixUrl << "</WSDL></IX></ELO>"
        << "<TempFileFolder>" << (work / "temp").string() << "</TempFileFolder>"
        << "<Log><Folder>" << (work / "log").string() << "</Folder><Level>2</Level></Log>"
        << "<David><Root>" << (work / "store").string() << "</Root></David></Global>"
        << "<profiles><profile name=\"Backlog\" process=\"0\" active=\"yes\">"
        << "<Tobit Delete=\"no\"><Source>Eingang</Source><Processed>Erledigt</Processed>"
        << "<Error>Fehler</Error><Filter/><Marker>0</Marker></Tobit>"
        << "<ELO><DestinationObjId>100</DestinationObjId>"
        << "<Mask value=\"5\" commentAsStickyNote=\"no\" BodyTextAsAdditionaltext=\"no\">"
        << "<index name=\"0\">Von</index><index name=\"1\">An</index>"
        << "<index name=\"3\">Betreff</index><index name=\"4\">Datum</index></Mask>"
        << "<ObjShort><index name=\"0\">Betreff</index></ObjShort>"
        << "<ASScript/><ASURL/></ELO></profile></profiles></qvInbridge>";
    return xml.str();
}

DvBackendFactory StoreFactory(const fs::path& store) {
    return DefaultDvBackendFactory({store.string(), {}, {}});
}

// Child: lists the folder twice and prints "<count> <first us> <second us>
// <KiB before> <KiB after the first listing>".
int ListingChild(const fs::path& store) {
    TDvApiWrapper david(StoreFactory(store));
    const std::string marker = "0";
    const long before = test::ResidentMemoryKib();
    auto start = Clock::now();
    david.FillItemList("Eingang", ModeOf(0).filter, marker);
    const double first = Seconds(Clock::now() - start);
    const long listed = test::ResidentMemoryKib();
    start = Clock::now();
    david.FillItemList("Eingang", ModeOf(0).filter, marker);
    const double second = Seconds(Clock::now() - start);
    std::cout << david.Count() << " " << first * 1e6 << " " << second * 1e6 << " " << before << " "
              << listed << std::endl;
    return 0;
}

struct Listing {
    int count = 0;
    double firstMicros = 0, secondMicros = 0;
    long beforeKib = 0, listedKib = 0;
};

Listing MeasureListing(const fs::path& store) {
    test::ChildProcess child({platform::ProgramPath(), "--list", store.string()},
                             test::OutputToPipe{});
    std::istringstream line(child.ReadLine(kChildLimit).value_or(""));
    Listing l;
    if (!(line >> l.count >> l.firstMicros >> l.secondMicros >> l.beforeKib >> l.listedKib))
        throw std::runtime_error("the listing child gave no figures");
    return l;
}

struct Sample {
    double seconds = 0;
    long rssKib = 0;
    long moved = 0;
};

// Elements the pass has moved into the processed folder so far.
long MovedSoFar(const fs::path& folder) {
    long count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

// Watches a running pass from a thread of its own: when its first document
// is stored, then its memory every few seconds; asks it to stop once it has
// run `limit` past its first document (zero: never).
class PassWatch {
public:
    PassWatch(const test::StandinProcess& standin, fs::path processed, std::chrono::seconds limit)
        : standin_(standin), processed_(std::move(processed)), limit_(limit) {}

    void Start() {
        start_ = Clock::now();
        thread_ = std::thread([this] { Watch(); });
    }
    void PassEnded() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    Clock::time_point StartTime() const { return start_; }
    std::optional<double> FirstDocument() const { return firstDocument_; }
    const std::vector<Sample>& Samples() const { return samples_; }
    bool Stopped() const { return stopped_; }

private:
    // Waits `d` unless the pass ends first; false when it ended.
    bool WaitFor(Clock::duration d) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, d, [this] { return ended_; });
    }

    void Take() {
        samples_.push_back(
            {Seconds(Clock::now() - start_), test::ResidentMemoryKib(), MovedSoFar(processed_)});
    }

    void Watch() {
        while (WaitFor(kFirstDocumentPoll)) {
            const auto calls = standin_.Calls();
            const auto done = calls.find("checkinDocEnd");
            if (done != calls.end() && done->second > 0) {
                firstDocument_ = Seconds(Clock::now() - start_);
                Take();
                break;
            }
        }
        if (!firstDocument_)
            return;
        const auto first = Clock::now();
        while (WaitFor(kSampleEvery)) {
            Take();
            if (limit_.count() > 0 && Clock::now() - first >= limit_ && !stopped_) {
                StopRequested = true;
                stopped_ = true;
            }
        }
    }

    const test::StandinProcess& standin_;
    fs::path processed_;
    std::chrono::seconds limit_;
    Clock::time_point start_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false;
    std::optional<double> firstDocument_;
    std::vector<Sample> samples_;
    bool stopped_ = false;
};

struct Pass {
    double seconds = 0;
    std::optional<double> firstDocument;
    std::vector<Sample> samples;
    long beforeKib = 0, peakKib = 0;
    std::size_t stored = 0;
    bool stopped = false;
};

Pass RunPass(const fs::path& work, std::chrono::seconds limit) {
    test::StandinProcess standin;
    const auto doc = TQvInbridgeDocument::LoadFromText(ConfigText(work, standin.IxUrl()),
                                                       (work / "Config.xml").string());
    TLog log((work / "log").string(), 2);
    log.SetUseTime(true);
    const std::string journal = (work / "journal.sqlite").string();
    bench::FreshJournal(journal);
    const PassContext context{kBuiltInPasswordKey, work, journal,
                              (work / "last-pass.json").string(), DefaultDvBackendFactory};
    StopRequested = false;
    Pass pass;
    pass.beforeKib = test::ResidentMemoryKib();
    test::ResetPeakMemory();
    PassWatch watch(standin, work / "store/archive/Erledigt", limit);
    watch.Start();
    RunImport(doc.Root(), log, context);
    pass.seconds = Seconds(Clock::now() - watch.StartTime());
    watch.PassEnded();
    pass.firstDocument = watch.FirstDocument();
    pass.samples = watch.Samples();
    // The kernel's peak may lag behind a sample taken just before.
    pass.peakKib = test::PeakMemoryKib();
    for (const Sample& s : pass.samples)
        pass.peakKib = std::max(pass.peakKib, s.rssKib);
    pass.stopped = watch.Stopped();
    StopRequested = false;
    const auto calls = standin.Calls();
    const auto done = calls.find("checkinDocEnd");
    pass.stored = done == calls.end() ? 0 : static_cast<std::size_t>(done->second);
    return pass;
}

const char* Verdict(bool met) {
    return met ? "" : "  ** over target **";
}

void PrintListing(const Listing& l, int elements) {
    const double perElement = l.firstMicros / std::max(1, l.count);
    const double bytes = (l.listedKib - l.beforeKib) * 1024.0 / std::max(1, l.count);
    std::printf("Listing (FillItemList of %d elements, a process of its own):\n", elements);
    std::printf("  %d listed in %.0f ms = %.1f us per element (target <= %.0f)%s; "
                "listed again: %.1f us per element\n",
                l.count, l.firstMicros / 1000, perElement, kListingTargetMicros,
                Verdict(perElement <= kListingTargetMicros), l.secondMicros / std::max(1, l.count));
    std::printf("  resident memory %.1f MiB before, %.1f MiB after = %.0f bytes per element\n",
                MiB(l.beforeKib), MiB(l.listedKib), bytes);
    if (l.count != elements)
        std::printf("  ** listed %d of %d elements **\n", l.count, elements);
}

void PrintPass(const Pass& p, int elements, std::chrono::seconds limit) {
    std::printf("Pass (mode 0, whole e-mails, against the stand-in):\n");
    if (!p.firstDocument) {
        std::printf("  ** no document stored in %.1f s **\n", p.seconds);
        return;
    }
    const double first = *p.firstDocument;
    std::printf("  first document stored %.2f s after the pass's start (target < %.1f)%s\n", first,
                kFirstDocumentTargetSeconds, Verdict(first < kFirstDocumentTargetSeconds));
    const double after = p.seconds - first;
    std::printf("  %zu documents in %.1f s = %.0f documents/s from the start, %.0f documents/s "
                "after the first\n",
                p.stored, p.seconds, p.stored / p.seconds,
                after > 0 ? (p.stored - 1) / after : 0.0);
    if (p.stopped)
        std::printf("  the pass was ended with StopRequested %lld s after its first document "
                    "(\"backlog_bench %d 0\" runs it through the whole folder)\n",
                    static_cast<long long>(limit.count()), elements);
    // A dozen of the samples at most, evenly spread, the last one always.
    std::printf(
        "  resident memory in MiB at seconds after the start (elements moved so far):\n   ");
    const std::size_t step = (p.samples.size() + kSamplesShown - 1) / kSamplesShown;
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const Sample& s = p.samples[i];
        if (i % step == 0 || i + 1 == p.samples.size())
            std::printf(" %.1f@%.0fs(%ld)", MiB(s.rssKib), s.seconds, s.moved);
    }
    std::printf("\n");
    const auto [low, high] =
        std::minmax_element(p.samples.begin(), p.samples.end(),
                            [](const Sample& a, const Sample& b) { return a.rssKib < b.rssKib; });
    std::printf("  resident memory %.1f MiB before the pass, %.1f MiB at the first document, "
                "peak %.1f MiB (target < %.0f)%s\n",
                MiB(p.beforeKib), MiB(p.samples.front().rssKib), MiB(p.peakKib), kResidentTargetMiB,
                Verdict(MiB(p.peakKib) < kResidentTargetMiB));
    const double spread = MiB(high->rssKib - low->rssKib);
    std::printf("  from the first document on it spans %.1f MiB (flat: target <= %.0f)%s\n", spread,
                kFlatTargetMiB, Verdict(spread <= kFlatTargetMiB));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--list")
        return ListingChild(argv[2]);
    const int elements = argc > 1 ? std::stoi(argv[1]) : 100000;
    const std::chrono::seconds limit(argc > 2 ? std::stoi(argv[2]) : 20);
    const qv::test::TempFolder folder("qv_backlog_bench");
    const fs::path& work = folder.Path();
    try {
        const auto made = Clock::now();
        MakeStore(work / "store", elements);
        std::printf("Folder of %d e-mails made in %.1f s\n", elements,
                    Seconds(Clock::now() - made));
        PrintListing(MeasureListing(work / "store"), elements);
        std::fflush(stdout);
        PrintPass(RunPass(work, limit), elements, limit);
        // Removing the folders may take a while after a long pass.
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backlog_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
