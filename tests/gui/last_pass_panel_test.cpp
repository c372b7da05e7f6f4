// The status bar's panel on the service's last import pass: the line read
// from the state folder's status file when the window opens, and again while
// it is open.

#include "reports/PassStatus.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/platform/Environment.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class LastPassPanel : public ConfigWindowFixture {
protected:
    LastPassPanel() {
        std::filesystem::create_directories(Root() / "state");
        WriteConfig();
    }
    std::string StatusFile() const { return (Root() / "state" / "last-pass.json").string(); }
    QString PanelText() { return Find<QLabel>("statusLastPass")->text(); }

private:
    const ScopedEnv stateDir_{"QV_INBRIDGE_STATE_DIR", (Root() / "state").string()};
};

TEST_F(LastPassPanel, ShowsTheWrittenPassAndFollowsTheFile) {
    PassStatus status;
    status.ended = NowSeconds();
    status.profiles.push_back(
        {.name = "eMails", .found = 3, .stored = 2, .deleted = 1, .processed = 1, .errors = {}});
    ASSERT_EQ(WritePassStatus(StatusFile(), status), std::nullopt);
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(PanelText().toStdString(),
              "Letzter Lauf: " + LocalTimeText(status.ended) +
                  " – 3 Elemente, 2 Dokumente archiviert, 1 gelöscht, 1 nach Processed, 0 nach "
                  "Error, 0 Fehler");

    // The next pass failed at the login; the open window shows it soon.
    status.errors = {"Keine Indexserver-Adresse eingetragen."};
    status.profiles.clear();
    ASSERT_EQ(WritePassStatus(StatusFile(), status), std::nullopt);
    // Qt's QTRY macros report to Qt Test, which these GoogleTest programs do
    // not hear: the waits are checked here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PanelText().endsWith(QStringLiteral("1 Fehler")); },
                                10000))
        << PanelText().toStdString();

    // A damaged file is said in German, not in the JSON library's words.
    WriteFile(StatusFile(), "{kaputt");
    const QString damaged = QString::fromStdString(
        "Letzter Lauf: unbekannt (Der Status des letzten Importlaufs ist nicht lesbar: es ist "
        "kein gültiges JSON (Fehler bei Byte 2). (" +
        StatusFile() + "))");
    EXPECT_TRUE(QTest::qWaitFor([&] { return PanelText() == damaged; }, 10000))
        << PanelText().toStdString();
}

TEST_F(LastPassPanel, WithoutAStatusFileSaysNoneIsRecorded) {
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(PanelText(), QStringLiteral("Letzter Lauf: keiner verzeichnet"));
}

} // namespace
} // namespace qv::test
