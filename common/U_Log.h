#pragma once
// The service's text log: one line per message in a file per day and per
// service start ("yyyymmdd_<counter>_qv_Inbridge.txt"), filtered by level.
// No file is held open; every message appends one line to the current file.
// The counter in the name is the machine-wide one as it is now: when another
// start advances it, the next line goes to the file with the new number.

#include "common/U_misc.h"
#include "common/platform/StartCounter.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// 0 no log, 1 normal (errors and the lines that must always appear), 2 debug.
using TLogLevel = std::uint8_t;
// When today's file already exists, start it afresh if it was created on an
// earlier day (0), in an earlier ISO week (1), in an earlier month (2), or
// never (3).
using TCrateLogFile = std::uint8_t;

class TLog {
public:
    using Clock = std::function<DateTime()>;

    // Counts this start in the machine-wide counter and creates the folder if
    // it is missing (errors ignored). An empty clock means the system clock.
    TLog(std::string FolderName, TLogLevel LL, Clock clock = {});

    // Writes one line if the level allows it and the folder exists. A failure
    // to write loses the line; nothing is reported and nothing is thrown.
    void Send(const std::string& LogMessage, TLogLevel UseLL) noexcept;

    bool UseTime() const { return FUseTime; }
    void SetUseTime(bool value) { FUseTime = value; }
    const std::string& DateFormat() const { return FDateFormat; }
    void SetDateFormat(std::string value) { FDateFormat = std::move(value); }
    const std::string& TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(std::string value) { FTimeFormat = std::move(value); }
    const std::string& HeaderLine() const { return FHeaderLine; }
    void SetHeaderLine(std::string value) { FHeaderLine = std::move(value); }
    TCrateLogFile CreateNewFile() const { return FCreateNewFile; }
    void SetCreateNewFile(TCrateLogFile value) { FCreateNewFile = value; }

    const std::string& FolderName() const { return FFolderName; }
    TLogLevel LogLevel() const { return FLogLevel; }
    // Full name of the current log file, set by every message that passes the
    // level and folder checks.
    const std::string& SaveFileName() const { return FSaveFileName; }

private:
    static std::uint32_t ReadCount();
    static void WriteCount(std::uint32_t Value);

    std::string FFolderName;
    bool FUseTime = true;
    TLogLevel FLogLevel;
    std::string FDateFormat = "dd.mm.yyyy";
    std::string FTimeFormat = "hh:nn:ss";
    std::string FHeaderLine = "Datum      - Zeit     : Message";
    TCrateLogFile FCreateNewFile = 0;
    std::string FSaveFileName;
    Clock clock_;
    platform::StartCounterView counter_;
};

} // namespace qv
