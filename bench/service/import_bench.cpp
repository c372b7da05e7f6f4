// One import pass end to end against the Indexserver stand-in on loopback,
// compared in the same run with a floor: the five calls a document took
// before (alive, createDoc, checkinDocBegin, upload, checkinDocEnd), one at a
// time, bare, without David, journal and log.
//
// 1. Loopback: 1,000 e-mails checked in whole (mode 0) and 300 e-mails with
//    three matching attachments each (mode 2), with one connection and with
//    four: wall time, CPU per document, resident memory.
// 2. Round trips: ROUND_TRIP_MAILS e-mails (mode 0) behind a stand-in that
//    takes 0, 2 and 5 ms for every SOAP call and upload, as a real
//    Indexserver over a network does: documents per second of the floor and
//    of the pass with one and with four connections.
// 3. The journal alone, then the system calls per document of the pass and
//    of the floor in rounds of their own (counting slows every call).
//
//   import_bench [MAILS [ATTACHMENT_MAILS [ROUND_TRIP_MAILS]]]

#include "bench/service/FreshJournal.h"
#include "common/U_Log.h"
#include "config/U_Secure.h"
#include "config/config.h"
#include "david/DvPlatformBackend.h"
#include "elo/U_ELO.h"
#include "journal/ImportJournal.h"
#include "service/U_RunImport.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/platform/ProcessUsage.h"
#include "tests/support/platform/SyscallCounter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qv;
using qv::test::CpuSeconds;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> DelayArgs(int ms) {
    std::vector<std::string> args;
    if (ms <= 0)
        return args;
    for (const char* op : {"alive", "createDoc", "checkinDocBegin", "upload", "checkinDocEnd"}) {
        args.push_back("--fault");
        args.push_back(std::string(op) + ":*:delay:" + std::to_string(ms));
    }
    return args;
}

constexpr std::size_t kAttachmentBytes = 10 * 1024;

std::string Attachment(int n, int k) {
    // Base64 text of a fixed size; the content does not matter to the import.
    std::string body;
    const std::string line = "JVBERi0xLjQKJSBSZWNobnVuZyA" + std::to_string(n * 10 + k);
    while (body.size() < kAttachmentBytes)
        body += line.substr(0, 60) + std::string(76 - std::min<std::size_t>(60, line.size()), 'A') +
                "\r\n";
    return body;
}

std::string Mail(int n, int attachments) {
    std::ostringstream mail;
    mail << "From: Absender " << n << " <absender" << n << "@example.com>\r\n"
         << "To: Erika Mustermann <erika@example.com>\r\n"
         << "Subject: Rechnung " << n << "\r\n"
         << "Date: Tue, 10 Mar 2026 09:15:30 +0100\r\n"
         << "MIME-Version: 1.0\r\n";
    if (attachments == 0) {
        mail << "Content-Type: text/plain; charset=utf-8\r\n\r\n";
        for (int line = 0; line < 100; ++line)
            mail << "Sehr geehrte Damen und Herren, dies ist Zeile " << line << ".\r\n";
        return mail.str();
    }
    mail << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         << "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei die Belege.\r\n";
    for (int k = 0; k < attachments; ++k)
        mail << "--b\r\nContent-Type: application/pdf\r\n"
             << "Content-Disposition: attachment; filename=\"Beleg" << n << "_" << k
             << ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             << Attachment(n, k);
    mail << "--b--\r\n";
    return mail.str();
}

fs::path MakeStore(const fs::path& root, int mails, int attachments) {
    fs::remove_all(root);
    test::WriteFile(root / "Clients/Windows/tobit!.ger", "[MarkFlags]\r\nFlag01=(Ohne)\r\n");
    fs::create_directories(root / "archive/Erledigt");
    fs::create_directories(root / "archive/Fehler");
    char name[32];
    for (int n = 0; n < mails; ++n) {
        std::snprintf(name, sizeof name, "%05d.eml", n);
        test::WriteFile(root / "archive/Eingang" / name, Mail(n, attachments));
    }
    return root;
}

std::string ConfigText(const fs::path& work, const std::string& ixUrl, int process,
                       int connections) {
    std::ostringstream xml;
    xml << "<qvInbridge><Global><ELO><IX><User>Administrator</User><Password>"
        << EncryptText(std::string("elo"), kBuiltInPasswordKey.e, kBuiltInPasswordKey.n)
        << "</Password><WSDL>" << ixUrl << "</WSDL><Connections>" << connections
        << "</Connections></IX></ELO>"
        << "<TempFileFolder>" << (work / "temp").string() << "</TempFileFolder>"
        << "<Log><Folder>" << (work / "log").string() << "</Folder><Level>2</Level></Log>"
        << "<David><Root>" << (work / "store").string() << "</Root></David></Global>"
        << "<profiles><profile name=\"Bench\" process=\"" << process << "\" active=\"yes\">"
        << "<Tobit Delete=\"no\"><Source>Eingang</Source><Processed>Erledigt</Processed>"
        << "<Error>Fehler</Error><Filter>\\.pdf$</Filter><Marker>0</Marker></Tobit>"
        << "<ELO><DestinationObjId>100</DestinationObjId>"
        << "<Mask value=\"5\" commentAsStickyNote=\"no\" BodyTextAsAdditionaltext=\"no\">"
        << "<index name=\"0\">Von</index><index name=\"1\">An</index>"
        << "<index name=\"3\">Betreff</index><index name=\"4\">Datum</index></Mask>"
        << "<ObjShort><index name=\"0\">Betreff</index><index name=\"1\"> - </index>"
        << "<index name=\"2\">Dateiname</index></ObjShort>"
        << "<ASScript/><ASURL/></ELO></profile></profiles></qvInbridge>";
    return xml.str();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Wall and CPU time of one measured stretch, and its system calls while
// they are counted (else -1).
struct Cost {
    double wall = 0;
    double cpu = 0;
    std::int64_t syscalls = -1;
};

template <typename F> Cost Measured(F&& work) {
    const std::int64_t syscallsStart = test::SyscallsSoFar();
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    work();
    Cost cost{Seconds(Clock::now() - start), CpuSeconds() - cpuStart};
    if (syscallsStart >= 0)
        cost.syscalls = test::SyscallsSoFar() - syscallsStart;
    return cost;
}

Cost Best(const Cost& a, const Cost& b) {
    return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu), std::min(a.syscalls, b.syscalls)};
}

// Checks the given files in with the five calls per document, one at a time.
Cost FloorCost(const std::string& ixUrl, const std::vector<fs::path>& files) {
    TElo elo;
    elo.SetIXUrl(ixUrl);
    elo.SetUsername("Administrator");
    elo.SetPassword("elo");
    std::string error;
    if (!elo.Login(error))
        throw std::runtime_error("Anmeldung: " + error);
    const Cost cost = Measured([&] {
        for (const fs::path& file : files) {
            elo.IndexVals = {{0, "Absender <a@example.com>"},
                             {1, "Erika Mustermann <erika@example.com>"},
                             {3, "Rechnung"},
                             {4, "10.03.2026"}};
            elo.MaskId = 5;
            elo.ELOIX().alive(elo.FIXci());
            std::int32_t objId = -1;
            if (!elo.ImportDocs(100, "Rechnung - " + file.filename().string(), "10.03.2026",
                                file.string(), error, objId) ||
                !error.empty())
                throw std::runtime_error("ImportDocs: " + error);
        }
    });
    elo.Logout();
    return cost;
}

// Files of the sizes the pass checks in: the mails (mode 0) or their
// attachments as the extraction writes them (mode 2, decoded).
std::vector<fs::path> FloorFiles(const fs::path& folder, int mails, int attachments) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int n = 0; n < mails; ++n) {
        if (attachments == 0) {
            files.push_back(folder / ("mail" + std::to_string(n) + ".eml"));
            test::WriteFile(files.back(), Mail(n, 0));
            continue;
        }
        for (int k = 0; k < attachments; ++k) {
            files.push_back(folder /
                            ("Beleg" + std::to_string(n) + "_" + std::to_string(k) + ".pdf"));
            test::WriteFile(files.back(), std::string(kAttachmentBytes * 3 / 4, 'P'));
        }
    }
    return files;
}

struct Result {
    int documents = 0;
    int connections = 1;
    Cost pass;
    Cost floor;
    long rssBeforeKiB = 0;
    long rssPeakKiB = 0;
    // After the first pass (which also sets up the libraries) and the last.
    long rssAfterFirstKiB = 0;
    long rssAfterKiB = 0;
};

Cost FloorOnce(const fs::path& work, int mails, int attachments, int delayMs) {
    const auto files = FloorFiles(work / "floor", mails, attachments);
    test::StandinProcess standin(DelayArgs(delayMs));
    return FloorCost(standin.IxUrl(), files);
}

// The service's log, made once as the service makes it at its start: its
// passes write into it for as long as it runs.
TLog& ServiceLog(const fs::path& work) {
    static std::map<fs::path, std::unique_ptr<TLog>> logs;
    auto& log = logs[work];
    if (!log) {
        log = std::make_unique<TLog>((work / "log").string(), 2);
        log->SetUseTime(true);
    }
    return *log;
}

Cost PassOnce(const fs::path& work, int mails, int attachments, int delayMs, Result& result) {
    const int process = attachments == 0 ? 0 : 2;
    MakeStore(work / "store", mails, attachments);
    test::StandinProcess standin(DelayArgs(delayMs));
    const auto doc = TQvInbridgeDocument::LoadFromText(
        ConfigText(work, standin.IxUrl(), process, result.connections),
        (work / "Config.xml").string());
    TLog& log = ServiceLog(work);
    if (result.rssBeforeKiB == 0)
        result.rssBeforeKiB = test::ResidentMemoryKib();
    test::ResetPeakMemory();
    const std::string journal = (work / "journal.sqlite").string();
    bench::FreshJournal(journal);
    const PassContext context{kBuiltInPasswordKey, work, journal,
                              (work / "last-pass.json").string(), DefaultDvBackendFactory};
    const Cost cost = Measured([&] { RunImport(doc.Root(), log, context); });
    result.rssPeakKiB = std::max(result.rssPeakKiB, test::PeakMemoryKib());
    result.rssAfterKiB = test::ResidentMemoryKib();
    if (result.rssAfterFirstKiB == 0)
        result.rssAfterFirstKiB = result.rssAfterKiB;
    const auto stored = standin.Entries().size();
    if (stored != static_cast<std::size_t>(result.documents))
        throw std::runtime_error("stored " + std::to_string(stored) + " of " +
                                 std::to_string(result.documents) + " documents");
    return cost;
}

// Two rounds of floor and pass, interleaved; the better of each counts, so a
// moment of load on the machine does not decide the ratio.
Result Measure(const fs::path& work, int mails, int attachments, int connections, int delayMs) {
    ServiceLog(work);
    Result result;
    result.connections = connections;
    result.documents = attachments == 0 ? mails : mails * attachments;
    result.floor = FloorOnce(work, mails, attachments, delayMs);
    result.pass = PassOnce(work, mails, attachments, delayMs, result);
    result.floor = Best(result.floor, FloorOnce(work, mails, attachments, delayMs));
    result.pass = Best(result.pass, PassOnce(work, mails, attachments, delayMs, result));
    return result;
}

// The import journal's own cost per document, as a pass pays it: the attempt
// before the check-in, the stored id, and the element's end, each a commit
// that reaches the disk.
double JournalMsPerDocument(const fs::path& work, int documents) {
    fs::create_directories(work);
    const std::string file = (work / "journal-bench.sqlite").string();
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(file + suffix);
    TImportJournal journal(file);
    const auto start = Clock::now();
    for (int i = 0; i < documents; ++i) {
        const JournalElementKey key{"eMails", "element " + std::to_string(i)};
        const std::int64_t id =
            journal.BeginStore(key, {"Betreff", "Von", "Datum"}, std::to_string(i), "mail.eml");
        journal.CompleteStore(id, 100 + i, false, false);
        journal.SetState(key, JournalElementState::Finished);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / documents;
}

const char* Verdict(bool met) {
    return met ? "" : "  ** over target **";
}

// CPU of the client per document of a whole-mail pass on loopback.
constexpr double kCpuTargetMs = 0.6;

void Print(const char* title, const Result& r, bool cpuTarget) {
    const double ratio = r.pass.wall / r.floor.wall;
    const double cpuMs = 1000 * r.pass.cpu / r.documents;
    std::printf("%s, %d connection%s:\n", title, r.connections, r.connections == 1 ? "" : "s");
    std::printf("  pass:  %d documents in %.2f s = %.0f documents/s, CPU %.3f ms/document",
                r.documents, r.pass.wall, r.documents / r.pass.wall, cpuMs);
    if (cpuTarget)
        std::printf(" (target <= %.1f)%s", kCpuTargetMs, Verdict(cpuMs <= kCpuTargetMs));
    std::printf("\n  floor: %d documents in %.2f s = %.0f documents/s, CPU %.3f ms/document "
                "(five calls per document, one at a time)\n",
                r.documents, r.floor.wall, r.documents / r.floor.wall,
                1000 * r.floor.cpu / r.documents);
    std::printf("  ratio pass/floor: wall %.2f, CPU %.2f\n", ratio, r.pass.cpu / r.floor.cpu);
    std::printf("  resident memory: %.1f MiB before the first pass, %.1f MiB after it, at most "
                "%.1f MiB during a pass, %.1f MiB after the last (growth %.1f MiB in all, "
                "target <= 10; %.1f MiB from the first pass to the last)\n",
                r.rssBeforeKiB / 1024.0, r.rssAfterFirstKiB / 1024.0, r.rssPeakKiB / 1024.0,
                r.rssAfterKiB / 1024.0, (r.rssAfterKiB - r.rssBeforeKiB) / 1024.0,
                (r.rssAfterKiB - r.rssAfterFirstKiB) / 1024.0);
}

// Documents per second behind a server that takes `delayMs` for every call:
// the floor, the pass with one connection (one call fewer per document: no
// slower than the floor) and with four (at least three times the floor).
void PrintRoundTrips(const fs::path& work, int mails, int delayMs) {
    const Result one = Measure(work, mails, 0, 1, delayMs);
    const Result four = Measure(work, mails, 0, 4, delayMs);
    const double floorRate = one.documents / std::min(one.floor.wall, four.floor.wall);
    const double oneRate = one.documents / one.pass.wall;
    const double fourRate = four.documents / four.pass.wall;
    std::printf("  %d ms per call: floor %6.0f documents/s | 1 connection %6.0f (%.2f x floor)",
                delayMs, floorRate, oneRate, oneRate / floorRate);
    if (delayMs >= 5)
        std::printf(" target >= 1.00%s", Verdict(oneRate >= floorRate));
    std::printf(" | 4 connections %6.0f (%.2f x floor)", fourRate, fourRate / floorRate);
    if (delayMs >= 5)
        std::printf(" target >= 3.00%s", Verdict(fourRate >= 3 * floorRate));
    std::printf("\n");
}

// One pass and one floor while every system call is counted.
void PrintSyscalls(const char* title, const fs::path& work, int mails, int attachments) {
    Result result;
    result.documents = attachments == 0 ? mails : mails * attachments;
    const Cost floor = FloorOnce(work, mails, attachments, 0);
    const Cost pass = PassOnce(work, mails, attachments, 0, result);
    std::printf("%s %.1f system calls per document in the pass, %.1f in the floor\n", title,
                static_cast<double>(pass.syscalls) / result.documents,
                static_cast<double>(floor.syscalls) / result.documents);
}

} // namespace

int main(int argc, char** argv) {
    const int mails = argc > 1 ? std::stoi(argv[1]) : 1000;
    const int attachmentMails = argc > 2 ? std::stoi(argv[2]) : 300;
    const int roundTripMails = argc > 3 ? std::stoi(argv[3]) : 200;
    const qv::test::TempFolder folder("qv_import_bench");
    // Passes and floors run on a tmpfs: the disk's flushes are not the
    // client's CPU. The journal's own cost below is measured on the disk.
    const qv::test::TmpfsMount tmpfs(folder.Path() / "tmpfs", std::uint64_t{2} << 30);
    const fs::path work = tmpfs.Mounted() ? folder.Path() / "tmpfs" : folder.Path();
    std::printf("Work folder: %s\n",
                tmpfs.Mounted() ? "a tmpfs" : "the system's temporary folder (a tmpfs needs root)");
    try {
        for (const int connections : {1, 4}) {
            Print("Mode 0, whole e-mails", Measure(work / "mails", mails, 0, connections, 0), true);
            if (attachmentMails > 0)
                Print("Mode 2, three attachments per e-mail",
                      Measure(work / "attachments", attachmentMails, 3, connections, 0), false);
        }
        std::printf("Round trips, %d whole e-mails, the stand-in taking a while per SOAP call "
                    "and upload:\n",
                    roundTripMails);
        for (const int delayMs : {0, 2, 5})
            PrintRoundTrips(work / "roundtrips", roundTripMails, delayMs);
        std::printf("Import journal alone: %.3f ms per document (3 commits, 1 to disk)\n",
                    JournalMsPerDocument(folder.Path() / "journal", 1000));
        if (!test::StartCountingSyscalls()) {
            std::printf("System calls: cannot be counted on this system\n");
            return 0;
        }
        PrintSyscalls("Mode 0:", work / "mails", mails, 0);
        if (attachmentMails > 0)
            PrintSyscalls("Mode 2:", work / "attachments", attachmentMails, 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
