// Unsaved changes on the real window: every kind of edit marks the caption
// with "*" (also an edit still in a grid), looking writes nothing and marks
// nothing, "Speichern" and Ctrl+S save and say where, and closing with
// unsaved changes asks "Änderungen speichern?" (Ja / Nein / Abbrechen).

#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/FieldGrid.h"
#include "configurator/widgets/PopupEdit.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <string_view>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The whole expected title when nothing is unsaved. kMarkedCaption is the same text with a
// trailing "*", so each caption check compares the full title and not only the mark.
constexpr std::string_view kCaption = ">quorvane< for David von Tobit.Software Importer";
constexpr std::string_view kMarkedCaption = ">quorvane< for David von Tobit.Software Importer*";
// The first text recorded when closing with unsaved changes. The Closing cases expect it as the
// only text when no save fails.
constexpr std::string_view kQuestion = "Frage: Änderungen speichern?";

// The using-declarations make the fixture's helpers and preset answers public. The EditCase
// lambdas get only an UnsavedChanges&, and through it they reach Find, Root and the next* values
// they set before the click that uses them.
class UnsavedChanges : public ConfigWindowFixture {
public:
    using ConfigWindowFixture::Find;
    using ConfigWindowFixture::messages_;
    using ConfigWindowFixture::nextDavidFolder_;
    using ConfigWindowFixture::nextFolder_;
    using ConfigWindowFixture::nextProfileName_;
    using ConfigWindowFixture::Root;
    using ConfigWindowFixture::Window;

    // Two profiles are opened by default, so Select can move between them.
    void Open(const std::vector<ProfileSetup>& profiles = {Named("Post"), Named("Fax")}) {
        OpenActiveWindow(profiles);
    }
    void Select(const std::string& name) {
        SelectProfile(name);
    }
    // Finds only QToolButtons. The QPushButtons on the pages are found and clicked directly.
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    std::string Caption() { return Window().windowTitle().toStdString(); }
    std::string SavedText() { return Find<QLabel>("statusSaved")->text().toStdString(); }
    // Reads the interval from the file on disk, not from the window, so it shows whether a save
    // really reached the file.
    std::int32_t SavedInterval() {
        return LoadQvInbridge(ConfigFile().string())->Global()->Service()->IntervalMin();
    }
    // The simplest global edit. The Closing cases show the file holds 5 before any save, so tests
    // write 9 and then check for 9 or 5.
    void EditInterval(int minutes) { Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(minutes); }
};

// Selecting profiles back and forth and turning tabs must not set Unsaved. Closing afterwards must
// then ask nothing.
TEST_F(UnsavedChanges, LoadingAndLookingMarkNothing) {
    // "Post" gets a kind, a marker, a short-name row and an index row, so that selecting it loads
    // filled pages instead of empty ones.
    Open({Named("Post",
                [](auto& p) {
                    p.process = "2";
                    p.marker = "1";
                    p.objShort = {"Von"};
                    p.index = {{"0", "Von"}};
                }),
          Named("Fax")});
    EXPECT_EQ(Caption(), kCaption);
    Select("Post");
    Select("Fax");
    Select("Post");
    // Visits the short-name page and leaves it again. Grid rows are stored when a page is left, so
    // a visit without an edit must still leave nothing unsaved.
    Find<QTabWidget>("cxPC_EloPages")->setCurrentWidget(Find<QWidget>("cxTS_ObjShort"));
    Find<QTabWidget>("cxPC_EloPages")->setCurrentWidget(Find<QWidget>("cxTS_AS"));
    EXPECT_FALSE(Window().Unsaved());
    EXPECT_EQ(Caption(), kCaption);

    // With nothing unsaved, close() shows no question and the window hides.
    Window().close();
    EXPECT_THAT(Texts(), IsEmpty()) << "nothing to ask about";
    EXPECT_FALSE(Window().isVisible());
}

// One edit of each way an edit reaches the document, "Post" selected.
struct EditCase {
    // Becomes the generated test's name, so it must stay a valid gtest name (letters, digits,
    // underscore).
    const char* label;
    std::function<void(UnsavedChanges&)> edit;
};

// Runs MarksTheCaptionUntilSaved once for each EditCase of the Kinds instantiation.
class AnEdit : public UnsavedChanges, public testing::WithParamInterface<EditCase> {};

TEST_P(AnEdit, MarksTheCaptionUntilSaved) {
    Open();
    Select("Post");
    ASSERT_EQ(Caption(), kCaption);

    // The edit gets the fixture itself, so it can preset answers before clicking.
    GetParam().edit(*this);

    EXPECT_TRUE(Window().Unsaved());
    EXPECT_EQ(Caption(), kMarkedCaption);
    // Saving must clear both Unsaved and the "*". The empty Texts() shows that a successful save
    // pops up no message.
    Click("dxBarLB_Save");
    EXPECT_FALSE(Window().Unsaved());
    EXPECT_EQ(Caption(), kCaption);
    EXPECT_THAT(Texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnEdit,
    testing::Values(
        EditCase{"GlobalText",
                 [](UnsavedChanges& t) { t.Find<QLineEdit>("cxBarEI_User")->setText("Neu"); }},
        EditCase{"GlobalNumber", [](UnsavedChanges& t) { t.EditInterval(9); }},
        EditCase{"GlobalFolderChosen",
                 [](UnsavedChanges& t) {
                     // The path the folder chooser hands back when the button asks for a folder.
                     t.nextFolder_ = QString::fromStdString((t.Root() / "log").string());
                     t.Find<ButtonEdit>("cxBarEI_TempFiles")->Button()->click();
                 }},
        EditCase{"ProfileFlag",
                 [](UnsavedChanges& t) { t.Find<QCheckBox>("cxBarEI_Aktiv")->click(); }},
        EditCase{
            "Kind",
            [](UnsavedChanges& t) { t.Find<QComboBox>("cxBarEI_process")->setCurrentIndex(1); }},
        EditCase{"TobitFolderTyped",
                 [](UnsavedChanges& t) {
                     // Typed keys, unlike setText, bring the change in through the editor's key
                     // handling.
                     QTest::keyClicks(t.Find<QLineEdit>("cxBE_Source_edit"), "x");
                 }},
        EditCase{"TobitFolderPicked",
                 [](UnsavedChanges& t) {
                     t.nextDavidFolder_ = "Erledigt";
                     t.Find<ButtonEdit>("cxBE_Error")->Button()->click();
                 }},
        EditCase{"Marker",
                 [](UnsavedChanges& t) { t.Find<QComboBox>("cxCB_Marker")->setCurrentIndex(2); }},
        EditCase{"Target",
                 [](UnsavedChanges& t) {
                     t.Find<QLineEdit>("cxBE_DestinationObjId_edit")->setText("220");
                 }},
        EditCase{"AutomationServices",
                 [](UnsavedChanges& t) { t.Find<QLineEdit>("cxTE_ASName")->setText("S"); }},
        EditCase{"ShortNameRowNotStoredYet",
                 [](UnsavedChanges& t) {
                     // The add button sits on the short-name page, so that page is shown first.
                     // The new row is not yet in the config, yet the caption must already carry
                     // the mark.
                     t.Find<QTabWidget>("cxPC_EloPages")
                         ->setCurrentWidget(t.Find<QWidget>("cxTS_ObjShort"));
                     t.Find<QPushButton>("cxB_ObjShortAdd")->click();
                 }},
        EditCase{"New",
                 [](UnsavedChanges& t) {
                     // The name given to the prompt of "New". Rename and Copy preset theirs the
                     // same way.
                     t.nextProfileName_ = "Neu";
                     t.Click("dxBarLB_New");
                 }},
        EditCase{"Rename",
                 [](UnsavedChanges& t) {
                     t.nextProfileName_ = "Briefe";
                     t.Click("dxBarLB_Rename");
                 }},
        EditCase{"Copy",
                 [](UnsavedChanges& t) {
                     t.nextProfileName_ = "Post 2";
                     t.Click("dxBarLB_Kopieren");
                 }},
        EditCase{"Delete",
                 [](UnsavedChanges& t) {
                     // The delete asks first. {true} confirms it, and emptying the shown list
                     // afterwards leaves only what saving shows for the final check.
                     t.messages_.answers = {true};
                     t.Click("dxBarLB_Delete");
                     t.messages_.shown.clear();
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

// The status label starts empty and names the saved file after a save. The next edit must clear it
// again and put back the mark.
TEST_F(UnsavedChanges, SavingSaysWhereAndTheNextEditTakesThatBack) {
    Open();
    EXPECT_EQ(SavedText(), "");
    EditInterval(9);

    Click("dxBarLB_Save");

    // The status text is "Gespeichert: " followed by the config file's path.
    EXPECT_EQ(SavedText(), "Gespeichert: " + ConfigFile().string());
    EXPECT_EQ(SavedInterval(), 9);
    EditInterval(10);
    EXPECT_EQ(SavedText(), "");
    EXPECT_EQ(Caption(), kMarkedCaption);
}

TEST_F(UnsavedChanges, CtrlSSaves) {
    Open();
    EditInterval(9);

    // Ctrl+S is sent to the window itself, with no field focused.
    QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(SavedInterval(), 9);
    EXPECT_EQ(Caption(), kCaption);
    EXPECT_EQ(SavedText(), "Gespeichert: " + ConfigFile().string());
}

// Ctrl+S pressed inside a focused line edit must still save. The save must take the text typed so
// far and leave the field's text as it is.
TEST_F(UnsavedChanges, CtrlSSavesAlsoWhileAFieldIsTyped) {
    Open({Named("Post", [](auto& p) { p.process = "2"; })});
    Select("Post");
    auto* filter = Find<QLineEdit>("cxPE_Filter_edit");
    filter->setFocus();
    QTest::keyClicks(filter, "pdf");

    QTest::keyClick(filter, Qt::Key_S, Qt::ControlModifier);

    // profile(0) is "Post", the only profile opened here.
    EXPECT_EQ(LoadQvInbridge(ConfigFile().string())->profiles()->profile(0)->Tobit()->Filter(),
              "pdf");
    EXPECT_EQ(filter->text().toStdString(), "pdf");
    EXPECT_FALSE(Window().Unsaved());
}

TEST_F(UnsavedChanges, AFailedSaveKeepsTheMark) {
    Open();
    EditInterval(9);
    // A folder in the config file's place makes the write fail. The mark must stay, the status
    // must stay empty, and one message must report the failure.
    fs::remove(ConfigFile());
    fs::create_directory(ConfigFile()); // a folder in the file's place

    Click("dxBarLB_Save");

    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("konnte nicht gespeichert werden!")));
    EXPECT_EQ(Caption(), kMarkedCaption);
    EXPECT_EQ(SavedText(), "");
}

// Closing with unsaved changes: the answer, whether the window closes, and
// whether the file then holds the edit.
struct CloseCase {
    const char* label;
    // The queued reply to the "Änderungen speichern?" question.
    Answer answer;
    // When set, the file is replaced by a folder so the save after Ja fails.
    bool saveFails;
    // The expected result of close(): false means the window refused to close and stays visible.
    bool closed;
    // Whether the file ends up holding the edited interval 9 instead of 5.
    bool saved;
};

class Closing : public UnsavedChanges, public testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, AsksWhetherToSaveTheChanges) {
    const CloseCase& c = GetParam();
    Open();
    EditInterval(9);
    // Queues the answer the question will get.
    messages_.choices = {c.answer};
    if (c.saveFails) {
        fs::remove(ConfigFile());
        fs::create_directory(ConfigFile());
    }

    const bool closed = Window().close();

    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(Window().isVisible(), !c.closed);
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().front(), kQuestion);
    // After Ja with a failed save, the question is followed by the failure text, the window stays
    // open and the edit is still unsaved.
    if (c.saveFails) {
        EXPECT_THAT(Texts(), ElementsAre(kQuestion, HasSubstr("konnte nicht gespeichert werden!")));
        EXPECT_TRUE(Window().Unsaved());
        return;
    }
    EXPECT_THAT(Texts(), ElementsAre(kQuestion));
    // Only Ja writes 9. Nein and Abbrechen leave the 5 the file had before the edit.
    EXPECT_EQ(SavedInterval(), c.saved ? 9 : 5);
    // After Nein the window is closed but still reports Unsaved, since nothing was saved.
    EXPECT_EQ(Window().Unsaved(), !c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Closing,
    testing::Values(CloseCase{"JaSavesAndCloses", Answer::Yes, false, true, true},
                    CloseCase{"JaWithAFailedSaveStaysOpen", Answer::Yes, true, false, false},
                    CloseCase{"NeinClosesWithoutSaving", Answer::No, false, true, false},
                    CloseCase{"AbbrechenStaysOpen", Answer::Cancel, false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The text "Port" is typed into an open editor of the mask grid and never committed. Closing must
// still ask, and Ja must save the typed text as the entry named 1, after the edited row.
TEST_F(UnsavedChanges, AFieldStillTypedInAGridIsAChangeThatJaSaves) {
    StartStandin();
    Open({Named("Post", [](auto& p) { p.mask = "7"; })});
    Select("Post");
    auto* grid = Find<FieldGrid>("cxG_Mask");
    grid->setFocus();
    grid->setCurrentCell(1, grid->FieldColumn());
    grid->editItem(grid->item(1, grid->FieldColumn()));
    ASSERT_NE(grid->OpenEditor(), nullptr);
    QTest::keyClicks(grid->OpenEditor()->lineEdit(), "Port");
    // Shows that Unsaved() alone does not see the open editor, so the close path must ask anyway.
    ASSERT_FALSE(Window().Unsaved()) << "the editor is still open";
    messages_.choices = {Answer::Yes};

    EXPECT_TRUE(Window().close());

    EXPECT_THAT(Texts(), ElementsAre(kQuestion));
    const auto mask = LoadQvInbridge(ConfigFile().string())->profiles()->profile(0)->ELO()->Mask();
    ASSERT_EQ(mask->Count(), 1);
    EXPECT_EQ(mask->index(0)->name(), 1);
    EXPECT_EQ(mask->index(0)->Text(), "Port");
}

// A grid row committed with Return marks the caption at once. The in-memory config still has no
// row, and Ctrl+S must store the row and save it.
TEST_F(UnsavedChanges, AGridEditMarksTheCaptionBeforeItIsStored) {
    Open({Named("Post")});
    Select("Post");
    Find<QTabWidget>("cxPC_EloPages")->setCurrentWidget(Find<QWidget>("cxTS_ObjShort"));
    Find<QPushButton>("cxB_ObjShortAdd")->click();
    auto* grid = Find<FieldGrid>("cxGridObjShort");
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    ASSERT_NE(grid->OpenEditor(), nullptr);
    QTest::keyClicks(grid->OpenEditor()->lineEdit(), "Von");
    QTest::keyClick(grid->OpenEditor(), Qt::Key_Return);
    // Gives the events queued by Return 20 ms to run before the caption is checked.
    QTest::qWait(20);

    EXPECT_EQ(Caption(), kMarkedCaption);
    // Config() is the window's in-memory config, not the file. The 0 shows the row has not been
    // stored there yet.
    EXPECT_EQ(Window().Config()->profiles()->profile(0)->ELO()->ObjShort()->Count(), 0)
        << "stored when the page is left";
    QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
    const auto saved =
        LoadQvInbridge(ConfigFile().string())->profiles()->profile(0)->ELO()->ObjShort();
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_EQ(saved->index(0)->Text(), "Von");
}

} // namespace
} // namespace qv::test
