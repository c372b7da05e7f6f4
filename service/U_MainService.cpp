#include "service/U_MainService.h"

#include "common/U_misc.h"
#include "common/platform/Process.h"

#include <filesystem>
#include <system_error>

namespace qv {

Tqv_Inbridge::Tqv_Inbridge(std::string programDir, TImportThread::Options options)
    : ConfigDir(std::move(programDir)), options_(std::move(options)) {}

Tqv_Inbridge::~Tqv_Inbridge() {
    StopImportThread();
}

void Tqv_Inbridge::ServiceStart(bool& /*Started*/) {
    Success.emplace(platform::ComApartment::Kind::SingleThreaded);
    std::error_code ec;
    if (!std::filesystem::is_directory(ConfigDir, ec)) {
        WriteEventLog(kServiceName, "Der Ordner: " + ConfigDir + " existiert nicht!",
                      EventKind::Error, 0);
        return;
    }
    if (ConfigDir.back() != '/')
        ConfigDir += '/';
    MyImpThread = std::make_unique<TImportThread>(ConfigDir, options_);
}

void Tqv_Inbridge::ServiceStop(bool& /*Stopped*/) {
    StopImportThread();
}

void Tqv_Inbridge::ServiceShutdown() {
    StopImportThread();
}

void Tqv_Inbridge::StopImportThread() {
    StopRequested = true;
    if (MyImpThread) {
        MyImpThread->Terminate();
        MyImpThread->WaitFor();
        MyImpThread.reset();
    }
    Success.reset();
}

} // namespace qv
