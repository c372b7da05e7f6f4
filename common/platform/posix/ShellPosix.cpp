#include "common/platform/PlatformFactory.h"
#include "common/platform/posix/Spawn.h"

namespace qv::platform {

namespace {

// What the Windows shell answers: above 32 is success.
constexpr std::int32_t kOpened = 42;
constexpr std::int32_t kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr std::int32_t kNoAssociation = 31; // SE_ERR_NOASSOC
constexpr std::int32_t kNotStarted = 32;

// xdg-open usually hands the file over and ends at once; a handler that keeps
// it waiting longer is taken as opened and left running.
constexpr std::chrono::milliseconds kHandOverLimit{5'000};

// xdg-open's exit status 2 means the file does not exist; every other
// failure (no handler, the handler failed) is reported as no association.
std::int32_t ResultOf(const posix::SpawnResult& run) {
    if (!run.started)
        return kNotStarted;
    if (!run.finished || run.exitCode == 0)
        return kOpened;
    return run.exitCode == 2 ? kFileNotFound : kNoAssociation;
}

class XdgOpenShell final : public Shell {
public:
    std::int32_t Open(const std::string& path, std::uintptr_t /*ownerWindow*/) override {
        // A path that starts with "-" would be read as an option.
        const std::string argument = !path.empty() && path.front() == '-' ? "./" + path : path;
        return ResultOf(posix::RunProcess({"xdg-open", argument}, kHandOverLimit, false,
                                          posix::OnTimeout::Detach));
    }
};

} // namespace

std::unique_ptr<Shell> MakeShell() {
    return std::make_unique<XdgOpenShell>();
}

} // namespace qv::platform
