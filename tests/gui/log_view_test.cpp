// The dialog "Protokoll": the newest log file of the window's log folder,
// followed while it grows, the other files of the folder, and the search.

#include "configurator/LogView.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/support/FileContent.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <fstream>
#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Before each test the fixture fills the log folder with three log files over two days and one
// file that does not follow the log name pattern, then writes the configuration, so the dialog has
// a newest file, older files and one name to leave out.
class LogViewTest : public ConfigWindowFixture {
protected:
    LogViewTest() {
        // Day before counter; the counter counts as a number (10 after 9).
        WriteLog("20261211_42_qv_Inbridge.txt", "alt\r\n");
        // Same day as the next file, but a lower counter: read as text "10" would sort before "9",
        // so the order 10 before 9 in the list only holds when the counter is compared as a
        // number.
        WriteLog("20261212_9_qv_Inbridge.txt", "neun\r\n");
        // The newest file by day, then counter: a header line and two entries, each ended with CR
        // LF; the tests expect the dialog to show them ended with "\n" alone.
        WriteLog("20261212_10_qv_Inbridge.txt",
                 "Datum      - Zeit     : Message\r\n"
                 "12.12.2026 - 10:00:00 : Import gestartet\r\n"
                 "12.12.2026 - 10:00:01 : Fehler beim Import von Rechnung.pdf\r\n");
        // Lies in the same folder but lacks the day, counter and program name, so it must never
        // appear in the dialog's list.
        WriteLog("notizen.txt", "kein Log\r\n");
        WriteConfig();
    }

    // Every log file lives in Root()/log, the folder WriteConfig enters as the log folder (the
    // global edits test expects Root()/log as the stored folder).
    fs::path Log(const std::string& name) const { return Root() / "log" / name; }
    void WriteLog(const std::string& name, const std::string& text) const {
        WriteFile(Log(name), text);
    }
    // Binary append writes the bytes exactly as given, so CR LF stays untranslated and a lone lead
    // byte of a UTF-8 character reaches the file as it is.
    void AppendLog(const std::string& name, const std::string& text) const {
        std::ofstream(Log(name), std::ios::binary | std::ios::app) << text;
    }

    // The dialog as the ribbon button opens it.
    LogView& OpenLogView() {
        // The dialog is looked up by its object name only after the click; the expectation records
        // a failure when it is missing or still hidden.
        Find<QToolButton>("dxBarB_ShowLog")->click();
        auto* view = Find<LogView>("dlgLog");
        EXPECT_TRUE(view && view->isVisible());
        return *view;
    }
    // Looks up a child of the dialog by type and object name; a miss is reported with the name and
    // yields nullptr.
    template <class Widget> Widget* In(LogView& view, const char* name) {
        auto* found = view.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string Shown(LogView& view) {
        return In<QPlainTextEdit>(view, "txtLog")->toPlainText().toStdString();
    }
    // Returns the names in row order, so the tests can compare them against the newest-first
    // order.
    std::vector<std::string> Listed(LogView& view) {
        std::vector<std::string> names;
        auto* list = In<QListWidget>(view, "lstLogFiles");
        for (int row = 0; row < list->count(); ++row)
            names.push_back(list->item(row)->text().toStdString());
        return names;
    }
};

TEST_F(LogViewTest, ShowsTheNewestFileAndAppendsWhatItGains) {
    ASSERT_TRUE(OpenWindow());
    LogView& view = OpenLogView();

    // Day first, then counter as a number: 20261212_10 before 20261212_9 before 20261211_42;
    // notizen.txt is absent.
    EXPECT_THAT(Listed(view),
                ElementsAre("20261212_10_qv_Inbridge.txt", "20261212_9_qv_Inbridge.txt",
                            "20261211_42_qv_Inbridge.txt"));
    EXPECT_EQ(view.ShownFile().toStdString(), "20261212_10_qv_Inbridge.txt");
    EXPECT_EQ(Shown(view), "Datum      - Zeit     : Message\n"
                           "12.12.2026 - 10:00:00 : Import gestartet\n"
                           "12.12.2026 - 10:00:01 : Fehler beim Import von Rechnung.pdf\n");

    // The timer brings the new line; a character cut in two by the write
    // arrives whole.
    AppendLog("20261212_10_qv_Inbridge.txt", "12.12.2026 - 10:05:00 : Pr\xC3");
    // The appended line ends in 0xC3, the first byte of "ü"; the dialog's own timer picks up the
    // append within 3 s, and the unfinished byte is held back, so the text ends at ": Pr".
    QTRY_VERIFY_WITH_TIMEOUT(Shown(view).ends_with(": Pr"), 3000);
    // The literal is split because "\xBCfung" would read the hex digit "f" into the escape; with
    // the split, 0xBC completes the held-back byte into "ü".
    AppendLog("20261212_10_qv_Inbridge.txt", "\xBC"
                                             "fung\r\n");
    // Follow is called directly, so the check does not depend on when the timer fires next.
    view.Follow();
    EXPECT_TRUE(Shown(view).ends_with("12.12.2026 - 10:05:00 : Prüfung\n")) << Shown(view);
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(LogViewTest, AFileThatShrankOrWasReplacedIsReadAnew) {
    ASSERT_TRUE(OpenWindow());
    LogView& view = OpenLogView();
    const char* const name = "20261212_10_qv_Inbridge.txt";

    // The new text is shorter than what is shown: the file shrank, so Follow reads it from the
    // start instead of appending.
    WriteLog(name, "kurz\r\n");
    view.Follow();
    EXPECT_EQ(Shown(view), "kurz\n");

    // Longer than before, but another beginning: a new file under the name.
    WriteLog(name, "Datum      - Zeit     : Message\r\n13.12.2026 - 08:00:00 : Neu begonnen\r\n");
    // The file is now longer than the shown text, yet its beginning differs; Follow must still
    // read it anew rather than append from the old length.
    view.Follow();
    EXPECT_EQ(Shown(view),
              "Datum      - Zeit     : Message\n13.12.2026 - 08:00:00 : Neu begonnen\n");
}

TEST_F(LogViewTest, StaysAtTheEndOnlyWhenTheReaderWasThere) {
    std::string many;
    // Three hundred lines make the editor scroll; the assertion that the maximum is above zero
    // guards the scroll checks that follow.
    for (int line = 0; line < 300; ++line)
        many += "Zeile " + std::to_string(line) + "\r\n";
    WriteLog("20261212_10_qv_Inbridge.txt", many);
    ASSERT_TRUE(OpenWindow());
    LogView& view = OpenLogView();
    QScrollBar* bar = In<QPlainTextEdit>(view, "txtLog")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "opens at the end";

    AppendLog("20261212_10_qv_Inbridge.txt", "Zeile 300\r\nZeile 301\r\n");
    // The reader was at the end, so the view moves to the new end after the append.
    view.Follow();
    EXPECT_EQ(bar->value(), bar->maximum());

    // The reader scrolls up to 10; the next Follow adds the line but keeps that position.
    bar->setValue(10);
    AppendLog("20261212_10_qv_Inbridge.txt", "Zeile 302\r\n");
    view.Follow();
    EXPECT_EQ(bar->value(), 10);
}

TEST_F(LogViewTest, OpensAnotherFileFromTheListAndFollowsANewStartOnlyFromTheNewest) {
    ASSERT_TRUE(OpenWindow());
    LogView& view = OpenLogView();

    // A new service start while the newest is shown: its file is shown.
    WriteLog("20261212_11_qv_Inbridge.txt", "elf\r\n");
    // RefreshList scans the folder again; the 11 file is now newest and was started while the
    // newest was shown, so the dialog switches to it.
    view.RefreshList();
    EXPECT_EQ(Shown(view), "elf\n");

    // After the refresh the list reads 11, 10, 9, 42, so row 2 is the 9 file, which is then shown.
    In<QListWidget>(view, "lstLogFiles")->setCurrentRow(2);
    EXPECT_EQ(view.ShownFile().toStdString(), "20261212_9_qv_Inbridge.txt");
    EXPECT_EQ(Shown(view), "neun\n");

    // An older file stays shown when yet another start begins a file.
    WriteLog("20261212_12_qv_Inbridge.txt", "zwölf\r\n");
    // A newer file 12 joins the list at the top, but the shown older file and the selected row
    // stay on 9.
    view.RefreshList();
    EXPECT_EQ(Shown(view), "neun\n");
    EXPECT_EQ(Listed(view).front(), "20261212_12_qv_Inbridge.txt");
    EXPECT_EQ(In<QListWidget>(view, "lstLogFiles")->currentItem()->text().toStdString(),
              "20261212_9_qv_Inbridge.txt");
}

TEST_F(LogViewTest, FindsWithoutRegardToCaseRoundTheEndAndSaysWhenNothingIsThere) {
    ASSERT_TRUE(OpenWindow());
    LogView& view = OpenLogView();
    auto* text = In<QPlainTextEdit>(view, "txtLog");
    auto* result = In<QLabel>(view, "lblFindResult");
    // The cursor starts at the beginning, so the first Find Next lands on the first match.
    text->moveCursor(QTextCursor::Start);
    // Typed in capitals while the text holds "Import", so a match proves the search ignores case.
    QTest::keyClicks(In<QLineEdit>(view, "edtFind"), "IMPORT");

    const auto selectionStart = [&] { return text->textCursor().selectionStart(); };
    const QString all = text->toPlainText();
    // "Import" occurs twice in the shown file, in "Import gestartet" and in "Fehler beim Import";
    // the second search starts one past the first match.
    const int first = static_cast<int>(all.indexOf(QStringLiteral("Import")));
    const int second = static_cast<int>(all.indexOf(QStringLiteral("Import"), first + 1));

    In<QPushButton>(view, "btnFindNext")->click();
    EXPECT_EQ(text->textCursor().selectedText().toStdString(), "Import");
    EXPECT_EQ(selectionStart(), first);
    // Return in the search field searches forward like Find Next and, as checked below, does not
    // close the dialog.
    QTest::keyClick(In<QLineEdit>(view, "edtFind"), Qt::Key_Return);
    EXPECT_EQ(selectionStart(), second);
    In<QPushButton>(view, "btnFindNext")->click();
    EXPECT_EQ(selectionStart(), first) << "round the end";
    In<QPushButton>(view, "btnFindPrevious")->click();
    EXPECT_EQ(selectionStart(), second) << "round the beginning";
    EXPECT_TRUE(result->text().isEmpty());
    EXPECT_TRUE(view.isVisible()) << "Enter searches, it does not close";

    // A text with no match leaves the last selection in place and answers in the label, not in a
    // message box.
    In<QLineEdit>(view, "edtFind")->setText(QStringLiteral("gibt es nicht"));
    In<QPushButton>(view, "btnFindNext")->click();
    EXPECT_EQ(result->text().toStdString(), "Nicht gefunden.");
    EXPECT_EQ(selectionStart(), second) << "the last match stays selected";
    EXPECT_THAT(Texts(), IsEmpty()) << "no message box";
}

// The match ignores case (the upper-case name is kept), drops names without a day and counter
// ("x_") or with a further suffix (".bak"), and sorts day 13 first, then counter 10 before 2.
TEST(LogFilesNewestFirst, KeepsOnlyLogFilesAndOrdersThemByDayThenStart) {
    const QStringList names = {"20261212_2_qv_Inbridge.txt", "x_qv_Inbridge.txt",
                               "20261213_1_QV_INBRIDGE.TXT", "20261212_10_qv_Inbridge.txt",
                               "20261212_2_qv_Inbridge.txt.bak"};
    EXPECT_EQ(LogFilesNewestFirst(names),
              QStringList({"20261213_1_QV_INBRIDGE.TXT", "20261212_10_qv_Inbridge.txt",
                           "20261212_2_qv_Inbridge.txt"}));
}

} // namespace
} // namespace qv::test
