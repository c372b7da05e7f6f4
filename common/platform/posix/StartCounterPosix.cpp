#include "common/platform/AtomicFile.h"
#include "common/platform/Platform.h"
#include "common/platform/PlatformFactory.h"
#include "common/platform/State.h"
#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr const char* kCounterFileName = "count";

fs::path StateDir() {
    return StateFolder();
}

// The counter lives in one small text file ("count", the decimal value and a
// line feed) in the state folder. "Opening the state" means: the folder
// exists or can be created, it is writable, and the file opens for reading
// and writing. Values are replaced atomically, so a crash never leaves a
// half-written counter.
class StateFileCounter final : public StartCounter {
public:
    std::optional<std::uint32_t> Read() override {
        const fs::path dir = StateDir();
        UniqueFd file = OpenState(dir);
        if (!file)
            return std::nullopt;
        std::string content;
        char buffer[64];
        ssize_t got = 0;
        while ((got = ::read(file.get(), buffer, sizeof buffer)) > 0 && content.size() < 64)
            content.append(buffer, static_cast<std::size_t>(got));
        if (const auto value = ParseStartCount(content))
            return value;
        Store(dir, 0);
        return 0;
    }

    void Write(std::uint32_t value) override {
        const fs::path dir = StateDir();
        if (OpenState(dir))
            Store(dir, value);
    }

private:
    static UniqueFd OpenState(const fs::path& dir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK | X_OK) != 0)
            return UniqueFd();
        return UniqueFd(
            ::open((dir / kCounterFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    }

    static void Store(const fs::path& dir, std::uint32_t value) {
        ReplaceFileAtomically((dir / kCounterFileName).string(), std::to_string(value) + "\n",
                              NewFileAccess::Readable);
    }
};

} // namespace

std::unique_ptr<StartCounter> MakeStartCounter() {
    return std::make_unique<StateFileCounter>();
}

} // namespace qv::platform
