/*
 * Tests the process runner against windows_system_helper.exe, which must sit in the test program's
 * own directory. Every argument must reach the child unchanged. Large input and output must flow
 * at the same time. A time limit or a set stop flag must end the child, and a program that cannot
 * be started is reported as not started. RunCommand reduces all of this to an exit code or -1.
 */
#include "common/platform/Process.h"

#include <gtest/gtest.h>

using namespace qv;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

std::string Helper() {
    return platform::ProgramDirectory() + "\\windows_system_helper.exe";
}

// The helper's lines without the carriage returns of its text output.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // A last piece without a closing newline is dropped; the helper ends each printed argument
    // with one.
    return lines;
}

TEST(RunWithInput, EveryArgumentArrivesAsItWasGiven) {
    const std::vector<std::string> arguments = {
        "einfach",    "mit Leerzeichen",
        "",           "\"",
        "a\"b",       "\"ganz in Anführung\"",
        "C:\\Pfad\\", "C:\\Pfad mit Leer\\",
        "a\\\\\"b",   "\\\\server\\share",
        "Tab\there",  "ß€ Ünïcode",
        "x\\",        "\\\"",
        "a b\\\\",
    };
    std::vector<std::string> argv = {Helper(), "args"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = platform::RunWithInput(argv, "", seconds(60));
    ASSERT_TRUE(run.finished) << run.errors;
    const auto lines = Lines(run.output);
    // There is one line per argument, the empty one included, which arrives as "[]". The brackets
    // make empty strings and outer blanks visible.
    ASSERT_EQ(lines.size(), arguments.size()) << run.output;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(lines[i], "[" + arguments[i] + "]");
}

TEST(RunWithInput, HandsOverALargeInputAndCollectsBothOutputsAndTheExitCode) {
    // More than any pipe buffer in both directions: the program writes its
    // output while its input is still being handed over.
    std::string input;
    // Each piece is about 40 bytes, so the loop appends roughly 80,000 of them to pass 3 MiB.
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += "Zeile " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz ";
    const auto run = platform::RunWithInput({Helper(), "echo", "3"}, input, seconds(60));
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output.size(), input.size());
    // Compared through EXPECT_TRUE so that a failure does not print two 3 MiB strings; the size
    // check above gives the readable failure.
    EXPECT_TRUE(run.output == input);
    // The helper writes "fertig" to standard error only after its input ends, so errors must be
    // collected apart from output.
    EXPECT_EQ(run.errors, "fertig");
}

TEST(RunWithInput, StopsAProgramAtTheTimeLimitOrWhenToldAndTellsAMissingOne) {
    const auto begin = steady_clock::now();
    // The helper sleeps a minute. The one-second limit must end it, reporting it as started but
    // not finished, with -1.
    const auto slow = platform::RunWithInput({Helper(), "sleep"}, "", seconds(1));
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished);
    EXPECT_EQ(slow.exitCode, -1);
    // A loose bound that still shows the runner did not wait out the helper's full minute.
    EXPECT_LT(steady_clock::now() - begin, seconds(20));

    // The flag is already set, so the child must be stopped despite the 60-second limit.
    const std::atomic<bool> stop{true};
    const auto stopped = platform::RunWithInput({Helper(), "sleep"}, "", seconds(60), &stop);
    EXPECT_TRUE(stopped.started);
    EXPECT_FALSE(stopped.finished);

    // The program cannot be started, so started stays false and the input "x" goes nowhere.
    const auto missing = platform::RunWithInput({"C:\\gibt\\es\\nicht.exe"}, "x", seconds(5));
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.finished);
}

TEST(RunCommand, GivesTheExitCodeOrMinusOne) {
    EXPECT_EQ(platform::RunCommand({Helper(), "exit", "7"}), 7);
    // A timeout and a failed start give the same -1.
    EXPECT_EQ(platform::RunCommand({Helper(), "sleep"}, seconds(1)), -1);
    EXPECT_EQ(platform::RunCommand({"C:\\gibt\\es\\nicht.exe"}), -1);
}

TEST(LoginName, IsTheNameOfTheUser) {
    EXPECT_FALSE(platform::LoginName().empty());
}

} // namespace
