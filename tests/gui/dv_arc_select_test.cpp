// The David folder picker on the fixture store, driven through its tree and
// buttons; and the folder browse dialog answered by the test.

#include "configurator/U_DvArcSelect.h"
#include "david/store/DvStore.h"
#include "tests/gui/RecordingPresenter.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv::test {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a fresh copy of the sample David store below a temporary base and a picker built
// on a store backend over it.
class ArcSelectTest : public testing::Test {
protected:
    ArcSelectTest() {
        // The export folder exists before its path is handed to the backend factory.
        fs::create_directories(base_ / "export");
        fs::copy(fs::path(QV_SOURCE_DIR) / "tests/fixtures/david-store", base_ / "david",
                 fs::copy_options::recursive);
        dialog_ = std::make_unique<TF_DvArchive>(DvStoreBackendFactory(
            {(base_ / "david").string(), "demo", (base_ / "export").string()}));
    }
    // Destroying the dialog in the body makes it go before folder_ deletes the store copy and
    // before messages_ stops recording; by declaration order alone folder_ would be destroyed
    // first.
    ~ArcSelectTest() override { dialog_.reset(); }

    // Archive("") ends in a separator, which the store-missing test relies on.
    fs::path Archive(const std::string& folder) const { return base_ / "david/archive" / folder; }

    // Shows the dialog modally with `stored`, runs `whileShown` inside the
    // modal loop and gives the dialog's result. A dialog still open after
    // `whileShown` is cancelled, so a failing test never hangs.
    int Run(const std::string& stored, const std::function<void()>& whileShown) {
        // The stored path is set before exec, so the dialog opens with that folder selected.
        dialog_->SetArcPath(stored);
        // A 0 ms single shot fires only once exec has entered its modal loop, so whileShown works
        // on the shown dialog; capturing by reference is fine because Run waits for exec.
        QTimer::singleShot(0, dialog_.get(), [&] {
            whileShown();
            // Rejecting ends exec, so a test that forgot to close the dialog fails instead of
            // blocking.
            if (dialog_->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog_->reject();
            }
        });
        return dialog_->exec();
    }

    QTreeWidget& Tree() { return *dialog_->TV_Struc; }
    // The archive's top item; the tests expect exactly one.
    QTreeWidgetItem* Top() { return Tree().topLevelItem(0); }

    // Expands `item` with the keyboard, as the user does.
    void ExpandByKey(QTreeWidgetItem* item) {
        Tree().setCurrentItem(item);
        // Right on a collapsed item expands it in a QTreeWidget, which is how the picker is made
        // to read a folder.
        QTest::keyClick(&Tree(), Qt::Key_Right);
    }

    RecordingPresenter messages_;
    std::unique_ptr<TF_DvArchive> dialog_;

private:
    const TempFolder folder_{"qv_arcselect"};
    // base_ is initialised from folder_, so folder_ must stay declared before it.
    const fs::path base_ = folder_.Path();
};

// The captions from the top item down to `item`, joined by "/".
std::string CaptionPath(const QTreeWidgetItem* item) {
    std::string path;
    for (; item; item = item->parent())
        path = item->text(0).toStdString() + (path.empty() ? "" : "/") + path;
    return path;
}

std::vector<std::string> ChildCaptions(const QTreeWidgetItem* item) {
    std::vector<std::string> captions;
    for (int i = 0; i < item->childCount(); ++i)
        captions.push_back(item->child(i)->text(0).toStdString());
    return captions;
}

QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& caption) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == caption)
            return item->child(i);
    ADD_FAILURE() << "no child " << caption.toStdString() << " below " << CaptionPath(item);
    // On a miss the item itself comes back, not null, so the test goes on after the recorded
    // failure without dereferencing null.
    return item;
}

bool ShowsExpandMark(const QTreeWidgetItem* item) {
    // ShowIndicator keeps the expand arrow although no children are loaded yet.
    return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

} // namespace

TEST_F(ArcSelectTest, LaysOutTreeAndButtonsAsDesigned) {
    Run("", [&] {
        EXPECT_EQ(dialog_->windowTitle(), "David Ordner auswählen...");
        EXPECT_EQ(dialog_->size(), QSize(443, 542));
        EXPECT_EQ(dialog_->palette().color(QPalette::Window), QColor(Qt::white));
        // The bottom panel takes the lowest 38 pixels of the 542 high dialog, the tree the 504
        // above it.
        EXPECT_EQ(dialog_->P_Bottom->geometry(), QRect(0, 542 - 38, 443, 38));
        EXPECT_EQ(Tree().geometry(), QRect(0, 0, 443, 542 - 38));
        EXPECT_EQ(dialog_->cxButton1->geometry(), QRect(280, 6, 75, 25));
        EXPECT_EQ(dialog_->cxButton2->geometry(), QRect(361, 6, 75, 25));
        EXPECT_EQ(dialog_->cxButton1->text(), "OK");
        EXPECT_EQ(dialog_->cxButton2->text(), "Abbrechen");
        EXPECT_TRUE(dialog_->cxButton1->isDefault());
        for (const char* name : {"P_Bottom", "TV_Struc", "cxButton1", "cxButton2"})
            EXPECT_NE(dialog_->findChild<QWidget*>(name), nullptr) << name;
        // Closing here keeps Run from reporting a dialog left open.
        dialog_->reject();
    });
}

TEST_F(ArcSelectTest, ShowsTheStoredFolderAndOkHandsBackDavidsPath) {
    const struct {
        const char* stored;
        std::string selected;
        std::string afterOk;
    } cases[] = {
        {"", "David Archiv", "%ARCHIVEROOT%"},
        {"%ArchiveRoot%", "David Archiv", "%ARCHIVEROOT%"},
        {"posteingang/unterORDNER", "David Archiv/Posteingang/Unterordner",
         "Posteingang/Unterordner"},
        {"Gibtsnicht/Unterordner", "David Archiv", "%ARCHIVEROOT%"},
    };
    // Stored paths are matched by caption regardless of case; an empty, root or unknown path
    // selects the top and OK gives the root token back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const int result = Run(c.stored, [&] {
            ASSERT_EQ(Tree().topLevelItemCount(), 1);
            const QTreeWidgetItem* current = Tree().currentItem();
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(CaptionPath(current), c.selected);
            // Every ancestor of the selection must be expanded so the selected item is visible.
            for (auto* parent = current->parent(); parent; parent = parent->parent())
                EXPECT_TRUE(parent->isExpanded()) << CaptionPath(parent);
            QTest::mouseClick(dialog_->cxButton1, Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(dialog_->ArcPath(), c.afterOk);
    }
    EXPECT_THAT(messages_.shown, IsEmpty());
}

TEST_F(ArcSelectTest, ExpandingLoadsSubfoldersOnceAndDropsTheMarkOfAnEmptyFolder) {
    const int result = Run("Posteingang", [&] {
        QTreeWidgetItem* top = Top();
        EXPECT_TRUE(top->isExpanded());
        QTreeWidgetItem* inbox = Child(top, "Posteingang");
        EXPECT_EQ(Tree().currentItem(), inbox);
        EXPECT_TRUE(ShowsExpandMark(inbox)); // not read yet
        EXPECT_EQ(inbox->childCount(), 0);

        ExpandByKey(inbox);
        EXPECT_TRUE(inbox->isExpanded());
        EXPECT_THAT(ChildCaptions(inbox), ElementsAre("Unterordner"));
        // Collapsing and expanding again must not read the folder a second time, or Unterordner
        // would appear twice.
        inbox->setExpanded(false);
        inbox->setExpanded(true);
        EXPECT_THAT(ChildCaptions(inbox), ElementsAre("Unterordner"));

        QTreeWidgetItem* done = Child(top, "Erledigt");
        ExpandByKey(done);
        // Erledigt has no sub-folders: after reading it the item stays collapsed and loses its
        // arrow.
        EXPECT_FALSE(done->isExpanded());
        EXPECT_FALSE(ShowsExpandMark(done));
        EXPECT_EQ(dialog_->ArcPath(), "Erledigt"); // follows the selection
        QTest::mouseClick(dialog_->cxButton2, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_THAT(messages_.shown, IsEmpty());
}

TEST_F(ArcSelectTest, FolderThatCannotBeOpenedShowsTheErrorAndCanBeTriedAgain) {
    Run("Posteingang", [&] {
        QTreeWidgetItem* inbox = Tree().currentItem();
        ASSERT_EQ(CaptionPath(inbox), "David Archiv/Posteingang");
        // Renaming the folder away makes the read fail, so the error path is taken while the item
        // stays unread.
        fs::rename(Archive("Posteingang"), Archive("Weg"));
        ExpandByKey(inbox);
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].heading, "Fehler");
        EXPECT_EQ(messages_.shown[0].text,
                  "Der David-Ordner \"Posteingang\" kann nicht geöffnet werden.");
        EXPECT_FALSE(inbox->isExpanded());
        // The arrow stays, so the user can try again.
        EXPECT_TRUE(ShowsExpandMark(inbox));

        fs::rename(Archive("Weg"), Archive("Posteingang"));
        // After the rename back, the second expand reads the folder and shows no new message.
        ExpandByKey(inbox);
        EXPECT_TRUE(inbox->isExpanded());
        EXPECT_THAT(ChildCaptions(inbox), ElementsAre("Unterordner"));
        EXPECT_EQ(messages_.shown.size(), 1u);
        QTest::keyClick(&Tree(), Qt::Key_Return); // the default button
    });
    // Run's return value is not kept here, so the dialog's stored result is checked instead.
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->ArcPath(), "Posteingang");
}

// A keyboard user opens a folder and takes its sub-folder with Enter: the
// focus stays in the tree while the folder loads.
TEST_F(ArcSelectTest, TheTreeKeepsTheFocusWhileAFolderLoads) {
    const int result = Run("Posteingang", [&] {
        // The dialog must be active before focusWidget names the tree.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        ASSERT_EQ(QApplication::focusWidget(), &Tree());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // typed
        EXPECT_EQ(QApplication::focusWidget(), &Tree());
        // Down reaches the child that the Right key just loaded.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(CaptionPath(Tree().currentItem()), "David Archiv/Posteingang/Unterordner");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog_->ArcPath(), "Posteingang/Unterordner");
}

// A store without its archive folder, then without its root: the message
// names the folder that is missing.
TEST_F(ArcSelectTest, WithoutTheStoresFolderNamesItAndStaysClosed) {
    // parent_path strips the trailing separator of Archive(""), giving the archive folder; its
    // parent is the store root.
    const fs::path archive = Archive("").parent_path();
    const struct {
        fs::path removed;
        std::string reason;
    } cases[] = {
        {archive, "Das David-Archiv wurde nicht gefunden: " + archive.string()},
        {archive.parent_path(),
         "Der Ordner der David-Ablage wurde nicht gefunden: " + archive.parent_path().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed.string());
        // The cases build on each other: the first removes the archive, the second the whole root.
        fs::remove_all(c.removed);
        messages_.shown.clear();
        bool shown = false;
        const int result = Run("Posteingang", [&] {
            shown = dialog_->isVisible();
            dialog_->reject();
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FALSE(shown);
        // The stored path is kept unchanged when the dialog cannot show its folders.
        EXPECT_EQ(dialog_->ArcPath(), "Posteingang");
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].heading, "Fehler");
        EXPECT_EQ(messages_.shown[0].text.toStdString(),
                  "Die David-Ordner können nicht angezeigt werden.\n" + c.reason);
    }
}

// FolderDialogOverride answers instead of a real dialog; cancelling keeps an existing directory
// but leaves "" for a missing or empty one, and confirming gives the chosen folder.
TEST(SelectDirectory, OpensOnAnExistingFolderAndGivesTheConfirmedOne) {
    QTemporaryDir existing;
    ASSERT_TRUE(existing.isValid());
    const QString chosen = existing.filePath("gewählt");
    const QString missing = existing.filePath("fehlt");
    const struct {
        const char* name;
        QString directory;
        std::optional<QString> answer;
        bool opensOnIt;
        bool result;
        QString afterwards;
    } cases[] = {
        {"existing, confirmed", existing.path(), chosen, true, true, chosen},
        {"existing, cancelled", existing.path(), std::nullopt, true, false, existing.path()},
        {"missing, cancelled", missing, std::nullopt, false, false, ""},
        {"missing, confirmed", missing, chosen, false, true, chosen},
        {"empty, cancelled", "", std::nullopt, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> openedOn;
        QString title;
        FolderDialogOverride answer([&](QFileDialog& folders) {
            openedOn = folders.directory().absolutePath();
            title = folders.windowTitle();
            return c.answer;
        });
        QString directory = c.directory;
        EXPECT_EQ(SelectDirectory("Bitte wählen Sie ein Verzeichnis...", "", directory, true, false,
                                  true),
                  c.result);
        // The dialog is asked in every case, even for an empty start directory.
        ASSERT_TRUE(openedOn);
        EXPECT_EQ(*openedOn == c.directory, c.opensOnIt) << openedOn->toStdString();
        EXPECT_EQ(title, "Bitte wählen Sie ein Verzeichnis...");
        EXPECT_EQ(directory, c.afterwards);
    }
}

// showFiles false sets ShowDirsOnly and allowCreateDirs false sets ReadOnly; a cancelled dialog
// makes SelectDirectory return false.
TEST(SelectDirectory, ChoosesFoldersOnlyAndNewFoldersAsAsked) {
    const struct {
        bool showFiles;
        bool allowCreateDirs;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showFiles << c.allowCreateDirs);
        FolderDialogOverride answer([&](QFileDialog& folders) {
            EXPECT_EQ(folders.fileMode(), QFileDialog::Directory);
            EXPECT_EQ(folders.testOption(QFileDialog::ShowDirsOnly), !c.showFiles);
            EXPECT_EQ(folders.testOption(QFileDialog::ReadOnly), !c.allowCreateDirs);
            EXPECT_EQ(folders.windowModality(), Qt::ApplicationModal);
            return std::nullopt;
        });
        QString directory;
        EXPECT_FALSE(SelectDirectory("Titel", "", directory, true, c.showFiles, c.allowCreateDirs));
    }
}

} // namespace qv::test
