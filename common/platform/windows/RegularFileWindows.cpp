/*
 * Reads file metadata and regular files on Windows. OpenEntry opens the entry itself, even when it
 * is a link, and StateOfHandle turns the handle's information into a FileState with the kind, a
 * device and inode pair, the size, and times as nanoseconds since 1970. RegularFile opens a path
 * for reading only when it is a regular file, and keeps the Windows handle as a C runtime
 * descriptor. ReadSome then reads through the handle behind that descriptor. Release hands the
 * descriptor to the caller.
 */
#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/RegularFile.h"
#include "common/platform/windows/FileHandle.h"
#include "common/platform/windows/WideText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>

namespace qv::platform {

namespace windows {

namespace {

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochSteps = 116'444'736'000'000'000;
constexpr std::int64_t kNanosecondsPerStep = 100;

// For example, steps equal to kEpochSteps give 0, and kEpochSteps + 10 gives 1000 nanoseconds.
std::int64_t Nanoseconds(std::int64_t steps) {
    return (steps - kEpochSteps) * kNanosecondsPerStep;
}

std::int64_t Nanoseconds(const FILETIME& time) {
    return Nanoseconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

// A reparse point is a link or junction whatever it points to; the kind of
// anything else comes from the attributes and the type of the handle.
EntryKind KindOf(HANDLE handle, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Directory;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return EntryKind::Regular;
    case FILE_TYPE_CHAR:
        return EntryKind::CharacterDevice;
    case FILE_TYPE_PIPE:
        return EntryKind::Fifo;
    default:
        return EntryKind::Other;
    }
}

} // namespace

// Asks only for attribute access. Backup semantics lets directories open too.
FileHandle OpenEntry(const std::string& path) {
    return FileHandle(::CreateFileW(
        WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

FileState StateOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    // On failure the state is default-constructed.
    if (!::GetFileInformationByHandle(handle, &info))
        return {};
    FileState state;
    state.kind = KindOf(handle, info.dwFileAttributes);
    state.device = info.dwVolumeSerialNumber;
    // The volume serial and file index together identify the file, as device and inode do.
    state.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    state.modified = Nanoseconds(info.ftLastWriteTime);
    // The change time counts renames and attribute changes too, as ctime does.
    FILE_BASIC_INFO basic{};
    // When the extended query fails, the change time falls back to the write time.
    state.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                        ? Nanoseconds(basic.ChangeTime.QuadPart)
                        : state.modified;
    return state;
}

int WriteAll(HANDLE handle, std::string_view data) {
    while (!data.empty()) {
        // Each write is capped at 2^30 bytes so the count fits a DWORD; 3 GiB takes three writes.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), chunk, &written, nullptr))
            return LastErrno();
        // A write that reports success but moves nothing would loop forever, so it counts as an
        // I/O error.
        if (written == 0)
            return EIO;
        data.remove_prefix(written);
    }
    return 0;
}

} // namespace windows

EntryKind KindOfEntry(const std::string& path) {
    return StateOfEntry(path).kind;
}

// A device name stands for the device in every folder, whatever the folder holds.
FileState StateOfEntry(const std::string& path) {
    // Device names are answered from the name alone, without opening anything.
    if (IsWindowsDeviceName(FileNameOfPath(path)))
        return {EntryKind::CharacterDevice};
    const windows::FileHandle entry = windows::OpenEntry(path);
    return entry ? windows::StateOfHandle(entry.Get()) : FileState{};
}

// The handle is kept as a C runtime descriptor, as the header promises one;
// reading goes to the Windows handle behind it.
RegularFile::RegularFile(const std::string& path) : path_(path) {
    windows::FileHandle file(::CreateFileW(windows::WidePath(path).c_str(), GENERIC_READ,
                                           windows::kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The error is taken at once, before later calls can change the last error.
    const int openError = file ? 0 : windows::LastErrno();
    const FileState state = file ? windows::StateOfHandle(file.Get()) : FileState{};
    // When the read open fails or the name is a device, the kind comes from StateOfEntry's
    // attribute-only open, so an entry this open cannot reach still gets its kind.
    kind_ = file && !IsWindowsDeviceName(FileNameOfPath(path)) ? state.kind : KindOfEntry(path);
    // Missing passes here so that the open error below is the one reported.
    if (kind_ != EntryKind::Regular && kind_ != EntryKind::Missing) {
        errorNumber_ = EINVAL;
        error_ = "Die Datei " + path + " ist " + std::string(EntryKindText(kind_)) +
                 " und wird nicht gelesen.";
        return;
    }
    if (!file) {
        errorNumber_ = openError;
        error_ =
            "Die Datei " + path + " kann nicht gelesen werden: " + SystemErrorText(errorNumber_);
        return;
    }
    size_ = state.size;
    // On success the descriptor owns the handle, so file gives it up; on failure file still closes
    // it.
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        errorNumber_ = EMFILE;
        error_ = "Die Datei " + path + " kann nicht gelesen werden: " + SystemErrorText(EMFILE);
        return;
    }
    file.Release();
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::_close(fd_);
}

// The caller now owns the descriptor, and -1 keeps the destructor from closing it.
int RegularFile::Release() {
    return std::exchange(fd_, -1);
}

std::int64_t RegularFile::ReadSome(char* buffer, std::size_t count) {
    if (!Ok())
        return -1;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    DWORD got = 0;
    // Reads at most 2^30 bytes, so a call may return fewer than asked.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (::ReadFile(handle, buffer, wanted, &got, nullptr))
        return got;
    errorNumber_ = windows::LastErrno();
    error_ = "Die Datei " + path_ + " kann nicht gelesen werden: " + SystemErrorText(errorNumber_);
    return -1;
}

} // namespace qv::platform
