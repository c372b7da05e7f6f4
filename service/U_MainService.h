#pragma once
// The service host: answers the service manager's start, stop and shutdown and
// owns the worker thread.

#include "common/U_misc.h"
#include "common/platform/Process.h"
#include "common/platform/State.h"
#include "service/ImportThread.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv {

inline constexpr const char* kServiceDisplayName =
    ">quorvane< for David von Tobit.Software Importer";

// Another instance of the service works on this machine's state, or the
// state folder cannot be used; the message is German.
class InstanceLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Tqv_Inbridge {
public:
    // programDir: the folder that holds Config.xml (the program's own folder
    // unless the command line names another).
    explicit Tqv_Inbridge(std::filesystem::path programDir, TImportThread::Options options = {});
    ~Tqv_Inbridge();

    Tqv_Inbridge(const Tqv_Inbridge&) = delete;
    Tqv_Inbridge& operator=(const Tqv_Inbridge&) = delete;

    // Takes the instance lock and starts the worker. A missing folder is
    // reported to the event log and the service runs without a worker. Throws
    // InstanceLockError when another instance holds the lock and ConfigError
    // when Config.xml cannot be loaded; the start has then failed, and nothing
    // was changed.
    void ServiceStart(bool& Started);
    void ServiceStop(bool& Stopped);
    void ServiceShutdown();

    // The worker, while one runs.
    const TImportThread* Worker() const { return MyImpThread.get(); }

private:
    void StopImportThread();

    std::filesystem::path ConfigDir;
    TImportThread::Options options_;
    std::optional<platform::ComApartment> Success;
    std::unique_ptr<platform::InstanceLock> instanceLock_;
    std::unique_ptr<TImportThread> MyImpThread;
};

} // namespace qv
