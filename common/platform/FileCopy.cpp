// The verified copies, the same on every system: the checks, the simulated
// full disk, the verification of what was written and the German texts. The
// system calls are FileCopy<System>.cpp's (FileCopyShared.h).

#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopyShared.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace qv::platform {

namespace {

using copying::OpenedTarget;
using copying::SystemTarget;

// What one copy inside the kernel asks for: no buffer is involved, so big.
constexpr std::size_t kKernelChunkBytes = 64 * 1024 * 1024;

constexpr std::int64_t kNoLimit = -1;

// Bytes left on the disk a test simulates; kNoLimit when none is simulated.
std::atomic<std::int64_t>& SimulatedFreeBytes() {
    static std::atomic<std::int64_t> freeBytes{kNoLimit};
    return freeBytes;
}

// "1234 Bytes".
std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + " Bytes";
}

// `text`, a colon and the system's text of `error`.
CopyResult Failure(int error, std::string text) {
    return {error, std::move(text) + ": " + SystemErrorText(error)};
}

CopyResult CannotRead(const std::string& source, int error) {
    return Failure(error, "Die Datei " + source + " kann nicht gelesen werden");
}

CopyResult CannotCreate(const std::string& target, int error) {
    return Failure(error, "Die Datei " + target + " kann nicht angelegt werden");
}

CopyResult NotSaved(const std::string& target, int error) {
    return Failure(error, "Die Datei " + target + " kann nicht vollständig gespeichert werden");
}

// A copy that stopped after `written` of `expected` bytes.
CopyResult Incomplete(int error, const std::string& source, const std::string& target,
                      std::uint64_t written, std::uint64_t expected) {
    return Failure(error, "Die Datei " + source + " wurde nur unvollständig nach " + target +
                              " kopiert (" + std::to_string(written) + " von " + Bytes(expected) +
                              ")");
}

// A written file that stopped after `written` of `expected` bytes.
CopyResult PartlyWritten(int error, const std::string& target, std::uint64_t written,
                         std::uint64_t expected) {
    return Failure(error, "Die Datei " + target + " wurde nur unvollständig geschrieben (" +
                              std::to_string(written) + " von " + Bytes(expected) + ")");
}

// The most a write or a copy may put on a simulated disk now: `wanted`, cut
// to the space left; 0 when the disk is full.
std::uint64_t AllowedOnDisk(std::uint64_t wanted) {
    const std::int64_t free = SimulatedFreeBytes().load();
    return free == kNoLimit ? wanted : std::min(wanted, static_cast<std::uint64_t>(free));
}

// Counts bytes that reached a simulated disk.
void TakeFromDisk(std::int64_t count) {
    if (count > 0 && SimulatedFreeBytes().load() != kNoLimit)
        SimulatedFreeBytes() -= count;
}

// A target being written; removed again unless it was completed.
class TargetFile {
public:
    // `opened` must hold a file.
    explicit TargetFile(OpenedTarget opened)
        : path_(std::move(opened.path)), file_(std::move(opened.file)) {}
    ~TargetFile() {
        if (!kept_)
            file_->Remove();
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    const std::string& Path() const { return path_; }
    std::uint64_t Written() const { return written_; }

    // Writes all of `data`; 0 or the system's error number.
    int Write(std::string_view data) {
        while (!data.empty()) {
            const std::uint64_t allowed = AllowedOnDisk(data.size());
            int error = ENOSPC;
            const std::int64_t written =
                allowed == 0 ? -1 : file_->WriteSome(data.substr(0, allowed), error);
            if (written <= 0)
                return written < 0 ? error : ENOSPC;
            TakeFromDisk(written);
            written_ += static_cast<std::uint64_t>(written);
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // Up to `count` bytes of `source` copied inside the kernel; as
    // SystemTarget::CopySome.
    std::int64_t CopySome(const RegularFile& source, std::uint64_t count) {
        const std::uint64_t allowed = AllowedOnDisk(count);
        int error = ENOSPC;
        const std::int64_t copied = allowed == 0 ? -1 : file_->CopySome(source, allowed, error);
        TakeFromDisk(copied);
        if (copied > 0)
            written_ += static_cast<std::uint64_t>(copied);
        return copied;
    }

    // Flushes a durable file to disk, checks that it holds `expected` bytes
    // and closes it; only then is it kept.
    CopyResult Complete(std::uint64_t expected, CopyDurability durability) {
        if (const int error = file_->SetKeptTimes())
            return NotSaved(path_, error);
        if (durability == CopyDurability::Durable)
            if (const int error = file_->Flush())
                return NotSaved(path_, error);
        std::uint64_t size = 0;
        if (const int error = file_->Size(size))
            return NotSaved(path_, error);
        if (size != expected || written_ != expected)
            return {EIO, "Die Datei " + path_ + " ist " + Bytes(size) + " statt " +
                             Bytes(expected) + " groß."};
        if (const int error = file_->Close())
            return NotSaved(path_, error);
        kept_ = true;
        return {};
    }

private:
    std::string path_;
    std::unique_ptr<SystemTarget> file_;
    std::uint64_t written_ = 0;
    bool kept_ = false;
};

// Copies the rest of `in` into `out`: inside the kernel while it can (one
// call for a small file). When the kernel cannot copy between the two files,
// or fails, read and write go on from where it stopped; they also tell
// whether reading or writing failed.
CopyResult CopyContent(const std::string& source, RegularFile& in, TargetFile& out,
                       std::uint64_t expected) {
    for (;;) {
        const std::int64_t copied = out.CopySome(in, kKernelChunkBytes);
        // Some file systems report an early end here: read and write make sure.
        if (copied == 0 && out.Written() >= expected)
            return {};
        if (copied <= 0)
            break;
    }
    const std::size_t chunk = copying::kReadChunkBytes;
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (;;) {
        const std::int64_t got = in.ReadSome(buffer.get(), chunk);
        if (got < 0)
            return CannotRead(source, in.ErrorNumber());
        if (got == 0)
            return {};
        if (const int error = out.Write({buffer.get(), static_cast<std::size_t>(got)}))
            return Incomplete(error, source, out.Path(), out.Written(), expected);
    }
}

} // namespace

CopyResult CopyFileVerified(const std::string& source, const std::string& target, CopyAccess access,
                            CopyDurability durability) {
    // Element data is plain data: no link is followed and no pipe waited on.
    RegularFile file(source);
    if (!file.Ok())
        return {file.ErrorNumber(), file.Error()};
    FileState sourceState;
    if (const int error = copying::StateOfOpenFile(file, sourceState))
        return CannotRead(source, error);
    if (StateOfEntry(target).Identity() == sourceState.Identity())
        return {EINVAL, "Die Datei " + source + " kann nicht auf sich selbst kopiert werden."};
    auto opened = copying::OpenTarget(target, access == CopyAccess::AsSource ? &file : nullptr);
    if (!opened.file)
        return CannotCreate(target, opened.error);
    TargetFile out(std::move(opened));
    if (auto copied = CopyContent(source, file, out, sourceState.size); !copied.Ok())
        return copied;
    return out.Complete(sourceState.size, durability);
}

CopyResult WriteFileVerified(const std::string& target, std::string_view content,
                             CopyDurability durability) {
    auto opened = copying::OpenTarget(target, nullptr);
    if (!opened.file)
        return CannotCreate(target, opened.error);
    TargetFile out(std::move(opened));
    if (const int error = out.Write(content))
        return PartlyWritten(error, target, out.Written(), content.size());
    return out.Complete(content.size(), durability);
}

UniqueCopy CopyToUniqueFile(const std::string& source, const std::string& folder,
                            const std::string& prefix, const std::string& suffix) {
    // The copy goes into the file just created, so it is opened once.
    auto created = copying::CreateUniqueTarget(folder, prefix, suffix);
    if (!created.file)
        return {{}, created.error, {}};
    TargetFile out(std::move(created));
    RegularFile file(source);
    if (!file.Ok())
        return {{}, 0, {file.ErrorNumber(), file.Error()}};
    const std::uint64_t expected = file.Size();
    if (auto copied = CopyContent(source, file, out, expected); !copied.Ok())
        return {{}, 0, std::move(copied)};
    if (auto completed = out.Complete(expected, CopyDurability::Scratch); !completed.Ok())
        return {{}, 0, std::move(completed)};
    return {out.Path(), 0, {}};
}

SimulatedDiskFull::SimulatedDiskFull(std::uint64_t freeBytes) {
    SimulatedFreeBytes() = static_cast<std::int64_t>(
        std::min<std::uint64_t>(freeBytes, std::numeric_limits<std::int64_t>::max()));
}

SimulatedDiskFull::~SimulatedDiskFull() {
    SimulatedFreeBytes() = kNoLimit;
}

} // namespace qv::platform
