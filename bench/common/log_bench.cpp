// Cost of one log line with 1,000 and with 100,000 lines already in today's
// file. TLog appends the line; for comparison, the same line written by
// reading the whole file and writing it back, as a rewrite-per-line log does.
// Prints, for each way, the cost with the large file over the cost with the
// small one.

#include "common/DateTime.h"
#include "common/U_Log.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMessage = "Element 17 von 250 importiert: Rechnung 2026-4711.pdf";
// The benchmark's temporary folder, set by main.
fs::path gRoot;

// A fixed time, so that no run crosses midnight into a new file.
qv::DateTime FixedNow() {
    return qv::FromLocal({2026, 12, 11, 20, 32, 10});
}

// Today's file of a fresh log folder, filled with `lines` lines.
fs::path FillTodaysFile(std::int64_t lines, qv::TLog& log) {
    log.Send("Log wurde initialisiert.", 1);
    const fs::path file = log.SaveFileName();
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (std::int64_t i = 1; i < lines; ++i)
        out << "11.12.2026 - 20:32:10 : " << kMessage << "\r\n";
    return file;
}

void AppendLine(benchmark::State& state) {
    const fs::path folder = gRoot / ("append_" + std::to_string(state.range(0)));
    fs::remove_all(folder);
    qv::TLog log(folder.string(), 1, FixedNow);
    FillTodaysFile(state.range(0), log);
    const std::string message(kMessage);
    for (auto _ : state)
        log.Send(message, 1);
    fs::remove_all(folder);
}

// Reads every line of the file and writes them all back with the new one.
void RewriteWithLine(const fs::path& file, const std::string& line) {
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        std::string current;
        while (std::getline(in, current)) {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            lines.push_back(std::move(current));
        }
    }
    lines.push_back(line);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines)
        out << l << "\r\n";
}

void RewriteFile(benchmark::State& state) {
    const fs::path folder = gRoot / ("rewrite_" + std::to_string(state.range(0)));
    fs::remove_all(folder);
    qv::TLog log(folder.string(), 1, FixedNow);
    const fs::path file = FillTodaysFile(state.range(0), log);
    for (auto _ : state)
        RewriteWithLine(file, "11.12.2026 - 20:32:10 : " + std::string(kMessage));
    fs::remove_all(folder);
}

BENCHMARK(AppendLine)->Arg(1'000)->Arg(100'000)->Iterations(5'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RewriteFile)->Arg(1'000)->Arg(100'000)->Iterations(30)->Unit(benchmark::kMicrosecond);

// Keeps the time per line of every run by name, besides printing it.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> times;
};

// Time with the large file over time with the small one, wall clock and CPU.
std::string Ratios(const RecordingReporter& reporter, const std::string& name) {
    RecordingReporter::Times small{0, 0};
    RecordingReporter::Times large{0, 0};
    for (const auto& [runName, times] : reporter.times) {
        if (runName.rfind(name + "/1000/", 0) == 0)
            small = times;
        if (runName.rfind(name + "/100000/", 0) == 0)
            large = times;
    }
    std::ostringstream text;
    text.precision(3);
    text << (small.real > 0 ? large.real / small.real : 0) << " wall clock, "
         << (small.cpu > 0 ? large.cpu / small.cpu : 0) << " CPU";
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::TempFolder root("qv_log_bench");
    gRoot = root.Path();
    // The start counter of the benchmark's logs stays out of the machine's state.
    const qv::test::ScopedEnv stateDir("QV_INBRIDGE_STATE_DIR", (gRoot / "state").string());
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\nCost of one line, 100,000 lines in the file / 1,000 lines in the file:\n"
              << "  append (TLog):      " << Ratios(reporter, "AppendLine")
              << "  (must stay below 1.5)\n"
              << "  rewrite whole file: " << Ratios(reporter, "RewriteFile") << "\n";
    return 0;
}
