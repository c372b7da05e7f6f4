#include "common/U_Log.h"

#include "common/DateTime.h"
#include "common/PathText.h"
#include "common/platform/AppendFile.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/FileTimes.h"
#include "common/platform/StartCounter.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kFileNameEnd = "_qv_Inbridge.txt";
constexpr std::string_view kFileNameDate = "yyyymmdd";

// Whether a file created at `created` is started afresh at `now`, by rule.
// Only the numbers named are compared: in rule 1 and 2 the year is not.
using FreshFileRule = bool (*)(const LocalDateTime& created, const LocalDateTime& now);
constexpr FreshFileRule kFreshFileRules[] = {
    [](const LocalDateTime& created, const LocalDateTime& now) {
        return std::tie(created.year, created.month, created.day) <
               std::tie(now.year, now.month, now.day);
    },
    [](const LocalDateTime& created, const LocalDateTime& now) {
        return IsoWeekNumber(created) < IsoWeekNumber(now);
    },
    [](const LocalDateTime& created, const LocalDateTime& now) {
        return created.month < now.month;
    },
    [](const LocalDateTime&, const LocalDateTime&) { return false; },
};

// Whether an existing file created at `created` is started afresh at `now`.
bool StartAfresh(const std::optional<DateTime>& created, TCrateLogFile rule,
                 const LocalDateTime& now) {
    // A file whose creation time cannot be read is kept rather than dropped.
    if (rule >= std::size(kFreshFileRules) || !created || *created == DateTime{})
        return false;
    return kFreshFileRules[rule](ToLocal(*created), now);
}

// The file's creation time; nothing when it is missing. A failure to read the
// time counts as a file that is there but whose time is unknown.
std::optional<DateTime> CreationTime(const std::string& fileName) {
    try {
        return platform::CurrentFileTimes().CreationTime(fileName);
    } catch (...) {
        return DateTime{};
    }
}

// Every line break inside a message (CR LF, a lone CR or a lone LF) becomes
// CR LF, so that all lines of the file end alike.
std::string WithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            result += kLineBreak;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

// Replaces the file by a new one holding `text`. A failed write keeps the old
// content, and the file gets a new creation time (rewriting it in place would
// keep the old one, and every later message would start it afresh again). A
// file that cannot be written to keeps its content.
void ReplaceFile(const std::string& fileName, std::string_view text) {
    platform::ReplaceFileAtomically(fileName, text, platform::NewFileAccess::Readable);
}

} // namespace

TLog::TLog(std::string FolderName, TLogLevel LL, Clock clock)
    : FFolderName(std::move(FolderName)), FLogLevel(LL), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
    WriteCount(ReadCount() + 1);
    std::error_code ignored;
    fs::create_directories(PathFromText(FFolderName), ignored);
}

std::uint32_t TLog::ReadCount() {
    return platform::CurrentStartCounter().Read().value_or(0);
}

void TLog::WriteCount(std::uint32_t Value) {
    platform::CurrentStartCounter().Write(Value);
}

void TLog::Send(const std::string& LogMessage, TLogLevel UseLL) noexcept {
    try {
        if (FLogLevel == 0 || FLogLevel < UseLL)
            return;
        const LocalDateTime now = ToLocal(clock_());
        std::string fileName = IncludeTrailingPathDelimiter(FFolderName) +
                               FormatDateTime(kFileNameDate, now) + "_" +
                               std::to_string(counter_.Current()) + std::string(kFileNameEnd);

        std::string line = FormatDateTime(FDateFormat, now);
        if (FUseTime)
            line += " - " + FormatDateTime(FTimeFormat, now);
        line += " : " + WithCrLf(LogMessage);
        line += kLineBreak;

        // No separate look at the folder: a missing folder makes the file
        // missing too, and the append then fails without creating anything.
        const std::string header = FHeaderLine + std::string(kLineBreak);
        const std::optional<DateTime> created = CreationTime(fileName);
        if (StartAfresh(created, FCreateNewFile, now)) {
            ReplaceFile(fileName, header + line);
        } else {
            const auto result = platform::AppendToFile(fileName, created ? line : header + line);
            if (result == platform::AppendResult::FolderMissing)
                return;
        }
        FSaveFileName = std::move(fileName);
    } catch (...) {
        // The line is lost; the log never disturbs its caller.
    }
}

} // namespace qv
