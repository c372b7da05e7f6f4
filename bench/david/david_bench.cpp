// Listing a David folder and extracting every element with its info fields,
// for 1,000 and 10,000 mails: time per element and memory, with their ratios.
//
//   david_bench                 runs the timing and the memory comparison
//   david_bench --memory DIR N  (internal) measures one folder in a fresh process

#include "common/platform/Process.h"
#include "david/U_DvApiWrapper.h"
#include "david/store/DvStore.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/ProcessUsage.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace qv;

namespace {

constexpr std::int32_t kEMailFilter = 227327;
// How long a child that measures memory may take.
constexpr auto kChildLimit = std::chrono::minutes(10);
// The two folder sizes; the benchmark's Arg values and the lookups in main use the same numbers,
// so change them together.
const int kSizes[] = {1000, 10000};

// Root of the stores and temp folders. main sets it, and MemoryChild sets it again because the
// child is a fresh process with its own globals.
fs::path gBase;
// Seconds per element, keyed by element count and filled by PerElementReporter. Reading a count
// that never ran inserts 0.
std::map<int, double> gSecondsPerElement;

// For example, count 1000 gives gBase/store_1000.
fs::path StoreRoot(int count) {
    return gBase / ("store_" + std::to_string(count));
}

// A multipart mail with an encoded subject and a base64 attachment. n varies the sender, the
// subject and the attachment name, so no two mails are equal.
std::string Mail(int n) {
    std::ostringstream mail;
    mail
        << "From: Absender " << n << " <absender" << n << "@example.com>\r\n"
        << "To: Erika Mustermann <erika@example.com>,\r\n Buchhaltung <buchhaltung@example.com>\r\n"
        << "Cc: team@example.com\r\n"
        << "Subject: =?UTF-8?Q?Rechnung_Nr=2E_" << n << "_f=C3=BCr_M=C3=A4rz?=\r\n"
        << "Date: Tue, 10 Mar 2026 09:15:30 +0100\r\n"
        << "MIME-Version: 1.0\r\n"
        << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        << "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        << "Sehr geehrte Damen und Herren,\r\nanbei die Rechnung " << n << ".\r\n"
        << "--b\r\nContent-Type: application/pdf\r\n"
        << "Content-Disposition: attachment; filename=\"Rechnung" << n << ".pdf\"\r\n"
        << "Content-Transfer-Encoding: base64\r\n\r\n"
        << "JVBERi0xLjQKJSBSZWNobnVuZwolJUVPRgo=\r\n--b--\r\n";
    return mail.str();
}

// Writes count mails named 000000.eml upward; six zero-padded digits keep name order equal to
// numeric order. Every third mail (n = 0, 3, 6, …) gets a .dvinfo file, so 1,000 mails get 334 of
// them.
void MakeStore(int count) {
    const fs::path root = StoreRoot(count);
    const fs::path folder = root / "archive" / "Eingang";
    fs::create_directories(folder);
    fs::create_directories(root / "Clients" / "Windows");
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.eml", n);
        qv::test::WriteFile(folder / name, Mail(n));
        if (n % 3 == 0)
            qv::test::WriteFile(folder / (std::string(name) + ".dvinfo"),
                                "ActLine=SMTP\nSymNumber=1\n");
    }
}

// A fresh backend over the store of this size.
DvBackendFactory Factory(int count) {
    return DvStoreBackendFactory({StoreRoot(count).string(), "bench", gBase.string()});
}

// Lists the folder, then extracts each element and reads its info fields;
// each file is removed after it was handled, as the import does.
void ListExtractAndRead(TDvApiWrapper& david, const std::string& temp) {
    david.FillItemList("Eingang", kEMailFilter, "");
    for (std::int32_t i = 0; i < david.Count(); ++i) {
        TDvObjInfos infos;
        std::string err;
        // GetInfos runs only after a successful ExtractElement. Any failure ends the whole process
        // with exit code 1, since a partial run would give a wrong time per element.
        if (!david.ExtractElement(i, infos, err, temp) || !david.GetInfos(i, infos, err)) {
            std::cerr << "Fehler bei Element " << i << ": " << err << "\n";
            std::exit(1);
        }
        // Removing each extracted file keeps the temp folder from growing across elements.
        for (const auto& file : infos.FileNames)
            fs::remove(file);
    }
}

void BM_ListExtractAndRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string temp = (gBase / ("temp_" + std::to_string(count))).string();
    fs::create_directories(temp);
    for (auto _ : state) {
        // The wrapper is built inside the timed loop, so each iteration measures listing from a
        // fresh wrapper as well as extracting.
        TDvApiWrapper david(Factory(count));
        ListExtractAndRead(david, temp);
        if (david.Count() != count)
            state.SkipWithError("wrong count");
    }
    // Makes the console report show elements per second.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListExtractAndRead)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Captures the real time per element of each run.
class PerElementReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // run_name.args holds the benchmark's Arg, e.g. "1000". With one iteration, 1,500 ms
            // gives 1.5 / 1000 = 0.0015 s per element, printed as 1500.0 us.
            const int count = std::stoi(run.run_name.args);
            // Real time per iteration, in the benchmark's unit (ms).
            gSecondsPerElement[count] = run.GetAdjustedRealTime() / 1e3 / count;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Child: prints "<kB before listing> <kB after listing> <peak kB while extracting>".
int MemoryChild(const std::string& base, int count) {
    gBase = base;
    const std::string temp = (gBase / ("memtemp_" + std::to_string(count))).string();
    fs::create_directories(temp);
    TDvApiWrapper david(Factory(count));
    // The difference listed − before is the memory the element list takes; main turns it into
    // bytes per element.
    const long before = test::ResidentMemoryKib();
    david.FillItemList("Eingang", kEMailFilter, "");
    const long listed = test::ResidentMemoryKib();
    // Start the peak afresh, so it shows only what the extraction adds.
    test::ResetPeakMemory();
    for (std::int32_t i = 0; i < david.Count(); ++i) {
        TDvObjInfos infos;
        std::string err;
        // Unlike ListExtractAndRead, failures are not checked here; only memory is of interest.
        david.ExtractElement(i, infos, err, temp);
        david.GetInfos(i, infos, err);
        for (const auto& file : infos.FileNames)
            fs::remove(file);
    }
    // One line of three numbers in KiB, parsed by MeasureMemory.
    std::cout << before << " " << listed << " " << test::PeakMemoryKib() << "\n";
    return 0;
}

struct Memory {
    long before = 0, listed = 0, peak = 0;
};

// Starts this program again with --memory, so each size is measured in a process without the other
// size's allocations, and reads one line within kChildLimit.
Memory MeasureMemory(const std::string& self, int count) {
    test::ChildProcess child({self, "--memory", gBase.string(), std::to_string(count)},
                            test::OutputToPipe{});
    std::istringstream line(child.ReadLine(kChildLimit).value_or(""));
    Memory m;
    // A missing or partial line leaves every field 0, which makes the printed figures and the
    // ratio 0.
    if (!(line >> m.before >> m.listed >> m.peak))
        m = {};
    return m;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before the temp folder is made, so the child makes no folder of its own and reads
    // the parent's stores through argv[2].
    if (argc == 4 && std::string(argv[1]) == "--memory")
        return MemoryChild(argv[2], std::stoi(argv[3]));

    const qv::test::TempFolder base("qv_david_bench");
    gBase = base.Path();
    // The stores are made once and serve both the timing runs and the memory children.
    for (const int count : kSizes)
        MakeStore(count);

    benchmark::Initialize(&argc, argv);
    PerElementReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double small = gSecondsPerElement[1000];
    const double large = gSecondsPerElement[10000];
    // The ratio is 0 when the 1,000 run gave no time.
    std::printf(
        "\nTime per element: %.1f us at 1,000, %.1f us at 10,000; ratio %.2f (limit 1.30)\n",
        small * 1e6, large * 1e6, small > 0 ? large / small : 0.0);

    const std::string self = platform::ProgramPath();
    const Memory m1 = MeasureMemory(self, 1000);
    const Memory m10 = MeasureMemory(self, 10000);
    // For example, listed − before = 2,000 KiB at 1,000 elements gives 2,000 × 1024 / 1,000 =
    // 2,048 bytes per element.
    const auto listBytes = [](const Memory& m, int count) {
        return (m.listed - m.before) * 1024.0 / count;
    };
    std::printf("Element list: %.0f bytes per element at 1,000, %.0f at 10,000\n",
                listBytes(m1, 1000), listBytes(m10, 10000));
    // The ratio is computed only when the 1,000-element peak grew past the list; otherwise it
    // prints 0.
    std::printf("Peak growth while extracting, beyond the list: %ld kB at 1,000, %ld kB at 10,000; "
                "ratio %.2f\n",
                m1.peak - m1.listed, m10.peak - m10.listed,
                m1.peak > m1.listed
                    ? static_cast<double>(m10.peak - m10.listed) / (m1.peak - m1.listed)
                    : 0.0);
    return 0;
}
