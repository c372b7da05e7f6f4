/*
 * Tests the platform layer. The areas covered are: handing a file to its handler through a script
 * placed on PATH as xdg-open; running a program with piped input and a time limit; file creation
 * times; the cached start counter and its file stamp; file state and identity; the single-instance
 * lock; event logging; and reading user settings. Scripted subclasses of StartCounter and
 * UserSettings are installed through platform::Override, so the code under test sees exactly the
 * values each test sets. ScopedEnv and TempFolder keep PATH, the state directory and the files
 * each test touches confined to that test. Tests that need a POSIX shell or POSIX file semantics
 * skip themselves elsewhere.
 */
#include "common/U_misc.h"
#include "common/platform/FileNames.h"
#include "common/platform/StartCounter.h"
#include "common/platform/UserSettings.h"
#include "common/platform/Process.h"
#include "common/platform/RegularFile.h"
#include "common/platform/State.h"
#include "tests/support/RecordingEventLog.h"
#include "tests/support/platform/SpecialFiles.h"
#include "tests/unit/common/TestEnv.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace qv;
using namespace qv::test;
using std::chrono::steady_clock;

namespace {

// Writes its argument count and arguments to "args" and exits with the status
// stored in "exit".
const char* const kXdgOpenStandIn = R"sh(#!/bin/sh
printf '%s\n' "$#" "$@" > "$QV_TEST_XDG_DIR/args"
[ -e "$QV_TEST_XDG_DIR/hang" ] && exec sleep 8
exit "$(cat "$QV_TEST_XDG_DIR/exit")"
)sh";

// Puts a script named xdg-open first on PATH, so RunProgram runs it rather than any handler of the
// system. The script records its arguments and exits with the status written into the "exit" file,
// and it finds the test folder through QV_TEST_XDG_DIR.
class RunProgramTest : public testing::Test {
protected:
    // The folder and the script are created in the constructor, which runs before SetUp, so they
    // are also written on systems where SetUp then skips the test.
    RunProgramTest() {
        fs::create_directories(temp_ / "bin");
        WriteScript(temp_ / "bin" / "xdg-open", kXdgOpenStandIn);
    }
    void SetUp() override {
        if (!kPosixShell)
            GTEST_SKIP() << "Shell-Skripte vertreten die Programme nur auf POSIX-Systemen.";
    }

    // Declared before path_ and dir_ because both are initialised from its path, and members are
    // built in declaration order.
    TempFolder temp_;
    // Prepends the script folder so its xdg-open is found first; the previous PATH follows, and an
    // unset PATH gives an empty tail.
    ScopedEnv path_{"PATH", (temp_ / "bin").string() + ":" + EnvValue("PATH").value_or("")};
    ScopedEnv dir_{"QV_TEST_XDG_DIR", temp_.Path().string()};
};

// The first path holds quotes, a semicolon, $HOME and backticks, and must reach the script
// unchanged as one argument. A path starting with "-" must arrive as "./--help", so the handler
// cannot take it for an option. The expected results map the handler's exit status 0 to 42, 2 to
// 2, and both 3 and 4 to 31.
TEST_F(RunProgramTest, HandsThePathOverAsOneArgumentAndMapsTheOutcome) {
    const struct {
        const char* path;
        int exitStatus;
        std::int32_t result;
        const char* passed;
    } cases[] = {
        {"/srv/log/Rechnung \"1\"; rm -rf $HOME `x`.pdf", 0, 42,
         "/srv/log/Rechnung \"1\"; rm -rf $HOME `x`.pdf"},
        {"/srv/fehlt.pdf", 2, 2, "/srv/fehlt.pdf"},
        {"/srv/unbekannt.xyz", 3, 31, "/srv/unbekannt.xyz"},
        {"/srv/kaputt.pdf", 4, 31, "/srv/kaputt.pdf"},
        {"--help", 0, 42, "./--help"},
    };
    for (const auto& c : cases) {
        WriteFile(temp_ / "exit", std::to_string(c.exitStatus));
        EXPECT_EQ(RunProgram(c.path), c.result) << c.path;
        // The script writes the argument count and then each argument on its own line, so
        // "1\n<path>\n" means exactly one argument was passed.
        EXPECT_EQ(ReadFile(temp_ / "args"), "1\n" + std::string(c.passed) + "\n") << c.path;
    }
}

// With PATH set to a folder that does not exist, no handler is found and the result is 32. Once
// the "hang" file exists, the script execs sleep 8.
TEST_F(RunProgramTest, MissingHandlerGives32AndASlowOneCountsAsOpened) {
    {
        const ScopedEnv noHandler("PATH", (temp_ / "empty").string());
        EXPECT_EQ(RunProgram("/srv/a.pdf"), 32);
    }
    WriteFile(temp_ / "hang", "");
    const auto started = steady_clock::now();
    EXPECT_GT(RunProgram("/srv/a.pdf"), 32);
    // Seven seconds is below the script's eight-second sleep, so passing shows RunProgram returned
    // without waiting for the handler to exit, still with a result above 32.
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(7));
}

TEST(RunWithInput, HandsTheInputOverAndCollectsBothOutputsAndTheExitCode) {
    if (!kPosixShell)
        GTEST_SKIP() << "Shell-Skripte vertreten die Programme nur auf POSIX-Systemen.";
    // Larger than any pipe buffer both ways, so a program that writes while
    // it reads would stall a runner that does one after the other.
    std::string large;
    // Appends numbered lines until the text holds at least 3,000,000 bytes.
    for (int line = 0; large.size() < 3'000'000; ++line)
        large += "Zeile " + std::to_string(line) + "\n";
    // "a program that reads nothing" gets the large input without ever reading it, so the runner
    // must not block or fail while writing it. "no input" checks that empty input still closes the
    // program's input, so cat ends.
    const struct {
        const char* what;
        std::vector<std::string> argv;
        std::string input;
        int exitCode;
        std::string output;
        std::string errors;
    } cases[] = {
        {"echo of a large input", {"/bin/cat"}, large, 0, large, ""},
        {"both outputs and a status",
         {"sh", "-c", "read a; echo \"aus $a\"; echo \"fehler $a\" >&2; exit 3"},
         "eins\n",
         3,
         "aus eins\n",
         "fehler eins\n"},
        {"a program that reads nothing", {"sh", "-c", "echo fertig"}, large, 0, "fertig\n", ""},
        {"no input", {"sh", "-c", "cat; echo ende"}, "", 0, "ende\n", ""},
    };
    for (const auto& c : cases) {
        const platform::ProgramRun run =
            platform::RunWithInput(c.argv, c.input, std::chrono::seconds(30));
        EXPECT_TRUE(run.started && run.finished) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        // Sizes are compared first, and the contents are compared with EXPECT_TRUE, so a mismatch
        // on megabytes of output reports lengths instead of printing both strings.
        EXPECT_EQ(run.output.size(), c.output.size()) << c.what;
        EXPECT_TRUE(run.output == c.output) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
    }
}

TEST(RunWithInput, StopsAProgramAtTheTimeLimitOrWhenToldAndTellsAMissingOne) {
    if (!kPosixShell)
        GTEST_SKIP() << "Shell-Skripte vertreten die Programme nur auf POSIX-Systemen.";
    const auto start = steady_clock::now();
    // The shell prints a line and then execs sleep 20. With a 300 ms limit, the run must end
    // within 5 seconds and report started but not finished, with exitCode -1. It must still hand
    // back the output written before the program was stopped.
    const platform::ProgramRun slow = platform::RunWithInput(
        {"sh", "-c", "echo begonnen; exec sleep 20"}, "", std::chrono::milliseconds(300));
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished);
    EXPECT_EQ(slow.exitCode, -1);
    EXPECT_EQ(slow.output, "begonnen\n");

    // Stopped by the caller long before its time is up.
    std::atomic<bool> stop = false;
    const auto stopping = steady_clock::now();
    // The flag is set after 200 ms while the limit is 30 seconds, so ending within 5 seconds shows
    // that the runner watches the flag while it waits.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const platform::ProgramRun stopped =
        platform::RunWithInput({"sh", "-c", "exec sleep 20"}, "", std::chrono::seconds(30), &stop);
    // Joined before the checks so the thread, which captures stop by reference, never outlives it.
    stopper.join();
    EXPECT_LT(steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_FALSE(stopped.finished);

    const platform::ProgramRun missing =
        platform::RunWithInput({"/gibt/es/nicht"}, "x", std::chrono::seconds(5));
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.exitCode, -1);
}

TEST(GetFileCreationTime, GivesAFreshFilesTimeOrZero) {
    const TempFolder temp;
    // The two-second margin on either side allows for coarse file time stamps; a missing file must
    // give a default-constructed DateTime.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    WriteFile(temp / "neu.txt", "x");
    const DateTime created = GetFileCreationTime((temp / "neu.txt").string());
    EXPECT_GE(created, before);
    EXPECT_LE(created, std::chrono::system_clock::now() + std::chrono::seconds(2));
    EXPECT_EQ(GetFileCreationTime((temp / "fehlt.txt").string()), DateTime{});
}

// Hands out the value and stamp the test sets and counts the reads.
struct ScriptedCounterState {
    std::optional<std::uint32_t> value;
    std::optional<platform::StartCounterStamp> stamp;
    // Counts the calls to Read, so the test can see when StartCounterView reads again and when it
    // serves its cached value.
    int reads = 0;
};

// Serves the value and stamp from a ScriptedCounterState owned by the test, so the test can change
// them between calls; Write stores into that same state.
class ScriptedCounter final : public platform::StartCounter {
public:
    explicit ScriptedCounter(ScriptedCounterState& state) : state_(state) {}
    std::optional<std::uint32_t> Read() override {
        ++state_.reads;
        return state_.value;
    }
    void Write(std::uint32_t value) override { state_.value = value; }
    std::optional<platform::StartCounterStamp> Stamp() override { return state_.stamp; }

private:
    // Held by reference, so the state must outlive the counter.
    ScriptedCounterState& state_;
};

TEST(StartCounterView, ReadsAgainOnlyWhenTheStampChanged) {
    ScriptedCounterState state{7, platform::StartCounterStamp{.file = 1}};
    const platform::Override<platform::StartCounter> counter{
        std::make_unique<ScriptedCounter>(state)};
    platform::StartCounterView view;
    // The first call always reads, giving reads 1.
    EXPECT_EQ(view.Current(), 7u);
    state.value = 8; // not seen: the stamp says nothing changed
    EXPECT_EQ(view.Current(), 7u);
    EXPECT_EQ(state.reads, 1);

    state.stamp->file = 2;
    EXPECT_EQ(view.Current(), 8u);
    EXPECT_EQ(view.Current(), 8u);
    EXPECT_EQ(state.reads, 2);

    // Without a stamp every call reads.
    state.stamp.reset();
    state.value = 9;
    EXPECT_EQ(view.Current(), 9u);
    EXPECT_EQ(view.Current(), 9u);
    // Without a stamp each call reads, so the two calls make reads 3 and 4.
    EXPECT_EQ(state.reads, 4);

    // A failed read gives 0 and is not kept, even under an unchanged stamp.
    state.stamp = platform::StartCounterStamp{.file = 3};
    state.value.reset();
    EXPECT_EQ(view.Current(), 0u);
    state.value = 10;
    EXPECT_EQ(view.Current(), 10u);
    EXPECT_EQ(view.Current(), 10u);
    // Reads 5 and 6 are the failed read and its retry; the last call is served from the value
    // cached under stamp 3.
    EXPECT_EQ(state.reads, 6);
}

TEST(StartCounterStamp, ShowsEveryReplacementOfASettledState) {
    if (!kPosixFiles)
        GTEST_SKIP()
            << "Der Startzähler liegt unter Windows nicht in einer Datei des Statusordners.";
    const TempFolder temp;
    // Redirects the state directory into the temp folder, so the real start counter keeps its
    // count file there.
    const ScopedEnv stateDir("QV_INBRIDGE_STATE_DIR", (temp / "state").string());
    const fs::path file = temp / "state" / "count";
    platform::StartCounter& counter = platform::CurrentStartCounter();
    EXPECT_FALSE(counter.Stamp()) << "no state yet";
    counter.Write(5);
    EXPECT_FALSE(counter.Stamp()) << "a state just written is not trusted yet";

    // Setting the file's time an hour back makes the state count as settled, and from then on
    // Stamp gives a value that stays equal across calls.
    const auto longAgo = fs::last_write_time(file) - std::chrono::hours(1);
    fs::last_write_time(file, longAgo);
    const auto settled = counter.Stamp();
    ASSERT_TRUE(settled);
    EXPECT_EQ(counter.Stamp(), settled);

    // A new value of the same size with the same time is still another file.
    counter.Write(6);
    fs::last_write_time(file, longAgo);
    const auto replaced = counter.Stamp();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, settled);

    // Once the file is removed, there is no stamp again.
    fs::remove(file);
    EXPECT_FALSE(counter.Stamp());
}

TEST(StateOfEntry, TellsEveryChangeOfAFileApart) {
    const TempFolder temp;
    const std::string path = (temp / "post.eml").string();
    // A missing path gives a default FileState, whose Identity is empty.
    EXPECT_EQ(platform::StateOfEntry(path), platform::FileState{});
    EXPECT_EQ(platform::StateOfEntry(path).Identity(), "");
    WriteFile(path, "erste");
    const platform::FileState first = platform::StateOfEntry(path);
    EXPECT_EQ(first.kind, platform::EntryKind::Regular);
    EXPECT_EQ(first.size, 5U);
    EXPECT_EQ(first.Identity(), platform::FileIdentity(path));
    EXPECT_EQ(platform::StateOfEntry(path), first) << "nothing changed";

    // Same size, older time: only the times tell.
    WriteFile(path, "zweit");
    // Sets the time to the file clock's epoch. Both contents are five bytes, so the rewrite
    // differs from the first state only in its time, while its identity stays the same.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type{});
    const platform::FileState rewritten = platform::StateOfEntry(path);
    EXPECT_EQ(rewritten.Identity(), first.Identity());
    EXPECT_NE(rewritten.modified, first.modified);
    EXPECT_NE(rewritten, first);

    // Replaced by another file of the same size: another identity.
    WriteFile(temp / "neu.eml", "dritt");
    // Renaming another file over the path replaces the entry, so even with equal size the identity
    // must change.
    std::filesystem::rename(temp / "neu.eml", path);
    EXPECT_NE(platform::StateOfEntry(path).Identity(), first.Identity());

    EXPECT_EQ(platform::StateOfEntry(temp.Path().string()).kind, platform::EntryKind::Directory);
    // The symbolic-link check below needs POSIX file semantics.
    if (!kPosixFiles)
        return;
    // A link is looked at itself, never followed.
    std::filesystem::create_symlink(path, temp / "link.eml");
    // The link's own entry is examined: its kind is SymbolicLink and its identity differs from
    // that of the file it points to.
    const platform::FileState link = platform::StateOfEntry((temp / "link.eml").string());
    EXPECT_EQ(link.kind, platform::EntryKind::SymbolicLink);
    EXPECT_NE(link.Identity(), platform::StateOfEntry(path).Identity());
}

TEST(InstanceLock, HoldsWhenItsFileIsRemovedOrReplacedAndNamesItsHolder) {
    const TempFolder state;
    const ScopedEnv stateDir("QV_INBRIDGE_STATE_DIR", state.Path().string());
    const fs::path file = state / "lock";
    auto held = platform::TryLockInstance();
    ASSERT_TRUE(held.lock);
    // The holder is the lock file's content up to its first newline.
    const std::string holder = ReadFile(file).substr(0, ReadFile(file).find('\n'));
    // In each case, the file is changed and a second TryLockInstance must still fail, with error 0
    // and the holder read before the change. In the "replaced" case the file now holds other
    // content, so the reported holder does not come from the file now at that path.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"untouched", [] {}},
        // Windows refuses both while the file is held.
        {"removed",
         [&] {
             std::error_code ignored;
             // Uses the error_code overload so a refused removal does not throw and the case still
             // runs.
             fs::remove(file, ignored);
         }},
        {"replaced",
         [&] {
             WriteFile(state / "fremd", "4711\n");
             std::error_code ignored;
             fs::rename(state / "fremd", file, ignored);
         }},
    };
    for (const auto& c : cases) {
        c.change();
        const auto second = platform::TryLockInstance();
        EXPECT_FALSE(second.lock) << c.name;
        EXPECT_EQ(second.error, 0) << c.name;
        EXPECT_EQ(second.holder, holder) << c.name;
    }
    // Releasing the held lock must allow a new one to be taken.
    held.lock.reset();
    EXPECT_TRUE(platform::TryLockInstance().lock) << "released with its holder";
}

TEST(WriteEventLog, PassesTheEntryOnAndSwallowsFailures) {
    RecordingEventLog log;
    WriteEventLog("qv_Inbridge", "Der Ordner: /x existiert nicht!", EventKind::Error, 0);
    // From here on, the log fails every write. WriteEventLog must not throw, and only the entry
    // written before remains recorded.
    log.SetFailing(true);
    EXPECT_NO_THROW(WriteEventLog("qv_Inbridge", "wirft", EventKind::Warning, 1));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"qv_Inbridge|Der Ordner: /x existiert nicht!|0|0"});
}

// Answers ReadString from a map keyed by "key|valueName". Any "throw" key makes every read throw,
// which tests that the caller survives a failing settings store.
class MapUserSettings final : public platform::UserSettings {
public:
    explicit MapUserSettings(std::map<std::string, std::string> values)
        : values_(std::move(values)) {}
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& valueName) override {
        if (values_.count("throw"))
            throw std::runtime_error("Registry gesperrt");
        const auto it = values_.find(key + "|" + valueName);
        return it == values_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::map<std::string, std::string> values_;
};

// Two keys differ only in their version part, .1 and .2. The expected result is 1 when the first
// names a user and 2 when only the second does. It is 0 when the first is empty and the second is
// absent, when no values are set, or when reading throws.
TEST(ActiveEloClient, NamesTheEditionWithALoggedInUser) {
    const std::string professional = "Software\\ELO Digital\\Elo32.1\\Options|ActiveUser";
    const std::string office = "Software\\ELO Digital\\Elo32.2\\Options|ActiveUser";
    const struct {
        std::map<std::string, std::string> values;
        std::int32_t edition;
    } cases[] = {
        {{{professional, "Anna"}, {office, "Bert"}}, 1},
        {{{professional, ""}, {office, "Bert"}}, 2},
        {{{professional, ""}}, 0},
        {{}, 0},
        {{{"throw", ""}}, 0},
    };
    for (const auto& c : cases) {
        const platform::Override<platform::UserSettings> settings(
            std::make_unique<MapUserSettings>(c.values));
        EXPECT_EQ(ActiveEloClient(), c.edition);
    }
    // Checked again after the last override has gone out of scope, where the result must also be
    // 0.
    EXPECT_EQ(ActiveEloClient(), 0) << "no ELO client off Windows";
}

} // namespace
