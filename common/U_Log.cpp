#include "common/U_Log.h"

#include "common/PathText.h"
#include "common/U_DateTime.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/Platform.h"

#include <filesystem>
#include <fstream>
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

bool StartAfresh(const std::string& fileName, TCrateLogFile rule, const LocalDateTime& now) {
    if (rule >= std::size(kFreshFileRules))
        return false;
    const DateTime created = GetFileCreationTime(fileName);
    // A file whose creation time cannot be read is kept rather than dropped.
    if (created == DateTime{})
        return false;
    return kFreshFileRules[rule](ToLocal(created), now);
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

bool WriteTo(std::ofstream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

// Appends to the file, creating it when it is missing; the existing content
// is never touched. False when the file cannot be opened for writing.
bool AppendTo(const std::string& fileName, std::string_view text) {
    std::ofstream out(fs::path(fileName), std::ios::binary | std::ios::app);
    return out && WriteTo(out, text);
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
    : FFolderName(std::move(FolderName)), FLogLevel(LL), fClock_(std::move(clock)) {
    if (!fClock_)
        fClock_ = [] { return std::chrono::system_clock::now(); };
    WriteCount(ReadCount() + 1);
    std::error_code ignored;
    fs::create_directories(fs::path(FFolderName), ignored);
}

std::uint32_t TLog::ReadCount() {
    return platform::CurrentStartCounter().Read().value_or(0);
}

void TLog::WriteCount(std::uint32_t Value) {
    platform::CurrentStartCounter().Write(Value);
}

void TLog::Send(const std::string& LogMessage, TLogLevel UseLL) noexcept {
    try {
        std::error_code ec;
        if (FLogLevel == 0 || FLogLevel < UseLL || !fs::is_directory(fs::path(FFolderName), ec))
            return;
        const LocalDateTime now = ToLocal(fClock_());
        FSaveFileName = IncludeTrailingPathDelimiter(FFolderName) +
                        FormatDateTime(kFileNameDate, now) + "_" + std::to_string(ReadCount()) +
                        std::string(kFileNameEnd);

        std::string line = FormatDateTime(FDateFormat, now);
        if (FUseTime)
            line += " - " + FormatDateTime(FTimeFormat, now);
        line += " : " + WithCrLf(LogMessage);
        line += kLineBreak;

        const std::string header = FHeaderLine + std::string(kLineBreak);
        if (!fs::exists(fs::path(FSaveFileName), ec))
            AppendTo(FSaveFileName, header + line);
        else if (StartAfresh(FSaveFileName, FCreateNewFile, now))
            ReplaceFile(FSaveFileName, header + line);
        else
            AppendTo(FSaveFileName, line);
    } catch (...) {
        // The line is lost; the log never disturbs its caller.
    }
}

} // namespace qv
