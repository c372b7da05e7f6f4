/*
 * Runs the service's worker thread. The constructor reads Config.xml, the password key and the log
 * settings, converts the interval from minutes to seconds and starts Execute on a new thread.
 * Execute runs one pass at once, then counts sleep steps until the interval is reached before the
 * next pass. Terminate and SleepStep share terminated_ under mutex_, so a stop wakes a sleeping
 * worker, but a running pass ends only on its own.
 */
#include "service/ImportThread.h"

#include "common/ErrorText.h"
#include "common/PathText.h"
#include "common/platform/Process.h"
#include "config/ConfigFolder.h"
#include "service/U_RunImport.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// Levels outside 0..2 are taken as the nearest valid level.
TLogLevel ToLogLevel(std::int32_t level) {
    return static_cast<TLogLevel>(std::clamp(level, 0, 2));
}

// Minutes to seconds without overflowing: very large intervals are capped.
std::int32_t SecondsOfMinutes(std::int32_t minutes) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{minutes} * 60, kMin, kMax));
}

} // namespace

TImportThread::TImportThread(const std::filesystem::path& ConfigDir)
    : TImportThread(ConfigDir, Options{}) {}

TImportThread::TImportThread(const std::filesystem::path& ConfigDir, Options options)
    : options_(std::move(options)) {
    StopRequested = false;
    FConfigDir = ConfigDir;
    FConfig = LoadQvInbridge(TextOfPath(FConfigDir / "Config.xml"));
    passContext_.key = LoadPasswordKey(TextOfPath(FConfigDir));
    passContext_.configDir = FConfigDir;
    passContext_.davidBackend = options_.davidBackend;
    const auto global = FConfig->Global();
    const auto logSettings = global->Log();
    FLog = std::make_unique<TLog>(ResolveSetting(FConfigDir, logSettings->Folder()),
                                  ToLogLevel(logSettings->Level()), options_.clock);
    FLog->SetUseTime(true);
    FLog->SetCreateNewFile(0);
    FLog->Send("Log wurde initialisiert.", 1);
    secBetweenRuns_ = SecondsOfMinutes(global->Service()->IntervalMin());
    // The default is filled in before the thread starts, so Execute never calls an empty function.
    if (!options_.pass)
        options_.pass = RunImport;
    thread_ = std::thread([this] { Execute(); });
}

TImportThread::~TImportThread() {
    // Terminate must come before the join. Without it, the loop would not end unless options_.once
    // is set, and the join would never return.
    Terminate();
    WaitFor();
}

void TImportThread::Terminate() {
    {
        // The flag is set under the lock SleepStep waits with, so the worker cannot test the
        // predicate and then miss the notification.
        const std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wake_.notify_all();
}

void TImportThread::WaitFor() {
    if (thread_.joinable())
        thread_.join();
}

bool TImportThread::Terminated() {
    const std::lock_guard lock(mutex_);
    return terminated_;
}

void TImportThread::SleepStep() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, options_.step, [this] { return terminated_; });
}

void TImportThread::Execute() {
    FLog->Send("Der Dienst beginnt mit dem Import.", 2);
    std::int32_t counter = 0;
    if (!StopRequested)
        RunPass();
    while (!options_.once && !Terminated()) {
        ++counter;
        // Only sleep steps are counted, not the time a pass takes. With a 1 s step and IntervalMin
        // 5, the next pass starts after 300 steps. A zero or negative interval runs a pass after
        // every step.
        if (counter >= secBetweenRuns_ && !StopRequested) {
            counter = 0;
            FLog->Send("Wartezeit von " + std::to_string(secBetweenRuns_) +
                           " Sekunden abgelaufen, der nächste Importlauf beginnt.",
                       2);
            RunPass();
        }
        SleepStep();
    }
    finished_ = true;
}

void TImportThread::RunPass() {
    try {
        const platform::ComApartment apartment(platform::ComApartment::Kind::MultiThreaded);
        options_.pass(FConfig, *FLog, passContext_);
    } catch (...) {
        FLog->Send("Fehler in Execute. Meldung: " + CurrentErrorText(), 1);
    }
}

} // namespace qv
