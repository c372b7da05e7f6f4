#include "common/platform/State.h"
#include "common/platform/posix/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr const char* kStateDirVariable = "QV_INBRIDGE_STATE_DIR";
constexpr const char* kDefaultStateDir = "/var/lib/qv_Inbridge";
constexpr const char* kLockFileName = "lock";
// How often a lock file that is replaced while it is being locked is tried.
constexpr int kLockTries = 5;

// Holds the locked descriptors (the lock file's, and for the instance lock
// the state folder's); closing them releases the lock.
class FlockInstanceLock final : public InstanceLock {
public:
    explicit FlockInstanceLock(UniqueFd file, UniqueFd folder = {})
        : file_(std::move(file)), folder_(std::move(folder)) {}

private:
    UniqueFd file_;
    UniqueFd folder_;
};

// The process that holds an exclusive flock on the file `device`, `inode`,
// from the kernel's list of locks (/proc/locks, lines "1: FLOCK ADVISORY
// WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a waiter's line has "->" after
// the number).
std::optional<std::string> FlockHolder(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(device), ::minor(device),
                  static_cast<unsigned long long>(inode));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        const std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() >= 6 && words[1] == "FLOCK" && words[3] == "WRITE" && words[5] == file)
            return words[4];
    }
    return std::nullopt;
}

enum class Flock { Taken, Held, Failed };

// An exclusive flock without waiting; errno tells why it Failed.
Flock TryFlock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? Flock::Held : Flock::Failed;
    }
    return Flock::Taken;
}

// True while `path` still names the file open as `fd`: a lock file removed or
// replaced between its opening and its lock is no lock of that name.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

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

// Takes the flock on `fileName` (created when missing) and leaves the
// holder's process id in it; the lock holds `folder` too when it is given.
InstanceLockAttempt LockFileWith(const std::string& fileName, UniqueFd folder) {
    InstanceLockAttempt attempt;
    // A file removed or replaced while it was being locked is opened again.
    for (int tries = 0; tries < kLockTries; ++tries) {
        UniqueFd fd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd) {
            attempt.error = errno;
            return attempt;
        }
        switch (TryFlock(fd.get())) {
        case Flock::Failed:
            attempt.error = errno;
            return attempt;
        case Flock::Held:
            attempt.holder = ReadSmallFile(fd.get());
            return attempt;
        case Flock::Taken:
            break;
        }
        if (!StillNamed(fd.get(), fileName))
            continue;
        WriteHolder(fd.get());
        attempt.lock = std::make_unique<FlockInstanceLock>(std::move(fd), std::move(folder));
        return attempt;
    }
    attempt.error = EAGAIN;
    return attempt;
}

// The process that holds the flock on the folder open as `folderFd`: the
// kernel's list of locks tells it also when the lock file is gone; else what
// the lock file says.
std::string FolderLockHolder(int folderFd, const std::string& lockFile) {
    struct stat folder {};
    if (::fstat(folderFd, &folder) == 0)
        if (auto holder = FlockHolder(folder.st_dev, folder.st_ino))
            return *holder;
    const UniqueFd fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    return fd ? ReadSmallFile(fd.get()) : std::string();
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
    return LockFileWith(fileName, UniqueFd());
}

// The instance lock is a flock on the state folder itself, and one on the
// file `lock` in it. The folder's lock is what keeps a second instance out: a
// lock that lives only in a file lasts only as long as the file's name, and a
// second instance that finds the name removed or replaced creates a file of
// its own and locks that one. The folder holds the journal and stays while
// the service runs. (An abstract Unix socket would need no file either, but
// it belongs to one network namespace, and any user of the machine could take
// its name first.) The file still names the holder's process for the message
// and keeps out an earlier version, which locks only the file. Where the
// folder cannot be locked (a network file system may refuse a lock on a
// descriptor opened for reading), the file's lock guards alone, as before.
InstanceLockAttempt TryLockInstance() {
    InstanceLockAttempt attempt;
    if ((attempt.error = PrepareStateFolder()) != 0)
        return attempt;
    const std::string folder = StateFolder();
    const std::string lockFile = (fs::path(folder) / kLockFileName).string();
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Flock folderLock = folderFd ? TryFlock(folderFd.get()) : Flock::Failed;
    if (folderLock == Flock::Held) {
        attempt.holder = FolderLockHolder(folderFd.get(), lockFile);
        return attempt;
    }
    if (folderLock == Flock::Failed)
        folderFd.reset();
    return LockFileWith(lockFile, std::move(folderFd));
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
