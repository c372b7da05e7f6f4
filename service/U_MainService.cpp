/*
 * Runs the service's life cycle: ServiceStart enters a single-threaded COM apartment, checks that
 * the configuration folder exists, takes the instance lock and only then creates the import
 * worker. Stop, shutdown and the destructor all go through StopImportThread. If the folder is
 * missing, only an event-log line is written and no worker runs.
 */
#include "service/U_MainService.h"

#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/Process.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// One instance at a time: a second one would import the same elements in
// parallel and lose updates of the start counter.
std::unique_ptr<platform::InstanceLock> TakeInstanceLock() {
    platform::InstanceLockAttempt attempt = platform::TryLockInstance();
    if (attempt.lock)
        return std::move(attempt.lock);
    // A non-zero error means the lock file could not be created; otherwise another process holds
    // the lock, and its id is named when known.
    if (attempt.error != 0)
        throw InstanceLockError(
            "Die Sperrdatei im Statusordner " + platform::StateFolder() +
            " kann nicht angelegt werden: " + platform::SystemErrorText(attempt.error) + ".");
    throw InstanceLockError(
        "Es läuft bereits eine Instanz von qv_Inbridge_service" +
        (attempt.holder.empty() ? std::string() : " (Prozess " + attempt.holder + ")") +
        "; diese Instanz beendet sich, ohne etwas zu tun.");
}

} // namespace

Tqv_Inbridge::Tqv_Inbridge(std::filesystem::path programDir, TImportThread::Options options)
    : ConfigDir(std::move(programDir)), options_(std::move(options)) {}

Tqv_Inbridge::~Tqv_Inbridge() {
    StopImportThread();
}

void Tqv_Inbridge::ServiceStart(bool& /*Started*/) {
    Success.emplace(platform::ComApartment::Kind::SingleThreaded);
    std::error_code ec;
    if (!std::filesystem::is_directory(ConfigDir, ec)) {
        WriteEventLog(kServiceName, "Der Ordner: " + TextOfPath(ConfigDir) + " existiert nicht!",
                      EventKind::Error, 0);
        return;
    }
    // Taken before the worker exists: if it throws, no worker is created.
    instanceLock_ = TakeInstanceLock();
    MyImpThread = std::make_unique<TImportThread>(ConfigDir, options_);
}

void Tqv_Inbridge::ServiceStop(bool& /*Stopped*/) {
    StopImportThread();
}

void Tqv_Inbridge::ServiceShutdown() {
    StopImportThread();
}

// Can be called several times, since each step checks for or resets an owner. The worker is joined
// before the lock is released, so a new instance cannot start while this one still imports.
void Tqv_Inbridge::StopImportThread() {
    StopRequested = true;
    if (MyImpThread) {
        MyImpThread->Terminate();
        MyImpThread->WaitFor();
        MyImpThread.reset();
    }
    instanceLock_.reset();
    Success.reset();
}

} // namespace qv
