/*
 * Tests TLog, which writes lines to files named <date>_<counter>_qv_Inbridge.txt in a log folder.
 * The counter lives in a state file under QV_INBRIDGE_STATE_DIR and advances on each start. The
 * fixture fixes the time zone, drives the clock through now_ and supplies creation times through a
 * fake FileTimes. The tests cover the counter state, line formats, levels, date rollover,
 * fresh-file rules, and folders or files that cannot be used.
 */
#include "common/DateTime.h"
#include "common/U_Log.h"
#include "common/platform/FileTimes.h"
#include "tests/support/platform/SpecialFiles.h"
#include "tests/unit/common/TestEnv.h"

#include <ctime>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>

using namespace qv;
using namespace qv::test;

namespace {

// Every new log file starts with this header, ending in CRLF like every line.
constexpr std::string_view kHeader = "Datum      - Zeit     : Message\r\n";

// Creation times by inode, as a file system with birth times keeps them: a
// file replaced by a new one gets a new time. Unknown files were created "now".
class FakeFileTimes final : public platform::FileTimes {
public:
    // The fake keeps references to the fixture's map and clock, so later changes to now_ or
    // creationTimes_ take effect without rebuilding it.
    FakeFileTimes(std::map<std::uint64_t, DateTime>& times, const LocalDateTime& now)
        : times_(times), now_(now) {}
    // A file without an id (a missing one) gives nullopt. A file recorded in the map gives its
    // stored time, and any other file counts as created at the current now_.
    std::optional<DateTime> CreationTime(const std::string& fileName) override {
        const auto id = FileId(fileName);
        if (!id)
            return std::nullopt;
        const auto it = times_.find(*id);
        return it != times_.end() ? it->second : FromLocal(now_);
    }

private:
    std::map<std::uint64_t, DateTime>& times_;
    const LocalDateTime& now_;
};

// A file without an id maps to 0.
std::uint64_t InodeOf(const fs::path& file) {
    return FileId(file).value_or(0);
}

class LogTest : public testing::Test {
protected:
    LogTest() {
        // Central European time with its daylight saving rule, whatever the machine uses.
        UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    }

    // The clock lambda reads now_ on every call, so a test moves time forward just by assigning to
    // now_.
    TLog MakeLog(TLogLevel level) {
        return TLog(logDir_.string(), level, [this] { return FromLocal(now_); });
    }

    fs::path LogFile(const std::string& date, int counter) const {
        return logDir_ / (date + "_" + std::to_string(counter) + "_qv_Inbridge.txt");
    }

    // Marks an existing file as created at `created` (local time).
    void SetCreated(const fs::path& file, const LocalDateTime& created) {
        creationTimes_[InodeOf(file)] = FromLocal(created);
    }

    TempFolder temp_;
    fs::path logDir_ = temp_ / "log";
    fs::path stateDir_ = temp_ / "state";
    ScopedEnv stateEnv_{"QV_INBRIDGE_STATE_DIR", stateDir_.string()};
    // The fixed start time is 11 Dec 2026, 20:32:10, which is why the expected files carry the
    // date 20261211.
    LocalDateTime now_{2026, 12, 11, 20, 32, 10};
    std::map<std::uint64_t, DateTime> creationTimes_;
    // Members are initialised in declaration order, so creationTimes_ and now_ exist before the
    // fake takes references to them. The override is also destroyed before them.
    platform::Override<platform::FileTimes> fileTimes_{
        std::make_unique<FakeFileTimes>(creationTimes_, now_)};
};

// Each TLog construction raises the stored count, first to "1\n" and then to "2\n". Each log
// writes to the file with its own counter.
TEST_F(LogTest, EachStartCountsAndWritesItsOwnFileWithHeader) {
    TLog first = MakeLog(1);
    EXPECT_EQ(ReadFile(stateDir_ / "count"), "1\n");
    first.Send("Execute.", 1);
    EXPECT_EQ(first.SaveFileName(), LogFile("20261211", 1).string());
    EXPECT_EQ(ReadFile(LogFile("20261211", 1)), std::string(kHeader) + "11.12.2026 - 20:32:10 : Execute.\r\n");

    TLog second = MakeLog(1);
    EXPECT_EQ(ReadFile(stateDir_ / "count"), "2\n");
    now_.second = 11;
    second.Send("Log wurde initialisiert.", 1);
    second.Send("Execute.", 1);
    EXPECT_EQ(ReadFile(LogFile("20261211", 2)), std::string(kHeader) + "11.12.2026 - 20:32:11 : Log wurde "
                                                          "initialisiert.\r\n"
                                                          "11.12.2026 - 20:32:11 : Execute.\r\n");
}

// A valid stored value is raised by one, so 41 becomes 42. Malformed text, a value of 4294967296
// (beyond 32 bits) or an empty file restart the counter at 1. Only a state folder that cannot be
// created gives 0.
TEST_F(LogTest, CounterStateThatCannotBeUsedGivesZeroAndIsNotAdvanced) {
    const struct {
        const char* name;
        const char* stored; // content of the state file before the start
        int counter;        // counter in the file name
        std::string storedAfter;
    } cases[] = {
        {"value kept", "41\n", 42, "42\n"},
        {"malformed value", "vierzig\n", 1, "1\n"},
        {"value beyond 32 bits", "4294967296\n", 1, "1\n"},
        {"empty file", "", 1, "1\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh state folder and an empty log folder, so no counter or
        // file carries over between cases.
        fs::remove_all(stateDir_);
        fs::create_directories(stateDir_);
        WriteFile(stateDir_ / "count", c.stored);
        TLog log = MakeLog(1);
        log.Send("x", 1);
        EXPECT_TRUE(fs::exists(LogFile("20261211", c.counter))) << c.name;
        EXPECT_EQ(ReadFile(stateDir_ / "count"), c.storedAfter) << c.name;
        fs::remove_all(logDir_);
    }

    // A state folder that cannot be created: a file stands in its way.
    WriteFile(temp_ / "blocker", "");
    // A plain file stands in the state path's parent folder, so the folder cannot be created. The
    // log falls back to counter 0 and creates nothing there.
    const ScopedEnv blocked("QV_INBRIDGE_STATE_DIR", (temp_ / "blocker" / "state").string());
    TLog blockedLog = MakeLog(1);
    blockedLog.Send("x", 1);
    EXPECT_TRUE(fs::exists(LogFile("20261211", 0)));
    EXPECT_FALSE(fs::exists(temp_ / "blocker" / "state"));
}

// Another start (a second service, a test run of the configuration program)
// may change the counter between two lines of a running log; the next line
// then goes to the file of the counter as it is now. The state may also have
// been left alone for long, so that the log relies on the file's stamp.
TEST_F(LogTest, NextLineFollowsTheCounterAsItIsNow) {
    const fs::path count = stateDir_ / "count";
    // age moves the counter file's modification time back one hour to model state that was settled
    // long ago.
    const auto age = [&] {
        fs::last_write_time(count, fs::last_write_time(count) - std::chrono::hours(1));
    };
    const struct {
        const char* name;
        bool settled; // the state was last changed long ago
        std::function<void()> change;
        int counter;
    } cases[] = {
        {"another start", false, [&] { MakeLog(1); }, 2},
        {"another start, settled", true, [&] { MakeLog(1); age(); }, 2},
        {"written in place", false, [&] { WriteFile(count, "17\n"); }, 17},
        {"written in place, settled", true, [&] { WriteFile(count, "17\n"); age(); }, 17},
        {"counter file removed", true, [&] { fs::remove(count); }, 0},
        {"state folder removed", true, [&] { fs::remove_all(stateDir_); }, 0},
    };
    // Each case starts clean, so the log takes counter 1 and writes two lines to file 1. After the
    // change, the third line must go to the file of the current counter, and file 1 must keep only
    // the first two lines.
    for (const auto& c : cases) {
        fs::remove_all(logDir_);
        fs::remove_all(stateDir_);
        TLog log = MakeLog(1);
        // With the time off, lines read "11.12.2026 : text", which keeps the expected contents
        // short.
        log.SetUseTime(false);
        if (c.settled)
            age();
        log.Send("vorher", 1);
        log.Send("vorher", 1);
        c.change();
        log.Send("nachher", 1);
        EXPECT_EQ(log.SaveFileName(), LogFile("20261211", c.counter).string()) << c.name;
        EXPECT_EQ(ReadFile(LogFile("20261211", 1)),
                  std::string(kHeader) + "11.12.2026 : vorher\r\n11.12.2026 : vorher\r\n")
            << c.name;
        EXPECT_EQ(ReadFile(LogFile("20261211", c.counter)),
                  std::string(kHeader) + "11.12.2026 : nachher\r\n")
            << c.name;
    }
}

// The state folder is made read and execute only for its owner, so the new counter cannot be
// saved. The log then uses 0 and the stored 5 is kept.
TEST_F(LogTest, ReadOnlyCounterStateGivesZeroAndKeepsTheValue) {
    if (RunsAsRoot())
        GTEST_SKIP() << "file rights do not bind root";
    fs::create_directories(stateDir_);
    WriteFile(stateDir_ / "count", "5\n");
    fs::permissions(stateDir_, fs::perms::owner_read | fs::perms::owner_exec);
    TLog log = MakeLog(1);
    log.Send("x", 1);
    EXPECT_TRUE(fs::exists(LogFile("20261211", 0)));
    EXPECT_EQ(ReadFile(stateDir_ / "count"), "5\n");
}

// "yyyy-mm-dd" and "hh:nn" replace the default date and time formats. Lines are "date - time :
// text" with the time on, and "date : text" without it.
TEST_F(LogTest, LineFormatsFollowTheSettings) {
    TLog log = MakeLog(1);
    log.SetUseTime(false);
    log.Send("ohne Zeit", 1);
    log.SetUseTime(true);
    log.SetDateFormat("yyyy-mm-dd");
    log.SetTimeFormat("hh:nn");
    log.Send("eigenes Format", 1);
    EXPECT_EQ(ReadFile(LogFile("20261211", 1)), std::string(kHeader) +
                                                    "11.12.2026 : ohne Zeit\r\n"
                                                    "2026-12-11 - 20:32 : eigenes Format\r\n");

    // A changed header starts the next new file; a trailing delimiter on the
    // folder is not doubled.
    TLog second(logDir_.string() + "/", 1, [this] { return FromLocal(now_); });
    // This second start takes counter 2, so its new file begins with the changed header "Kopf"
    // instead of kHeader.
    second.SetHeaderLine("Kopf");
    second.SetUseTime(false);
    second.Send("Zeile", 1);
    EXPECT_EQ(second.SaveFileName(), LogFile("20261211", 2).string());
    EXPECT_EQ(ReadFile(LogFile("20261211", 2)), "Kopf\r\n11.12.2026 : Zeile\r\n");
}

// A message is written when its level is at most the configured level. Level 0 writes nothing, so
// SaveFileName can be empty; the empty check avoids reading a file that was never made.
TEST_F(LogTest, LevelsDecideWhatIsWritten) {
    const struct {
        TLogLevel configured;
        bool normalWritten;
        bool debugWritten;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        fs::remove_all(logDir_);
        TLog log = MakeLog(c.configured);
        log.Send("normal", 1);
        log.Send("debug", 2);
        const fs::path file = log.SaveFileName();
        const std::string content = file.empty() ? "" : ReadFile(file);
        // The unary plus streams the level as a number even if TLogLevel is a character-sized
        // type.
        EXPECT_EQ(content.find("normal") != std::string::npos, c.normalWritten) << +c.configured;
        EXPECT_EQ(content.find("debug") != std::string::npos, c.debugWritten) << +c.configured;
        if (c.configured == 0) {
            EXPECT_TRUE(fs::is_empty(logDir_)) << "level 0 creates no file";
        }
    }
}

// A date change between two lines opens a file for the new date, with its own header, under the
// same counter 1.
TEST_F(LogTest, MidnightStartsANewFileWithHeader) {
    TLog log = MakeLog(1);
    now_ = {2026, 12, 11, 23, 59, 59};
    log.Send("vorher", 1);
    now_ = {2026, 12, 12, 0, 0, 1};
    log.Send("nachher", 1);
    EXPECT_EQ(ReadFile(LogFile("20261211", 1)), std::string(kHeader) + "11.12.2026 - 23:59:59 : vorher\r\n");
    EXPECT_EQ(ReadFile(LogFile("20261212", 1)), std::string(kHeader) + "12.12.2026 - 00:00:01 : nachher\r\n");
}

// Rule 0 is daily, 1 weekly, 2 monthly, 3 never, and 9 is unknown and behaves like never. Dec 7
// 2026 is a Monday, so the 6th falls in the previous week. At a year change the later week or
// month number is smaller, and those cases expect no fresh start.
TEST_F(LogTest, FreshFileRulesCompareCreationWithNow) {
    const std::string old = std::string(kHeader) + "alte Zeile\r\n";
    const struct {
        const char* name;
        TCrateLogFile rule;
        LocalDateTime created;
        LocalDateTime at;
        bool afresh;
    } cases[] = {
        {"daily, earlier today", 0, {2026, 12, 11, 0, 0, 1}, {2026, 12, 11, 20, 0, 0}, false},
        {"daily, yesterday", 0, {2026, 12, 10, 23, 59, 59}, {2026, 12, 11, 0, 0, 1}, true},
        {"week, same week", 1, {2026, 12, 7, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, false},
        {"week, last week", 1, {2026, 12, 6, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, true},
        {"week, numbers only", 1, {2025, 12, 22, 8, 0, 0}, {2026, 1, 5, 8, 0, 0}, false},
        {"month, same month", 2, {2026, 12, 1, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, false},
        {"month, last month", 2, {2026, 11, 30, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, true},
        {"month, numbers only", 2, {2025, 12, 30, 8, 0, 0}, {2026, 1, 2, 8, 0, 0}, false},
        {"never", 3, {2020, 1, 1, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, false},
        {"unknown rule", 9, {2020, 1, 1, 8, 0, 0}, {2026, 12, 11, 8, 0, 0}, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(logDir_);
        fs::remove_all(stateDir_);
        now_ = c.at;
        TLog log = MakeLog(1);
        log.SetCreateNewFile(c.rule);
        // The prepared file has the name the log would use for that day and counter 1. Its
        // creation time is set through the fake FileTimes.
        const fs::path file = LogFile(FormatDateTime("yyyymmdd", c.at), 1);
        WriteFile(file, old);
        SetCreated(file, c.created);
        log.SetUseTime(false);
        log.Send("neu", 1);
        log.Send("danach", 1);
        const std::string lines = FormatDateTime("dd.mm.yyyy", c.at) + " : neu\r\n" +
                                  FormatDateTime("dd.mm.yyyy", c.at) + " : danach\r\n";
        // A file started afresh is a new file: the line after it is appended.
        EXPECT_EQ(ReadFile(file), (c.afresh ? std::string(kHeader) : old) + lines) << c.name;
    }
}

// A directory standing under the log file's name makes Send drop the line without throwing, and
// the directory is left as it was.
TEST_F(LogTest, FileThatCannotBeOpenedKeepsItsContent) {
    TLog log = MakeLog(1);
    log.SetUseTime(false);
    const fs::path file = LogFile("20261211", 1);

    // Something that is not a file stands under the log file's name.
    fs::create_directories(file / "inhalt");
    EXPECT_NO_THROW(log.Send("verloren", 1));
    EXPECT_TRUE(fs::is_directory(file / "inhalt"));
    fs::remove_all(file);

    // Nothing is read back, so a file that cannot be read still gets the line.
    WriteFile(file, std::string(kHeader) + "alt\r\n");
    // The file is made write-only, so appending works without reading the file back.
    fs::permissions(file, fs::perms::owner_write);
    log.Send("angehängt", 1);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(file), std::string(kHeader) + "alt\r\n11.12.2026 : angehängt\r\n");
}

// A read-only file keeps its content under both the never rule and the daily rule. Its creation
// date of 1 Dec is before today, so the daily rule would start it afresh, and it still drops the
// line.
TEST_F(LogTest, ReadOnlyFileKeepsItsContentAndDropsTheLine) {
    if (RunsAsRoot())
        GTEST_SKIP() << "file rights do not bind root";
    TLog log = MakeLog(1);
    const fs::path file = LogFile("20261211", 1);
    for (const TCrateLogFile rule : {TCrateLogFile{3}, TCrateLogFile{0}}) {
        WriteFile(file, std::string(kHeader) + "alt\r\n");
        SetCreated(file, {2026, 12, 1, 8, 0, 0});
        fs::permissions(file, fs::perms::owner_read);
        log.SetCreateNewFile(rule);
        log.Send("verloren", 1);
        EXPECT_EQ(ReadFile(file), std::string(kHeader) + "alt\r\n") << "rule " << +rule;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(file);
    }
}

// A deleted log folder is not recreated, and "zwei" is lost. A plain file in the folder's place is
// not written either. A day change while the folder is missing leaves SaveFileName unchanged. Once
// the folder exists again, file 1 is started with a header, and "eins" is gone with the old
// folder.
TEST_F(LogTest, DeletedFolderDropsMessagesUntilItExistsAgain) {
    TLog log = MakeLog(1);
    log.SetUseTime(false);
    log.Send("eins", 1);
    fs::remove_all(logDir_);
    log.Send("zwei", 1);
    EXPECT_FALSE(fs::exists(logDir_)) << "the folder is not recreated";
    EXPECT_EQ(log.SaveFileName(), LogFile("20261211", 1).string());

    // A plain file in the folder's place is left alone too.
    WriteFile(logDir_, "kein Ordner");
    now_.day = 12;
    log.Send("vier", 1);
    EXPECT_EQ(ReadFile(logDir_), "kein Ordner");
    EXPECT_EQ(log.SaveFileName(), LogFile("20261211", 1).string()) << "a line without its folder leaves the name alone";
    fs::remove(logDir_);

    fs::create_directories(logDir_);
    now_.day = 11;
    log.Send("drei", 1);
    EXPECT_EQ(ReadFile(LogFile("20261211", 1)), std::string(kHeader) + "11.12.2026 : drei\r\n");
}

// Each of \r\n, \n and \r becomes CRLF, and a message that ends in a line break adds an empty
// line.
TEST_F(LogTest, LineBreaksInAMessageBecomeCrLfLines) {
    TLog log = MakeLog(1);
    log.SetUseTime(false);
    log.Send("a\r\nb", 1);
    log.Send("c\nd\re", 1);
    log.Send("f\r\n", 1);
    EXPECT_EQ(ReadFile(LogFile("20261211", 1)), std::string(kHeader) + "11.12.2026 : a\r\nb\r\n"
                                                          "11.12.2026 : c\r\nd\r\ne\r\n"
                                                          "11.12.2026 : f\r\n\r\n");
}

// The clock throws on every call. Send swallows the exception and writes nothing to the folder.
TEST_F(LogTest, SendNeverThrows) {
    TLog log(logDir_.string(), 1, []() -> DateTime { throw std::runtime_error("Uhr defekt"); });
    EXPECT_NO_THROW(log.Send("x", 1));
    EXPECT_TRUE(fs::is_empty(logDir_));
}

} // namespace
