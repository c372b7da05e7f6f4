#include "common/platform/State.h"
#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr const char* kStateDirVariable = "QV_INBRIDGE_STATE_DIR";
constexpr const char* kDefaultStateDir = "/var/lib/qv_Inbridge";
constexpr const char* kLockFileName = "lock";

// Holds the open lock file; closing it releases the lock.
class FlockInstanceLock final : public InstanceLock {
public:
    explicit FlockInstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    UniqueFd fd_;
};

std::string ReadSmallFile(int fd) {
    std::string text;
    char buffer[64];
    ssize_t got = 0;
    ::lseek(fd, 0, SEEK_SET);
    while (text.size() < 64 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Leaves the holder's process id in the lock file, for the message another
// instance shows.
void WriteHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0)
        return;
    // Only a message depends on it; a failed write leaves the file empty.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

} // namespace

std::string StateFolder() {
    const char* configured = std::getenv(kStateDirVariable);
    return configured && *configured ? std::string(configured) : std::string(kDefaultStateDir);
}

std::optional<std::string> ForeignStateFolderOwner() {
    struct stat info {};
    if (::geteuid() != 0 || ::stat(StateFolder().c_str(), &info) != 0 || info.st_uid == 0)
        return std::nullopt;
    const struct passwd* user = ::getpwuid(info.st_uid);
    return user ? std::string(user->pw_name) : std::to_string(info.st_uid);
}

int PrepareStateFolder() {
    const fs::path folder = StateFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return ec.value();
    if (!fs::is_directory(folder, ec))
        return ENOTDIR;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int CreatePrivateFile(const std::string& fileName) {
    const UniqueFd fd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd ? 0 : errno;
}

InstanceLockAttempt TryLockFile(const std::string& fileName) {
    InstanceLockAttempt attempt;
    UniqueFd fd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) {
        attempt.error = errno;
        return attempt;
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            attempt.error = errno;
            return attempt;
        }
        attempt.holder = ReadSmallFile(fd.get());
        return attempt;
    }
    WriteHolder(fd.get());
    attempt.lock = std::make_unique<FlockInstanceLock>(std::move(fd));
    return attempt;
}

InstanceLockAttempt TryLockInstance() {
    InstanceLockAttempt attempt;
    if ((attempt.error = PrepareStateFolder()) != 0)
        return attempt;
    return TryLockFile((fs::path(StateFolder()) / kLockFileName).string());
}

InstanceLockAttempt TryLockProgram(const std::string& name) {
    auto attempt = TryLockFile((fs::path(UserRuntimeFolder()) / (name + ".lock")).string());
    attempt.holder.clear();
    return attempt;
}

// True when `folder` is a real folder of the current user that nobody else
// may write to.
bool IsPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

std::string UserRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    // Below the shared temporary folder only a folder of our own is used, so
    // that nobody else can hold or replace our files.
    const fs::path folder =
        fs::temp_directory_path() / ("qv_Inbridge-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);
    if (IsPrivateFolder(folder))
        return folder.string();
    const char* home = std::getenv("HOME");
    const fs::path cache = fs::path(home && *home ? home : ".") / ".cache" / "qv_Inbridge";
    std::error_code ec;
    fs::create_directories(cache, ec);
    return cache.string();
}

} // namespace qv::platform
