// "ELO Ablageziel auswählen": the folder picker over the Indexserver, driven
// as a user drives it: the current target pre-selected, folders opened, a
// failure shown, OK and cancel.

#include "configurator/EloFolderSelect.h"
#include "tests/gui/RecordingPresenter.h"
#include "tests/support/FakeEloFolders.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace qv::test {
namespace {

class EloFolderSelect : public testing::Test {
protected:
    // Starts the dialog at folder id `current` and waits for its reads to finish, so each test
    // checks a loaded tree instead of racing the background jobs.
    void Open(std::int32_t current) {
        dialog_.Begin(current);
        Settle();
    }
    void Settle() {
        // Polls the dialog's busy-job count every 5 ms for at most 10 seconds. qWait keeps
        // processing events so the jobs can finish. The ASSERT fails the test if jobs are still
        // running at the deadline, but it returns only from this helper.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (dialog_.BusyJobs() > 0 && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(5);
        ASSERT_EQ(dialog_.BusyJobs(), 0);
    }
    std::string Current() const {
        // An empty string stands for "no current item", so a check against a folder name fails
        // instead of dereferencing null.
        const QTreeWidgetItem* item = dialog_.TV_Folders->currentItem();
        return item ? item->text(0).toStdString() : std::string();
    }
    QTreeWidgetItem* Top() const { return dialog_.TV_Folders->topLevelItem(0); }

    // folders_ is declared before dialog_, so it is constructed first and the dialog is handed a
    // reference to a live object.
    RecordingPresenter messages_;
    FakeEloFolders folders_;
    TF_EloFolderSelect dialog_{folders_};
};

TEST_F(EloFolderSelect, ShowsTheCurrentTargetAndHandsBackTheChosenFolder) {
    Open(210);
    EXPECT_EQ(dialog_.windowTitle().toStdString(), "ELO Ablageziel auswählen");
    // With 210 as the current target, the dialog opens the path down to that folder and selects
    // it, so ChosenId equals the id passed to Open.
    EXPECT_EQ(Current(), "2026");
    EXPECT_EQ(dialog_.ChosenId(), 210);
    EXPECT_TRUE(dialog_.B_OK->isEnabled());

    // The user picks another folder by clicking it.
    QTreeWidgetItem* inbox = Top()->child(0);
    ASSERT_EQ(inbox->text(0).toStdString(), "Posteingang");
    // Setting the current item stands in for the click. ChosenId follows the current item, which
    // here is folder 100.
    dialog_.TV_Folders->setCurrentItem(inbox);
    EXPECT_EQ(dialog_.ChosenId(), 100);
}

TEST_F(EloFolderSelect, OpeningAFolderReadsItsSubFoldersOnce) {
    // With id 0 the top folder "Archiv" is pre-selected.
    Open(0);
    EXPECT_EQ(Current(), "Archiv");
    Top()->setExpanded(true);
    Settle();
    QTreeWidgetItem* invoices = Top()->child(1);
    ASSERT_NE(invoices, nullptr);
    invoices->setExpanded(true);
    Settle();
    ASSERT_EQ(invoices->childCount(), 1);
    EXPECT_EQ(invoices->child(0)->text(0).toStdString(), "2026");
    // Collapsing and opening the same folder again must not repeat the read: the fake counts one
    // child read for folder 200, which is Top()->child(1).
    invoices->setExpanded(false);
    invoices->setExpanded(true);
    Settle();
    EXPECT_EQ(folders_.childCalls[200], 1);

    QTreeWidgetItem* faxes = Top()->child(2);
    faxes->setExpanded(true);
    Settle();
    // Faxe has no sub-folders, so after its read the expand arrow is turned off.
    EXPECT_EQ(faxes->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TEST_F(EloFolderSelect, AFolderThatCannotBeReadIsReported) {
    // Makes the fake fail the read of folder 200, which is Top()->child(1). Opening it must
    // produce exactly one error message.
    folders_.failing = {200};
    Open(0);
    Top()->setExpanded(true);
    Settle();
    Top()->child(1)->setExpanded(true);
    Settle();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].heading.toStdString(), "Fehler");
    EXPECT_EQ(messages_.shown[0].text.toStdString(), "Der Ordner 200 kann nicht gelesen werden.");
}

// A keyboard user opens a folder that is slow to load and takes a sub-folder
// with Enter: the focus stays in the tree meanwhile, and Enter during the
// load neither cancels nor takes anything.
TEST_F(EloFolderSelect, TheTreeKeepsTheFocusWhileAFolderLoads) {
    bool accepted = false;
    QObject::connect(&dialog_, &QDialog::accepted, [&accepted] { accepted = true; });
    Open(0);
    // Key clicks reach the focus widget only in an active window, so the test waits for activation
    // before checking that the tree holds the focus.
    dialog_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    ASSERT_EQ(QApplication::focusWidget(), dialog_.TV_Folders);

    // holdChildren keeps the child read pending, so BusyJobs stays at 1 while the keys below
    // arrive.
    folders_.holdChildren = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // typed
    QTest::qWait(50);
    EXPECT_EQ(dialog_.BusyJobs(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dialog_.TV_Folders);
    // Return while the load is pending must neither accept nor reject the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog_.isVisible()) << "Enter during the load closed the picker";

    folders_.holdChildren = false;
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), dialog_.TV_Folders);
    // Down moves from the top folder to its first child, Posteingang, which is folder 100. Return
    // then accepts with that id.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Current(), "Posteingang");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(dialog_.ChosenId(), 100);
}

} // namespace
} // namespace qv::test
