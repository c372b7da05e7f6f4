#pragma once
// The service's worker: loads Config.xml once, opens the log and runs an import
// pass at once and then every IntervalMin minutes until it is terminated.

#include "common/U_Log.h"
#include "config/U_Secure.h"
#include "config/config.h"
#include "service/StopRequest.h"
#include "service/U_RunImport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

class TImportThread {
public:
    using Pass =
        std::function<void(const std::shared_ptr<IXMLQvInbridgeType>&, TLog&, const PassContext&)>;

    struct Options {
        // One step of the interval count; a second in the service.
        std::chrono::milliseconds step{std::chrono::seconds(1)};
        // Run a single pass and end (the service's --once).
        bool once = false;
        // The pass; RunImport when empty.
        Pass pass;
        // Clock of the log; the system clock when empty.
        TLog::Clock clock;
        // The David backend of the passes (see PassContext).
        std::function<DvBackendFactory(const DvSettings& settings)> davidBackend;
    };

    // Loads Config.xml from the (absolute) folder `ConfigDir` and the password
    // key beside it, creates the log and starts the worker at once. Throws
    // ConfigError when either cannot be loaded.
    explicit TImportThread(const std::filesystem::path& ConfigDir);
    TImportThread(const std::filesystem::path& ConfigDir, Options options);
    // Terminates the worker and waits for it; the log goes last.
    ~TImportThread();

    TImportThread(const TImportThread&) = delete;
    TImportThread& operator=(const TImportThread&) = delete;

    // Asks the worker to end; wakes it from its sleep at once. A pass in
    // progress ends on its own, after the element in hand (StopRequested).
    void Terminate();
    // Blocks until the worker has returned.
    void WaitFor();
    // Whether the worker has returned; for callers that poll.
    bool Finished() const { return finished_; }

    std::int32_t SecBetweenRuns() const { return secBetweenRuns_; }

private:
    void Execute();
    void RunPass();
    // Sleeps one step; returns early when the worker is asked to terminate.
    void SleepStep();
    bool Terminated();

    Options options_;
    std::filesystem::path FConfigDir;
    std::shared_ptr<IXMLQvInbridgeType> FConfig;
    PassContext passContext_;
    std::unique_ptr<TLog> FLog;
    std::int32_t secBetweenRuns_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool terminated_ = false;
    std::atomic<bool> finished_ = false;
    std::thread thread_; // last: starts once everything above is set
};

} // namespace qv
