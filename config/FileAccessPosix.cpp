#include "config/FileAccess.h"
#include "config/config.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::detail {

namespace {

struct ErrorText {
    int error;
    const char* text;
};

constexpr std::array kErrorTexts{
    ErrorText{EACCES, "Zugriff verweigert"},
    ErrorText{EPERM, "Zugriff verweigert"},
    ErrorText{ENOENT, "Datei oder Ordner nicht gefunden"},
    ErrorText{ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
    ErrorText{EISDIR, "Der Name bezeichnet einen Ordner"},
    ErrorText{ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
    ErrorText{EDQUOT, "Das Speicherkontingent ist erschöpft"},
    ErrorText{EROFS, "Das Dateisystem ist schreibgeschützt"},
    ErrorText{EIO, "Ein-/Ausgabefehler"},
    ErrorText{ENAMETOOLONG, "Der Dateiname ist zu lang"},
    ErrorText{EMFILE, "Zu viele offene Dateien"},
    ErrorText{ENFILE, "Zu viele offene Dateien"},
    ErrorText{ELOOP, "Zu viele symbolische Verknüpfungen"},
};

[[noreturn]] void FailToRead(const std::string& fileName, int error) {
    if (error == ENOENT)
        throw ConfigError("Die Datei: " + fileName + " wurde nicht gefunden!");
    throw ConfigError("Die Datei: " + fileName +
                      " konnte nicht gelesen werden: " + SystemErrorText(error) + ".");
}

[[noreturn]] void FailToWrite(const std::string& fileName, int error) {
    throw ConfigError("Die Datei: " + fileName +
                      " konnte nicht gespeichert werden: " + SystemErrorText(error) + ".");
}

// Closes the descriptor when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : FFd(fd) {}
    ~FileHandle() {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int Get() const { return FFd; }
    // Closes now, reporting the error that a delayed write may surface here.
    int Close() {
        const int result = ::close(std::exchange(FFd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int FFd;
};

// A temporary file beside the target; removed again unless it was renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        FPath = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
        FHandle = std::make_unique<FileHandle>(::mkostemp(FPath.data(), O_CLOEXEC));
        if (FHandle->Get() < 0)
            FError = errno;
    }
    ~TemporaryFile() {
        FHandle.reset();
        if (!FRenamed && FError == 0)
            ::unlink(FPath.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int CreationError() const { return FError; }
    FileHandle& Handle() { return *FHandle; }
    int RenameTo(const std::filesystem::path& target) {
        if (::rename(FPath.c_str(), target.c_str()) != 0)
            return errno;
        FRenamed = true;
        return 0;
    }

private:
    std::string FPath;
    std::unique_ptr<FileHandle> FHandle;
    int FError = 0;
    bool FRenamed = false;
};

int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The file a symbolic link points to, so that saving keeps the link.
std::filesystem::path FollowLinks(const std::string& fileName) {
    std::error_code ec;
    if (std::filesystem::is_symlink(fileName, ec)) {
        auto target = std::filesystem::canonical(fileName, ec);
        if (!ec)
            return target;
    }
    return fileName;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void SyncFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0)
        ::fsync(handle.Get());
}

} // namespace

std::string SystemErrorText(int error) {
    for (const auto& entry : kErrorTexts)
        if (entry.error == error)
            return entry.text;
    return std::string(std::strerror(error)) + " (Fehler " + std::to_string(error) + ")";
}

std::string ReadWholeFile(const std::string& fileName) {
    FileHandle handle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (handle.Get() < 0)
        FailToRead(fileName, errno);
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0)
        FailToRead(fileName, errno);
    if (S_ISDIR(info.st_mode))
        FailToRead(fileName, EISDIR);
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(handle.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailToRead(fileName, errno);
        if (got == 0)
            return content;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

void WriteFileAtomically(const std::string& fileName, std::string_view content) {
    const std::filesystem::path target = FollowLinks(fileName);
    struct stat previous {};
    const bool exists = ::stat(target.c_str(), &previous) == 0;
    if (exists && S_ISDIR(previous.st_mode))
        FailToWrite(fileName, EISDIR);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        FailToWrite(fileName, errno);

    TemporaryFile temporary(target);
    if (const int error = temporary.CreationError())
        FailToWrite(fileName, error);
    const int fd = temporary.Handle().Get();
    if (const int error = WriteAll(fd, content))
        FailToWrite(fileName, error);
    const mode_t mode = exists ? (previous.st_mode & 07777) : (S_IRUSR | S_IWUSR);
    if (::fchmod(fd, mode) != 0)
        FailToWrite(fileName, errno);
    if (exists && (previous.st_uid != ::geteuid() || previous.st_gid != ::getegid())) {
        if (::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
            // Only the owner may change, or only root: the saver then owns the file.
        }
    }
    if (::fsync(fd) != 0)
        FailToWrite(fileName, errno);
    if (const int error = temporary.Handle().Close())
        FailToWrite(fileName, error);
    if (const int error = temporary.RenameTo(target))
        FailToWrite(fileName, error);
    SyncFolder(target);
}

} // namespace qv::detail
