#include "common/platform/AtomicFile.h"
#include "common/platform/PlatformFactory.h"
#include "common/platform/State.h"
#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr const char* kCounterFileName = "count";

// File times come from a coarse clock (a few milliseconds on ext4, whole
// seconds on some file systems): two replacements within one tick may leave
// equal stamps, even the same inode number. A state younger than this is
// therefore not trusted to show the next change.
constexpr std::chrono::seconds kSettleTime{2};

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool Settled(std::int64_t fileTime) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return now - fileTime >= std::chrono::nanoseconds(kSettleTime).count();
}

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

    // One stat of the file. Every new value arrives by rename, i.e. as a new
    // file, so an unchanged identity, size and times mean an unchanged value.
    std::optional<StartCounterStamp> Stamp() override {
        struct stat info {};
        if (::stat((StateDir() / kCounterFileName).c_str(), &info) != 0)
            return std::nullopt;
        const StartCounterStamp stamp{
            .volume = static_cast<std::uint64_t>(info.st_dev),
            .file = static_cast<std::uint64_t>(info.st_ino),
            .size = static_cast<std::uint64_t>(info.st_size),
            .modified = Nanoseconds(info.st_mtim),
            .changed = Nanoseconds(info.st_ctim),
        };
        // A later replacement is written after this moment, so once the
        // content is older than a tick its new file cannot carry the same time.
        if (!Settled(stamp.modified))
            return std::nullopt;
        return stamp;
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
