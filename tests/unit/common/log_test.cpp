#include "common/U_DateTime.h"
#include "common/U_Log.h"
#include "common/platform/Platform.h"
#include "tests/unit/common/TestEnv.h"

#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <string_view>

using namespace qv;
using namespace qv::test;

namespace {

constexpr std::string_view kHeader = "Datum      - Zeit     : Message\r\n";

// Creation times by inode, as a file system with birth times keeps them: a
// file replaced by a new one gets a new time. Unknown files were created "now".
class FakeFileTimes final : public platform::FileTimes {
public:
    FakeFileTimes(std::map<ino_t, DateTime>& times, const LocalDateTime& now)
        : times_(times), now_(now) {}
    std::optional<DateTime> creationTime(const std::string& fileName) override {
        struct stat info {};
        if (::stat(fileName.c_str(), &info) != 0)
            return std::nullopt;
        const auto it = times_.find(info.st_ino);
        return it != times_.end() ? it->second : FromLocal(now_);
    }

private:
    std::map<ino_t, DateTime>& times_;
    const LocalDateTime& now_;
};

ino_t inodeOf(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_ino;
}

class LogTest : public testing::Test {
protected:
    LogTest() {
        // Central European time with its daylight saving rule, whatever the machine uses.
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }

    TLog makeLog(TLogLevel level) {
        return TLog(logDir.string(), level, [this] { return FromLocal(now); });
    }

    fs::path logFile(const std::string& date, int counter) const {
        return logDir / (date + "_" + std::to_string(counter) + "_qv_Inbridge.txt");
    }

    // Marks an existing file as created at `created` (local time).
    void setCreated(const fs::path& file, const LocalDateTime& created) {
        creationTimes[inodeOf(file)] = FromLocal(created);
    }

    TempFolder temp;
    fs::path logDir = temp / "log";
    fs::path stateDir = temp / "state";
    ScopedEnv stateEnv{"QV_INBRIDGE_STATE_DIR", stateDir.string()};
    LocalDateTime now{2026, 12, 11, 20, 32, 10};
    std::map<ino_t, DateTime> creationTimes;
    platform::Override<platform::FileTimes> fileTimes{
        std::make_unique<FakeFileTimes>(creationTimes, now)};
};

TEST_F(LogTest, EachStartCountsAndWritesItsOwnFileWithHeader) {
    TLog first = makeLog(1);
    EXPECT_EQ(ReadFile(stateDir / "count"), "1\n");
    first.Send("Execute.", 1);
    EXPECT_EQ(first.SaveFileName(), logFile("20261211", 1).string());
    EXPECT_EQ(ReadFile(logFile("20261211", 1)), std::string(kHeader) + "11.12.2026 - 20:32:10 : Execute.\r\n");

    TLog second = makeLog(1);
    EXPECT_EQ(ReadFile(stateDir / "count"), "2\n");
    now.second = 11;
    second.Send("Log wurde initialisiert.", 1);
    second.Send("Execute.", 1);
    EXPECT_EQ(ReadFile(logFile("20261211", 2)), std::string(kHeader) + "11.12.2026 - 20:32:11 : Log wurde "
                                                          "initialisiert.\r\n"
                                                          "11.12.2026 - 20:32:11 : Execute.\r\n");
}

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
        fs::remove_all(stateDir);
        fs::create_directories(stateDir);
        WriteFile(stateDir / "count", c.stored);
        TLog log = makeLog(1);
        log.Send("x", 1);
        EXPECT_TRUE(fs::exists(logFile("20261211", c.counter))) << c.name;
        EXPECT_EQ(ReadFile(stateDir / "count"), c.storedAfter) << c.name;
        fs::remove_all(logDir);
    }

    // A state folder that cannot be created: a file stands in its way.
    WriteFile(temp / "blocker", "");
    const ScopedEnv blocked("QV_INBRIDGE_STATE_DIR", (temp / "blocker" / "state").string());
    TLog blockedLog = makeLog(1);
    blockedLog.Send("x", 1);
    EXPECT_TRUE(fs::exists(logFile("20261211", 0)));
    EXPECT_FALSE(fs::exists(temp / "blocker" / "state"));
}

TEST_F(LogTest, ReadOnlyCounterStateGivesZeroAndKeepsTheValue) {
    if (runningAsRoot())
        GTEST_SKIP() << "file rights do not bind root";
    fs::create_directories(stateDir);
    WriteFile(stateDir / "count", "5\n");
    fs::permissions(stateDir, fs::perms::owner_read | fs::perms::owner_exec);
    TLog log = makeLog(1);
    log.Send("x", 1);
    EXPECT_TRUE(fs::exists(logFile("20261211", 0)));
    EXPECT_EQ(ReadFile(stateDir / "count"), "5\n");
}

TEST_F(LogTest, LineFormatsFollowTheSettings) {
    TLog log = makeLog(1);
    log.setUseTime(false);
    log.Send("ohne Zeit", 1);
    log.setUseTime(true);
    log.setDateFormat("yyyy-mm-dd");
    log.setTimeFormat("hh:nn");
    log.Send("eigenes Format", 1);
    EXPECT_EQ(ReadFile(logFile("20261211", 1)), std::string(kHeader) +
                                                    "11.12.2026 : ohne Zeit\r\n"
                                                    "2026-12-11 - 20:32 : eigenes Format\r\n");

    // A changed header starts the next new file; a trailing delimiter on the
    // folder is not doubled.
    TLog second(logDir.string() + "/", 1, [this] { return FromLocal(now); });
    second.setHeaderLine("Kopf");
    second.setUseTime(false);
    second.Send("Zeile", 1);
    EXPECT_EQ(second.SaveFileName(), logFile("20261211", 2).string());
    EXPECT_EQ(ReadFile(logFile("20261211", 2)), "Kopf\r\n11.12.2026 : Zeile\r\n");
}

TEST_F(LogTest, LevelsDecideWhatIsWritten) {
    const struct {
        TLogLevel configured;
        bool normalWritten;
        bool debugWritten;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        fs::remove_all(logDir);
        TLog log = makeLog(c.configured);
        log.Send("normal", 1);
        log.Send("debug", 2);
        const fs::path file = log.SaveFileName();
        const std::string content = file.empty() ? "" : ReadFile(file);
        EXPECT_EQ(content.find("normal") != std::string::npos, c.normalWritten) << +c.configured;
        EXPECT_EQ(content.find("debug") != std::string::npos, c.debugWritten) << +c.configured;
        if (c.configured == 0) {
            EXPECT_TRUE(fs::is_empty(logDir)) << "level 0 creates no file";
        }
    }
}

TEST_F(LogTest, MidnightStartsANewFileWithHeader) {
    TLog log = makeLog(1);
    now = {2026, 12, 11, 23, 59, 59};
    log.Send("vorher", 1);
    now = {2026, 12, 12, 0, 0, 1};
    log.Send("nachher", 1);
    EXPECT_EQ(ReadFile(logFile("20261211", 1)), std::string(kHeader) + "11.12.2026 - 23:59:59 : vorher\r\n");
    EXPECT_EQ(ReadFile(logFile("20261212", 1)), std::string(kHeader) + "12.12.2026 - 00:00:01 : nachher\r\n");
}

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
        fs::remove_all(logDir);
        fs::remove_all(stateDir);
        now = c.at;
        TLog log = makeLog(1);
        log.setCreateNewFile(c.rule);
        const fs::path file = logFile(FormatDateTime("yyyymmdd", c.at), 1);
        WriteFile(file, old);
        setCreated(file, c.created);
        log.setUseTime(false);
        log.Send("neu", 1);
        log.Send("danach", 1);
        const std::string lines = FormatDateTime("dd.mm.yyyy", c.at) + " : neu\r\n" +
                                  FormatDateTime("dd.mm.yyyy", c.at) + " : danach\r\n";
        // A file started afresh is a new file: the line after it is appended.
        EXPECT_EQ(ReadFile(file), (c.afresh ? std::string(kHeader) : old) + lines) << c.name;
    }
}

TEST_F(LogTest, FileThatCannotBeOpenedKeepsItsContent) {
    TLog log = makeLog(1);
    log.setUseTime(false);
    const fs::path file = logFile("20261211", 1);

    // Something that is not a file stands under the log file's name.
    fs::create_directories(file / "inhalt");
    EXPECT_NO_THROW(log.Send("verloren", 1));
    EXPECT_TRUE(fs::is_directory(file / "inhalt"));
    fs::remove_all(file);

    // Nothing is read back, so a file that cannot be read still gets the line.
    WriteFile(file, std::string(kHeader) + "alt\r\n");
    fs::permissions(file, fs::perms::owner_write);
    log.Send("angehängt", 1);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(file), std::string(kHeader) + "alt\r\n11.12.2026 : angehängt\r\n");
}

TEST_F(LogTest, ReadOnlyFileKeepsItsContentAndDropsTheLine) {
    if (runningAsRoot())
        GTEST_SKIP() << "file rights do not bind root";
    TLog log = makeLog(1);
    const fs::path file = logFile("20261211", 1);
    for (const TCrateLogFile rule : {TCrateLogFile{3}, TCrateLogFile{0}}) {
        WriteFile(file, std::string(kHeader) + "alt\r\n");
        setCreated(file, {2026, 12, 1, 8, 0, 0});
        fs::permissions(file, fs::perms::owner_read);
        log.setCreateNewFile(rule);
        log.Send("verloren", 1);
        EXPECT_EQ(ReadFile(file), std::string(kHeader) + "alt\r\n") << "rule " << +rule;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(file);
    }
}

TEST_F(LogTest, DeletedFolderDropsMessagesUntilItExistsAgain) {
    TLog log = makeLog(1);
    log.setUseTime(false);
    log.Send("eins", 1);
    fs::remove_all(logDir);
    log.Send("zwei", 1);
    EXPECT_FALSE(fs::exists(logDir)) << "the folder is not recreated";
    fs::create_directories(logDir);
    log.Send("drei", 1);
    EXPECT_EQ(ReadFile(logFile("20261211", 1)), std::string(kHeader) + "11.12.2026 : drei\r\n");
}

TEST_F(LogTest, LineBreaksInAMessageBecomeCrLfLines) {
    TLog log = makeLog(1);
    log.setUseTime(false);
    log.Send("a\r\nb", 1);
    log.Send("c\nd\re", 1);
    log.Send("f\r\n", 1);
    EXPECT_EQ(ReadFile(logFile("20261211", 1)), std::string(kHeader) + "11.12.2026 : a\r\nb\r\n"
                                                          "11.12.2026 : c\r\nd\r\ne\r\n"
                                                          "11.12.2026 : f\r\n\r\n");
}

TEST_F(LogTest, SendNeverThrows) {
    TLog log(logDir.string(), 1, []() -> DateTime { throw std::runtime_error("Uhr defekt"); });
    EXPECT_NO_THROW(log.Send("x", 1));
    EXPECT_TRUE(fs::is_empty(logDir));
}

} // namespace
