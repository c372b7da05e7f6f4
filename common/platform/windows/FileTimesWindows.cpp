/*
 * Reads a file's creation time from Windows and turns it into a DateTime counted from the Unix
 * epoch. A path whose attributes cannot be read gives no value.
 */
#include "common/platform/PlatformFactory.h"
#include "common/platform/windows/WideText.h"

#include <windows.h>

namespace qv::platform {

namespace {

// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochSteps = 116'444'736'000'000'000;

// Windows records when each file was created.
class WindowsFileTimes final : public FileTimes {
public:
    std::optional<DateTime> CreationTime(const std::string& fileName) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(windows::WidePath(fileName).c_str(), GetFileExInfoStandard,
                                    &data))
            return std::nullopt;
        // Joins the two 32-bit halves into one count of 100-nanosecond steps since 1601.
        const auto steps = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
            data.ftCreationTime.dwLowDateTime);
        using Steps = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
        // Subtracting kEpochSteps moves the count to the Unix epoch: a count equal to kEpochSteps
        // gives zero, and earlier times give negative durations.
        return DateTime{std::chrono::duration_cast<DateTime::duration>(Steps(steps - kEpochSteps))};
    }
};

} // namespace

std::unique_ptr<FileTimes> MakeFileTimes() {
    return std::make_unique<WindowsFileTimes>();
}

} // namespace qv::platform
