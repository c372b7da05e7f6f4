// The page "ELO" on the real window: the mask's lines and the fields filling
// them, stored by line position and only into the profile whose mask the
// grid shows; the short name's items; the target folder with its digits
// rule, its picker and its path; the flags and the Automation Services.

#include "configurator/EloFolderSelect.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/ElidedLabel.h"
#include "configurator/widgets/FieldGrid.h"
#include "elo/U_ELO.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"
#include "tests/support/FakeEloClient.h"
#include "tests/support/FileContent.h"
#include "tests/support/platform/Environment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <chrono>
#include <fstream>
#include <gmock/gmock.h>
#include <map>
#include <sstream>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::pair<int, std::string>>;

// Fixture over the real configuration window. Find and Window are made public so the parameterised
// triggers further down, which receive an EloPages&, can call them.
class EloPages : public ConfigWindowFixture {
public:
    using ConfigWindowFixture::Find;
    using ConfigWindowFixture::Window;

    // With `login` the stand-in runs and the window logs in to it.
    void Open(const std::vector<ProfileSetup>& profiles, bool login) {
        if (login)
            StartStandin();
        WriteConfig(profiles);
        ASSERT_TRUE(OpenWindow());
        // The window must be active for key clicks and focus changes to reach its widgets.
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }
    void Select(const std::string& name) { SelectProfile(name); }
    void ChooseMask(const std::string& name) {
        auto* box = Find<QComboBox>("cxCB_Mask");
        // Looks up the mask by its exact text and stops the test if it is not listed. WaitForJobs
        // lets the mask's lines come back from the server, and any question be answered, before
        // the caller checks anything.
        const int index = box->findText(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_GE(index, 0) << name;
        box->setCurrentIndex(index);
        WaitForJobs();
    }
    void ShowPage(const char* page) {
        auto* pages = Find<QTabWidget>("cxPC_EloPages");
        pages->setCurrentWidget(Find<QWidget>(page));
    }

    FieldGrid* MaskGrid() { return Find<FieldGrid>("cxG_Mask"); }
    FieldGrid* ShortGrid() { return Find<FieldGrid>("cxGridObjShort"); }
    // Collects one column top to bottom. In the mask grid, column 0 holds the line names and
    // column 1 the fields. In the short-name grid, column 0 holds the texts.
    static std::vector<std::string> Column(const FieldGrid* grid, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < grid->rowCount(); ++row)
            texts.push_back(grid->Text(row, column).toStdString());
        return texts;
    }
    // Types `text` into the field editor of `row`, which stays open.
    static void TypeField(FieldGrid* grid, int row, const QString& text) {
        grid->setFocus();
        grid->setCurrentCell(row, grid->FieldColumn());
        grid->editItem(grid->item(row, grid->FieldColumn()));
        FieldBox* editor = grid->OpenEditor();
        ASSERT_NE(editor, nullptr);
        // selectAll makes the typed text replace the cell's text. For empty text, Delete clears
        // the selection and so empties the editor. Nothing is committed here, so callers can test
        // what stores the pending edit.
        editor->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor->lineEdit(), Qt::Key_Delete);
        else
            QTest::keyClicks(editor->lineEdit(), text);
    }
    // Types into the editor and closes it with Enter.
    static void EnterField(FieldGrid* grid, int row, const QString& text) {
        TypeField(grid, row, text);
        // Return on the still-open editor commits it into the cell.
        QTest::keyClick(grid->OpenEditor(), Qt::Key_Return);
    }

    std::shared_ptr<IXMLProfileType> Profile(std::int32_t i) {
        // Reads the window's in-memory configuration, so it shows what edits stored without
        // saving. SavedMaskItems below reloads the file to see only what Save wrote.
        return Window().Config()->profiles()->profile(i);
    }
    template <class List> static Items ItemsOf(const List& list) {
        // Pairs of (name, Text), where the name is the line position. The pairs keep the list's
        // own order, so ElementsAre checks the order as well.
        Items items;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            items.emplace_back(list.index(i)->name(), list.index(i)->Text());
        return items;
    }
    Items MaskItems(std::int32_t profile) { return ItemsOf(*Profile(profile)->ELO()->Mask()); }
    Items ShortItems(std::int32_t profile) { return ItemsOf(*Profile(profile)->ELO()->ObjShort()); }
    Items SavedMaskItems(std::int32_t profile) {
        return ItemsOf(
            *LoadQvInbridge(ConfigFile().string())->profiles()->profile(profile)->ELO()->Mask());
    }
};

// Page "Maske".

TEST_F(EloPages, ChoosingAMaskMovesFieldsToLinesOfTheSameNameAndAsksBeforeDroppingTheRest) {
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "5";
                    p.index = {{"0", "Von"}, {"3", "Betreff"}};
                })},
         true);
    // Before any profile is selected, no mask is chosen and the grid has no rows.
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentIndex(), -1) << "no profile, no mask";
    EXPECT_EQ(MaskGrid()->rowCount(), 0);

    Select("Post");
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentText().toStdString(), "E-Mail");
    EXPECT_THAT(Column(MaskGrid(), 0), ElementsAre("Von", "An", "CC", "Betreff", "Datum", "Typ"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("Von", "", "", "Betreff", "", ""));
    // Queues "yes" as the answer to the question the mask change asks.
    messages_.answers = {true};

    ChooseMask("Rechnung");

    // Rechnung has no line named Von, so that field is listed for removal. Betreff moves to
    // Rechnung's line of the same name, row 2, which is stored as position 2.
    EXPECT_THAT(Texts(), ElementsAre("Frage: Die Maske \"Rechnung\" hat keine Zeile für diese "
                                     "Felder; sie werden entfernt:\nVon: Von\n\nMaske wechseln?"));
    EXPECT_THAT(Column(MaskGrid(), 0),
                ElementsAre("Absender", "Empfänger", "Betreff", "Rechnungsdatum", "Bemerkung"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("", "", "Betreff", "", ""));
    EXPECT_TRUE(MaskGrid()->isEnabled());
    // Rechnung is mask 2. The profile's items now match the grid, and the window counts as
    // changed.
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 2);
    EXPECT_THAT(MaskItems(0), ElementsAre(Items::value_type{2, "Betreff"}))
        << "what the grid shows, by line position";
    EXPECT_TRUE(Window().Unsaved());
}

TEST_F(EloPages, NoToTheQuestionKeepsTheMaskAndItsFields) {
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "5";
                    p.index = {{"0", "Von"}, {"3", "Betreff"}};
                })},
         true);
    Select("Post");
    // Queues "no": the combo box falls back to E-Mail, the grid keeps its lines and fields, mask 5
    // and its items stay, and nothing counts as unsaved.
    messages_.answers = {false};

    ChooseMask("Rechnung");

    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentText().toStdString(), "E-Mail");
    EXPECT_THAT(Column(MaskGrid(), 0), ElementsAre("Von", "An", "CC", "Betreff", "Datum", "Typ"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("Von", "", "", "Betreff", "", ""));
    EXPECT_TRUE(MaskGrid()->isEnabled()) << "the grid takes edits for its profile again";
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 5);
    EXPECT_THAT(MaskItems(0),
                ElementsAre(Items::value_type{0, "Von"}, Items::value_type{3, "Betreff"}));
    EXPECT_FALSE(Window().Unsaved());
}

// The tester's case: a profile with a field on every line of the e-mail mask
// gets the fax mask and is saved. The file holds what the grid shows.
TEST_F(EloPages, AfterAMaskChangeTheFileHoldsWhatTheGridShows) {
    // Fax (mask 7) has the lines Absender, Port, Zeit and Datum. Of the six E-Mail fields only
    // Datum finds a line of the same name, at position 3. The other five are listed in the
    // question.
    Open({Named("eMails",
                [](auto& p) {
                    p.mask = "5";
                    p.index = {{"0", "Von"},     {"1", "An"},    {"2", "CC"},
                               {"3", "Betreff"}, {"4", "Datum"}, {"5", "Typ"}};
                })},
         true);
    Select("eMails");
    messages_.answers = {true};

    ChooseMask("Fax");
    // Save follows directly on the mask change, and the checks below read the file back from disk.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);

    EXPECT_THAT(Texts(), ElementsAre("Frage: Die Maske \"Fax\" hat keine Zeile für diese Felder; "
                                     "sie werden entfernt:\nVon: Von\nAn: An\nCC: CC\n"
                                     "Betreff: Betreff\nTyp: Typ\n\nMaske wechseln?"));
    EXPECT_THAT(Column(MaskGrid(), 0), ElementsAre("Absender", "Port", "Zeit", "Datum"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("", "", "", "Datum"));
    const auto saved = LoadQvInbridge(ConfigFile().string())->profiles()->profile(0);
    EXPECT_EQ(saved->ELO()->Mask()->value(), 7);
    EXPECT_THAT(SavedMaskItems(0), ElementsAre(Items::value_type{3, "Datum"}));
}

TEST_F(EloPages, AMaskChangeThatDropsNoFieldAsksNothing) {
    // From Rechnung (2) to E-Mail (5): Betreff moves from position 2 to E-Mail's Betreff line at
    // position 3. The item on position 5 holds no field, so it is dropped without a question.
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "2";
                    p.index = {{"2", "Betreff"}, {"5", ""}};
                })},
         true);
    Select("Post");

    ChooseMask("E-Mail");

    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("", "", "", "Betreff", "", ""));
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 5);
    EXPECT_THAT(MaskItems(0), ElementsAre(Items::value_type{3, "Betreff"}));
}

TEST_F(EloPages, FieldsNoRowShowsAreNamedByTheirLineAndDroppedAfterTheQuestion) {
    // Position 4 is Rechnung's unnamed line, 9 a line Rechnung does not have.
    Open({Named("Post",
                [](auto& p) {
                    // Rows exist only for named lines of mask 2. Fields on positions without a row
                    // are named "Zeile n" in the question. An sits on position 0, Absender in both
                    // Rechnung and Fax, so it stays.
                    p.mask = "2";
                    p.index = {{"4", "Betreff"}, {"9", "Von"}, {"0", "An"}};
                })},
         true);
    Select("Post");
    messages_.answers = {true};

    ChooseMask("Fax");

    EXPECT_THAT(Texts(), ElementsAre("Frage: Die Maske \"Fax\" hat keine Zeile für diese Felder; "
                                     "sie werden entfernt:\nZeile 4: Betreff\nZeile 9: Von\n\n"
                                     "Maske wechseln?"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("An", "", "", ""))
        << "Absender is a line of both masks";
    EXPECT_THAT(MaskItems(0), ElementsAre(Items::value_type{0, "An"}));
}

// akte and AKTE differ only in case. Choosing each must store its own id, 9 and 10, not the id of
// the other.
TEST_F(EloPages, MasksWhoseNamesDifferOnlyInCaseKeepTheirOwnIds) {
    Open({Named("Post")}, true);
    Select("Post");
    ChooseMask("akte");
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 9);
    ChooseMask("AKTE");
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 10);
}

TEST_F(EloPages, StoredItemsGoOnTheRowOfTheirLinePosition) {
    // Position 4 is Rechnung's unnamed line: no row shows it, and it stays
    // stored until the grid is edited and stored.
    Open({Named("Post",
                [](auto& p) {
                    // Items are stored out of order. Kommentar at position 5 lands on Bemerkung,
                    // row 4, because position 4 has no row. Von lands on row 0.
                    p.mask = "2";
                    p.index = {{"5", "Kommentar"}, {"4", "Betreff"}, {"0", "Von"}};
                })},
         true);
    Select("Post");

    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("Von", "", "", "", "Kommentar"));
    // Saving without an edit keeps all three stored items, including Betreff on the hidden
    // position 4.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_EQ(SavedMaskItems(0).size(), 3u) << "looking at a profile changes nothing";

    // After an edit the items are rebuilt from the rows in position order. Betreff on the hidden
    // position 4 is then no longer written.
    EnterField(MaskGrid(), 1, "An");
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_THAT(SavedMaskItems(0),
                ElementsAre(Items::value_type{0, "Von"}, Items::value_type{1, "An"},
                            Items::value_type{5, "Kommentar"}));
}

TEST_F(EloPages, LinesArrivingAfterAnotherProfileWasChosenAreNotShown) {
    Open({Named("Post", [](auto& p) { p.mask = "7"; }),
          Named("Alt", [](auto& p) { p.mask = "99"; })},
         true);
    // Every mask-line read is delayed by 300 ms. Switching from Post to Alt before Post's lines
    // arrive must not put them on Alt's page. Mask 99 is not listed, so the grid stays empty.
    Standin().SetFaults({"checkoutDocMask:*:delay:300"});
    auto* profiles = Find<QComboBox>("cxBarEI_Profile");
    profiles->setCurrentIndex(profiles->findText("Post"));
    profiles->setCurrentIndex(profiles->findText("Alt")); // before Post's lines arrive
    WaitForJobs();

    EXPECT_EQ(MaskGrid()->rowCount(), 0);
    // Save neither writes Post's late lines into Post nor changes Alt's mask 99.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_EQ(Profile(0)->ELO()->Mask()->Count(), 0);
    EXPECT_EQ(Profile(1)->ELO()->Mask()->value(), 99);
}

// Fields typed on the rows of a chosen mask; the last edit is still open
// when "Speichern" is clicked.
struct StoreCase {
    // A label naming the generated test, the mask to choose, the (row, text) edits in order, and
    // the items expected in the saved file.
    const char* label;
    std::string mask;
    std::vector<std::pair<int, QString>> edits; // (row, text)
    Items stored;
};

class StoringMaskLines : public EloPages, public testing::WithParamInterface<StoreCase> {};

TEST_P(StoringMaskLines, WritesTheLinePositionsOnSave) {
    const StoreCase& c = GetParam();
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "9";
                    p.index = {{"0", "Alt"}};
                })},
         true);
    Select("Post");
    messages_.answers = {true}; // "Aktenzeichen: Alt" goes
    ChooseMask(c.mask);
    ASSERT_EQ(Texts().size(), 1u);
    messages_.shown.clear();
    for (std::size_t i = 0; i < c.edits.size(); ++i) {
        const auto& [row, text] = c.edits[i];
        // All edits but the last are closed with Enter. The last stays open, so Save itself must
        // commit it.
        if (i + 1 < c.edits.size())
            EnterField(MaskGrid(), row, text);
        else
            TypeField(MaskGrid(), row, text);
    }

    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);

    EXPECT_THAT(SavedMaskItems(0), ElementsAreArray(c.stored));
    // No message may appear during the save.
    EXPECT_THAT(Texts(), IsEmpty());
}

// Rechnung row 4 is position 5 because its position 4 has no row. Fax rows map one-to-one to
// positions. Free text keeps its leading space. Emptying row 0 removes Von's item, leaving only
// row 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoringMaskLines,
    testing::Values(
        // Bemerkung is the 6th line; the unnamed 5th one is not shown.
        StoreCase{"UnnamedLineKeepsItsPosition",
                  "Rechnung",
                  {{0, "Von"}, {4, "Kommentar"}},
                  {{0, "Von"}, {5, "Kommentar"}}},
        StoreCase{"RowsAreLinePositions",
                  "Fax",
                  {{3, "Datum"}, {1, "Port"}},
                  {{1, "Port"}, {3, "Datum"}}},
        StoreCase{"FreeTextAsTyped", "Fax", {{2, " eigener Text"}}, {{2, " eigener Text"}}},
        StoreCase{"EmptiedFieldGivesNoItem", "Fax", {{0, "Von"}, {2, "An"}, {0, ""}}, {{2, "An"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// What makes the grid's pending edit go into its profile.
struct TriggerCase {
    const char* label;
    std::function<void(EloPages&)> trigger;
};

class MaskLinesStoredOn : public EloPages, public testing::WithParamInterface<TriggerCase> {};

TEST_P(MaskLinesStoredOn, ThePendingEdit) {
    // Both profiles use mask 7. An edit pending on Post's row 1 must land only in Post, whichever
    // trigger ends it.
    Open(
        {Named("Post", [](auto& p) { p.mask = "7"; }), Named("Fax", [](auto& p) { p.mask = "7"; })},
        true);
    Select("Post");
    TypeField(MaskGrid(), 1, "Port");

    GetParam().trigger(*this);

    EXPECT_THAT(MaskItems(0), ElementsAre(Items::value_type{1, "Port"}));
    EXPECT_THAT(MaskItems(1), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, MaskLinesStoredOn,
    testing::Values(TriggerCase{"ProfileSwitch", [](EloPages& t) { t.Select("Fax"); }},
                    TriggerCase{"FocusLeavingTheGrid",
                                [](EloPages& t) {
                                    // Moving the focus to the mask combo box makes the grid lose
                                    // focus, which must store the open edit.
                                    t.Find<QComboBox>("cxCB_Mask")->setFocus(Qt::MouseFocusReason);
                                }},
                    TriggerCase{"Close", [](EloPages& t) { t.Window().close(); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EloPages, TabTakesTheHighlightedEntryAndTheClosingListStoresIt) {
    Open({Named("Post", [](auto& p) { p.mask = "7"; })}, true);
    Select("Post");
    TypeField(MaskGrid(), 2, "");
    FieldBox* editor = MaskGrid()->OpenEditor();
    // Opens the editor's drop-down and highlights Datum. The QPointer becomes null if the list is
    // deleted once the cell takes the choice.
    editor->showPopup();
    // The editor and its list may be gone once the cell took the choice.
    const QPointer<QAbstractItemView> list = editor->view();
    list->setCurrentIndex(list->model()->index(editor->findText("Datum"), 0));

    // Tab on the list takes the highlighted entry. The short wait lets any deferred closing run
    // before the checks.
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::qWait(20);

    EXPECT_TRUE(!list || !list->isVisible());
    EXPECT_EQ(MaskGrid()->Text(2, 1).toStdString(), "Datum");
    EXPECT_THAT(MaskItems(0), ElementsAre(Items::value_type{2, "Datum"}));
}

// Typing on a cell that holds a field replaces the field, as in a list box:
// the first key opens the editor with the cell's text selected.
TEST_F(EloPages, TypingOnAFilledCellReplacesItsText) {
    Open({Named("Post",
                [](auto& p) {
                    // Both grids start with Betreff: row 1 of the mask grid (position 1) and row 0
                    // of the short-name grid.
                    p.mask = "7";
                    p.index = {{"1", "Betreff"}};
                    p.objShort = {"Betreff"};
                })},
         true);
    Select("Post");
    for (const char* page : {"cxTS_Mask", "cxTS_ObjShort"}) {
        ShowPage(page);
        FieldGrid* grid = std::string(page) == "cxTS_Mask" ? MaskGrid() : ShortGrid();
        const int row = grid == MaskGrid() ? 1 : 0;
        grid->setFocus();
        grid->setCurrentCell(row, grid->FieldColumn());
        ASSERT_EQ(grid->Text(row, grid->FieldColumn()).toStdString(), "Betreff") << page;

        // The first key opens the editor with the cell's text selected, so "A" replaces Betreff.
        // "n" then gives "An".
        QTest::keyClicks(grid, "A");
        ASSERT_NE(grid->OpenEditor(), nullptr) << page;
        QTest::keyClicks(QApplication::focusWidget(), "n");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(20); // the view takes the editor's text on the next turn

        EXPECT_EQ(grid->Text(row, grid->FieldColumn()).toStdString(), "An") << page;
    }
    // Leaving the short-name page stores its rows. Save then writes the mask items into the file,
    // and the short items are checked in memory.
    ShowPage("cxTS_Zusatz");
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_THAT(SavedMaskItems(0), ElementsAre(Items::value_type{1, "An"}));
    EXPECT_THAT(ShortItems(0), ElementsAre(Items::value_type{0, "An"}));
}

TEST_F(EloPages, TheGridIsNotStoredIntoAProfileWhoseMaskItDoesNotShow) {
    // Bekannt uses E-Mail (5). Unbekannt uses 99, which is not listed. Each has its own stored
    // items and its own target.
    Open({Named("Bekannt",
                [](auto& p) {
                    p.mask = "5";
                    p.index = {{"1", "An"}};
                    p.destination = "100";
                }),
          Named("Unbekannt",
                [](auto& p) {
                    p.mask = "99";
                    p.index = {{"0", "Betreff"}};
                    p.destination = "300";
                })},
         true);
    Select("Bekannt");
    EXPECT_TRUE(MaskGrid()->isEnabled());
    // Since mask 99 has no lines to show, the grid is emptied and disabled instead of keeping
    // E-Mail's rows. The target field still follows the selected profile.
    Select("Unbekannt"); // the mask is not listed: nothing of E-Mail stays shown
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentIndex(), -1);
    EXPECT_EQ(MaskGrid()->rowCount(), 0);
    EXPECT_FALSE(MaskGrid()->isEnabled());
    EXPECT_EQ(Find<ButtonEdit>("cxBE_DestinationObjId")->Text().toStdString(), "300")
        << "the target is the selected profile's, whatever its mask";

    // Saving while Unbekannt is shown, and then switching back, must leave both profiles' stored
    // items and Unbekannt's mask unchanged.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    Select("Bekannt");

    EXPECT_THAT(SavedMaskItems(0), ElementsAre(Items::value_type{1, "An"}));
    EXPECT_THAT(SavedMaskItems(1), ElementsAre(Items::value_type{0, "Betreff"}));
    EXPECT_EQ(Profile(1)->ELO()->Mask()->value(), 99);
}

TEST_F(EloPages, MaskLinesThatCannotBeReadAreReportedAndLeaveTheGridEmpty) {
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "9";
                    p.index = {{"0", "Von"}};
                })},
         true);
    // Every mask-line read fails. Selecting Post (mask 9) reports once and choosing Fax reports
    // again. The second message ends with a note that the profile's mask stays.
    Standin().SetFaults({"checkoutDocMask:*:fault"});
    Select("Post");
    ChooseMask("Fax");

    EXPECT_EQ(MaskGrid()->rowCount(), 0);
    EXPECT_FALSE(MaskGrid()->isEnabled());
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentText().toStdString(), "akte");
    // The failed change keeps mask 9 and the akte entry, leaves nothing unsaved, and the save
    // still writes Von.
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 9) << "the change is not made";
    ASSERT_EQ(messages_.shown.size(), 2u) << "showing and choosing";
    for (const auto& shown : messages_.shown) {
        EXPECT_EQ(shown.heading.toStdString(), "Fehler");
        EXPECT_THAT(shown.text.toStdString(), HasSubstr("Fehlerinjektion"));
    }
    EXPECT_THAT(messages_.shown[1].text.toStdString(),
                testing::EndsWith("\nDie Maske des Profils bleibt, wie sie war."));
    EXPECT_FALSE(Window().Unsaved());
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_THAT(SavedMaskItems(0), ElementsAre(Items::value_type{0, "Von"}));
}

// The tester's second case: the server goes away between showing the
// profile and the change of its mask.
TEST_F(EloPages, AMaskChangeWhoseLinesCannotBeReadKeepsTheMaskAndShowsItsLinesAgain) {
    Open({Named("Post",
                [](auto& p) {
                    p.mask = "5";
                    p.index = {{"0", "Von"}, {"4", "Datum"}};
                })},
         true);
    Select("Post");
    // The failure is armed only after Post's lines were shown. The failed change to Fax must bring
    // back E-Mail with its fields instead of an empty grid.
    Standin().SetFaults({"checkoutDocMask:*:fault"});

    ChooseMask("Fax");

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentText().toStdString(), "E-Mail");
    EXPECT_THAT(Column(MaskGrid(), 0), ElementsAre("Von", "An", "CC", "Betreff", "Datum", "Typ"));
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("Von", "", "", "", "Datum", ""));
    EXPECT_EQ(Profile(0)->ELO()->Mask()->value(), 5);
    // With the failure removed, LoadSettings logs in again. Reselecting Post must show E-Mail and
    // the same fields, which proves the failed change altered nothing.
    Standin().SetFaults({});
    Window().LoadSettings(); // the next login
    WaitForJobs();
    Select("Post");
    EXPECT_EQ(Find<QComboBox>("cxCB_Mask")->currentText().toStdString(), "E-Mail");
    EXPECT_THAT(Column(MaskGrid(), 1), ElementsAre("Von", "", "", "", "Datum", ""));
}

// Page "Kurzbezeichnung".

TEST_F(EloPages, ShortNameItemsKeepTheirRowNumbersAndShowTheGapsAgain) {
    // No login: the short-name page works without the server. Three Add clicks give three empty
    // rows. Filling rows 0 and 2 leaves row 1 as a gap.
    Open({Named("Post"), Named("Fax")}, false);
    Select("Post");
    ShowPage("cxTS_ObjShort");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Find<QPushButton>("cxB_ObjShortAdd"), Qt::LeftButton);
    EnterField(ShortGrid(), 0, "Von");
    TypeField(ShortGrid(), 2, "Betreff"); // still open when the page is left
    // Add and Enter change only the grid. The profile's items are written when the page is left.
    EXPECT_THAT(ShortItems(0), IsEmpty()) << "the buttons change only the grid";

    ShowPage("cxTS_Zusatz");

    // Items keep their row numbers, 0 and 2. The empty row 1 gives no item but comes back as a gap
    // when the profile is shown again.
    EXPECT_THAT(ShortItems(0),
                ElementsAre(Items::value_type{0, "Von"}, Items::value_type{2, "Betreff"}));
    Select("Fax");
    EXPECT_EQ(ShortGrid()->rowCount(), 0);
    Select("Post");
    EXPECT_THAT(Column(ShortGrid(), 0), ElementsAre("Von", "", "Betreff"));
    EXPECT_THAT(ShortItems(1), IsEmpty());
}

TEST_F(EloPages, ItemsOutOfOrderAreAllShownAndNoneIsLostByLooking) {
    Open({Named("Post"), Named("Fax")}, false);
    const auto items = Profile(0)->ELO()->ObjShort();
    // Writes positions 2 and 0 in that order directly into the profile. The grid places them by
    // position, with a gap at row 1.
    items->Clear();
    for (const auto& [position, text] : Items{{2, "Betreff"}, {0, "Von"}}) {
        const auto item = items->Add();
        item->SetName(position);
        item->SetText(text);
    }
    Select("Post");
    EXPECT_THAT(Column(ShortGrid(), 0), ElementsAre("Von", "", "Betreff"));
    Select("Fax");
    // After switching away and saving, the items stay in their stored order, so showing them wrote
    // nothing back.
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    EXPECT_THAT(ShortItems(0),
                ElementsAre(Items::value_type{2, "Betreff"}, Items::value_type{0, "Von"}));
}

TEST_F(EloPages, ACopyTakesTheRowsStillOnThePage) {
    Open({Named("Post")}, false);
    Select("Post");
    ShowPage("cxTS_ObjShort");
    // The committed row must already be in the profile when Kopieren runs, so the copy, the second
    // profile, carries it.
    QTest::mouseClick(Find<QPushButton>("cxB_ObjShortAdd"), Qt::LeftButton);
    EnterField(ShortGrid(), 0, "Betreff");
    nextProfileName_ = QStringLiteral("Post 2");
    QTest::mouseClick(Find<QToolButton>("dxBarLB_Kopieren"), Qt::LeftButton);
    ASSERT_EQ(Window().Config()->profiles()->Count(), 2);
    EXPECT_THAT(ShortItems(1), ElementsAre(Items::value_type{0, "Betreff"}));
}

TEST_F(EloPages, DeletingSelectedRowsRenumbersTheItemsWhenThePageIsLeft) {
    Open({Named("Post", [](auto& p) { p.objShort = {"Von", "An", "Betreff"}; })}, false);
    Select("Post");
    ShowPage("cxTS_ObjShort");
    auto* remove = Find<QPushButton>("cxB_ObjShortDel");

    // Delete works on selected rows only. A current row with the selection cleared stays.
    ShortGrid()->setCurrentCell(1, 0);
    ShortGrid()->clearSelection(); // the current row is not selected: nothing goes
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(ShortGrid()->rowCount(), 3);

    ShortGrid()->setCurrentCell(1, 0);
    // Setting the current cell selects row 1, so An goes from the grid. The profile keeps three
    // items until the page is left.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_THAT(Column(ShortGrid(), 0), ElementsAre("Von", "Betreff"));
    EXPECT_EQ(ShortItems(0).size(), 3u);

    ShowPage("cxTS_AS");
    // Leaving the page renumbers the remaining items 0 and 1.
    EXPECT_THAT(ShortItems(0),
                ElementsAre(Items::value_type{0, "Von"}, Items::value_type{1, "Betreff"}));
}

struct MoveCase {
    const char* label;
    int current;
    const char* button;
    std::vector<std::string> rows;
    int currentAfter;
};

class MovingShortNameRows : public EloPages, public testing::WithParamInterface<MoveCase> {};

TEST_P(MovingShortNameRows, SwapsWithTheNeighbourAndFollowsTheText) {
    const MoveCase& c = GetParam();
    // The current row swaps with its neighbour, and the current row follows the moved text. On the
    // first row Up, and on the last row Down, changes nothing.
    Open({Named("Post", [](auto& p) { p.objShort = {"A", "B", "C"}; })}, false);
    Select("Post");
    ShowPage("cxTS_ObjShort");
    ShortGrid()->setCurrentCell(c.current, 0);

    QTest::mouseClick(Find<QPushButton>(c.button), Qt::LeftButton);

    EXPECT_THAT(Column(ShortGrid(), 0), ElementsAreArray(c.rows));
    EXPECT_EQ(ShortGrid()->currentRow(), c.currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovingShortNameRows,
    testing::Values(MoveCase{"Up", 1, "cxB_ObjShortUp", {"B", "A", "C"}, 0},
                    MoveCase{"Down", 1, "cxB_ObjShortDown", {"A", "C", "B"}, 2},
                    MoveCase{"UpOnTheFirstRow", 0, "cxB_ObjShortUp", {"A", "B", "C"}, 0},
                    MoveCase{"DownOnTheLastRow", 2, "cxB_ObjShortDown", {"A", "B", "C"}, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EloPages, ShortNameButtonsHaveTheirCaptionsWithThePictureOnTheRight) {
    Open({}, false);
    // Captions are compared exactly, trailing spaces included. RightToLeft puts the icon on the
    // right of the caption. The fixed sizes are checked as well.
    const std::pair<const char*, const char*> buttons[] = {{"cxB_ObjShortAdd", "Einfügen "},
                                                           {"cxB_ObjShortDel", "Löschen  "},
                                                           {"cxB_ObjShortUp", "Move Up    "},
                                                           {"cxB_ObjShortDown", "Move Down"}};
    for (const auto& [name, caption] : buttons) {
        const auto* button = Find<QPushButton>(name);
        EXPECT_EQ(button->text().toStdString(), caption);
        EXPECT_EQ(button->size(), QSize(95, 25)) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->layoutDirection(), Qt::RightToLeft) << name;
    }
    EXPECT_EQ(ShortGrid()->width(), 237);
}

// Page "Zusatz" and "Automation Services".

TEST_F(EloPages, FillingShowsTheFlagsTheScriptAndTheShortNameWithoutWriting) {
    // Selecting profiles must not write into the configuration. The whole XML is serialised raw
    // before and after selecting Jetzt and must match exactly.
    Open({Named("Vorher"), Named("Jetzt",
                                 [](auto& p) {
                                     p.commentAsStickyNote = "YES";
                                     p.bodyTextAsAdditionaltext = "nein";
                                     p.asUrl = "http://as:8080/as-Archiv";
                                     p.asScript = "Ablage";
                                     p.objShort = {"Betreff", "Von"};
                                 })},
         false);
    Select("Vorher");
    const std::string before = [&] {
        std::ostringstream out;
        Window().Config()->Node().print(out, "", pugi::format_raw);
        return out.str();
    }();

    Select("Jetzt");

    // YES shows as checked and nein as unchecked. The script fields and the short-name rows are
    // filled from the profile.
    EXPECT_TRUE(Find<QCheckBox>("cxCB_Kommentar")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cxCB_Zusatztext")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("cxTE_ASURL")->text().toStdString(), "http://as:8080/as-Archiv");
    EXPECT_EQ(Find<QLineEdit>("cxTE_ASName")->text().toStdString(), "Ablage");
    EXPECT_THAT(Column(ShortGrid(), 0), ElementsAre("Betreff", "Von"));
    std::ostringstream after;
    Window().Config()->Node().print(after, "", pugi::format_raw);
    EXPECT_EQ(after.str(), before);
}

TEST_F(EloPages, FlagsAndScriptFieldsAreWrittenOnEveryChange) {
    Open({Named("Post")}, false);
    Select("Post");
    const auto elo = Profile(0)->ELO();
    auto* comment = Find<QCheckBox>("cxCB_Kommentar");
    auto* body = Find<QCheckBox>("cxCB_Zusatztext");

    // Each click writes at once, as "yes" or "no".
    comment->click();
    EXPECT_EQ(elo->Mask()->commentAsStickyNote(), "yes");
    body->click();
    EXPECT_EQ(elo->Mask()->BodyTextAsAdditionaltext(), "yes");
    comment->click();
    EXPECT_EQ(elo->Mask()->commentAsStickyNote(), "no");
    body->click();
    EXPECT_EQ(elo->Mask()->BodyTextAsAdditionaltext(), "no");

    auto* url = Find<QLineEdit>("cxTE_ASURL");
    EXPECT_EQ(url->placeholderText().toStdString(), "http://localhost:8080/as-archiv");
    // Text fields write on each keystroke, so the stored value matches the typed text right after
    // keyClicks.
    QTest::keyClicks(url, "http://x");
    EXPECT_EQ(elo->ASURL(), "http://x");
    QTest::keyClicks(Find<QLineEdit>("cxTE_ASName"), "Skript");
    EXPECT_EQ(elo->ASScript(), "Skript");
}

struct ObjIdCase {
    const char* label;
    QString typed;
    std::string shown;
    std::int32_t stored;
};

class TargetField : public EloPages, public testing::WithParamInterface<ObjIdCase> {};

TEST_P(TargetField, KeepsTheDigitsReadAsOneNumber) {
    const ObjIdCase& c = GetParam();
    Open({Named("Post")}, false);
    Select("Post");
    QLineEdit* edit = Find<QLineEdit>("cxBE_DestinationObjId_edit");
    // Starting from 7 shows what happens to input that is rejected. Eleven digits exceed the int32
    // range (at most 2147483647), so the field falls back to 7. Empty or digit-free input stores
    // -1.
    edit->setText("7");

    edit->setText(c.typed);

    EXPECT_EQ(edit->text().toStdString(), c.shown);
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetField,
                         testing::Values(ObjIdCase{"TextAroundDigits", "ObjId 123", "123", 123},
                                         ObjIdCase{"Emptied", "", "", -1},
                                         ObjIdCase{"NoDigits", "abc", "", -1},
                                         ObjIdCase{"LetterBetweenDigits", "12a3", "123", 123},
                                         ObjIdCase{"LeadingZeros", "0042", "42", 42},
                                         ObjIdCase{"TooManyDigits", "12345678901", "7", 7}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EloPages, TheTargetFieldTakesDigitsAsTheyAreTyped) {
    Open({Named("Post")}, false);
    Select("Post");
    QLineEdit* edit = Find<QLineEdit>("cxBE_DestinationObjId_edit");
    edit->clear();
    // Non-digits are dropped as they are typed: "Id 4x2" becomes 42.
    QTest::keyClicks(edit, "Id 4x2");
    EXPECT_EQ(edit->text().toStdString(), "42");
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), 42);
}

// A system without ELO desktop clients (Linux; Windows without the client):
// the picker needs the Indexserver, and the message says where to log in.
TEST_F(EloPages, ThePickerNeedsALoginAtTheIndexserver) {
    Script script;
    auto noClients = std::make_unique<FakeFactory>(script);
    // A factory that reports no desktop client, with no Indexserver login. The button only shows
    // the message: the picker is never opened and the target stays 100.
    noClients->available = false;
    const platform::Override<elo::EloAutomationFactory> automation(std::move(noClients));
    Open({Named("Post")}, false);
    Select("Post");
    QTest::mouseClick(Find<ButtonEdit>("cxBE_DestinationObjId")->Button(), Qt::LeftButton);
    EXPECT_THAT(Texts(), ElementsAre("Fehler: Das Ablageziel wird über den Indexserver gewählt; "
                                     "dazu ist eine Anmeldung am Indexserver nötig.\n\rBitte "
                                     "tragen Sie Benutzer, Passwort und WSDL ein und melden Sie "
                                     "sich an (Global → IX)."));
    EXPECT_THAT(eloFolderCurrents_, IsEmpty());
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), 100);
}

TEST_F(EloPages, WhileTheLoginRunsThePickerSaysToWait) {
    Open({Named("Post")}, true);
    Select("Post");
    // The login answers after 500 ms. The picker button is clicked while it is still running, so
    // only the wait notice appears and no picker opens.
    Standin().SetFaults({"login:*:delay:500"});
    QTest::mouseClick(Find<QToolButton>("dxBarLB_IXConnect"), Qt::LeftButton);
    QTest::mouseClick(Find<ButtonEdit>("cxBE_DestinationObjId")->Button(), Qt::LeftButton);
    WaitForJobs();
    EXPECT_THAT(Texts(), ElementsAre("Info: Die Anmeldung am Indexserver läuft noch. Bitte "
                                     "wählen Sie das Ablageziel, sobald sie beendet ist."));
    EXPECT_THAT(eloFolderCurrents_, IsEmpty());
}

// The ELO desktop client, when one has a user logged in, comes before the
// Indexserver's picker.
struct DesktopClientCase {
    // activeUsers maps client keys to logged-in user names. picked and objType are what the
    // client's selection returns. pickerCalls counts openings of the Indexserver picker.
    const char* label;
    std::map<std::string, std::string> activeUsers;
    std::int32_t picked, objType;
    bool login;
    std::int32_t stored;
    std::vector<std::string> messages;
    std::size_t pickerCalls;
};

class DesktopClient : public EloPages, public testing::WithParamInterface<DesktopClientCase> {};

TEST_P(DesktopClient, ChoosesTheTargetBeforeThePicker) {
    const DesktopClientCase& c = GetParam();
    Script script;
    // script is shared with the fake factory. mainParent 210 is the folder reported for a picked
    // document. nextEloFolder_ 300 is what the Indexserver picker returns.
    script.picked = c.picked;
    script.objType = c.objType;
    script.mainParent = 210;
    const platform::Override<platform::UserSettings> settings(
        std::make_unique<KeyUserSettings>(c.activeUsers));
    const platform::Override<elo::EloAutomationFactory> automation(
        std::make_unique<FakeFactory>(script));
    Open({Named("Post", [](auto& p) { p.destination = "100"; })}, c.login);
    Select("Post");
    nextEloFolder_ = 300;

    QTest::mouseClick(Find<ButtonEdit>("cxBE_DestinationObjId")->Button(), Qt::LeftButton);

    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), c.stored);
    EXPECT_EQ(Find<ButtonEdit>("cxBE_DestinationObjId")->Text().toStdString(),
              std::to_string(c.stored));
    EXPECT_THAT(Texts(), ElementsAreArray(c.messages));
    EXPECT_EQ(eloFolderCurrents_.size(), c.pickerCalls);
    // The script's alive count is back at 0 once the click is handled.
    EXPECT_EQ(script.alive, 0) << "the client's object is released";
}

// objType 1 stores the picked folder. objType 254 stores its main parent, 210. picked 0 keeps 100
// and skips the picker even with a login. Without a client user, the picker runs if logged in
// (300) and otherwise the error appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopClient,
    testing::Values(
        DesktopClientCase{"FolderChosen", {{kProfessional, "Anna"}}, 4711, 1, false, 4711, {}, 0},
        DesktopClientCase{
            "DocumentGivesItsFolder", {{kOffice, "Bert"}}, 4711, 254, false, 210, {}, 0},
        DesktopClientCase{
            "CancelKeepsTheTarget", {{kProfessional, "Anna"}}, 0, 1, true, 100, {}, 0},
        DesktopClientCase{"NoClientUserOpensThePicker", {}, 4711, 1, true, 300, {}, 1},
        DesktopClientCase{"NeitherShowsTheError",
                          {},
                          4711,
                          1,
                          false,
                          100,
                          {"Fehler: Bitte starten Sie ELO und melden Sie sich an!"},
                          0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EloPages, ThePickerStartsAtTheTargetAndStoresTheChosenFolder) {
    Open({Named("Post", [](auto& p) { p.destination = "100"; })}, true);
    Select("Post");
    auto* field = Find<ButtonEdit>("cxBE_DestinationObjId");
    EXPECT_EQ(field->Text().toStdString(), "100");

    // The first opening starts at 100 and returns 220. The second starts at 220 and, per its
    // comment, is cancelled, so 220 stays and no message appears.
    nextEloFolder_ = 220;
    QTest::mouseClick(field->Button(), Qt::LeftButton);
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), 220);
    EXPECT_EQ(field->Text().toStdString(), "220");
    QTest::mouseClick(field->Button(), Qt::LeftButton); // cancelled

    EXPECT_THAT(eloFolderCurrents_, ElementsAre(100, 220));
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), 220);
    EXPECT_EQ(field->Text().toStdString(), "220");
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(EloPages, TheRealPickerReadsTheArchiveAndOkStoresTheChosenFolder) {
    Open({Named("Post", [](auto& p) { p.destination = "210"; })}, true);
    Select("Post");
    // realEloPicker_ shows the actual dialog. The WhenShown callback runs while it is shown, waits
    // for its reads, picks Faxe and clicks OK.
    realEloPicker_ = true;
    WhenShown<TF_EloFolderSelect>([](TF_EloFolderSelect& shown) {
        TF_EloFolderSelect* picker = &shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (picker->BusyJobs() > 0 && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(10);
        EXPECT_EQ(picker->ChosenId(), 210);
        QTreeWidgetItem* top = picker->TV_Folders->topLevelItem(0);
        for (int i = 0; top && i < top->childCount(); ++i)
            if (top->child(i)->text(0) == "Faxe")
                picker->TV_Folders->setCurrentItem(top->child(i));
        QTest::mouseClick(picker->B_OK, Qt::LeftButton);
        // If OK did not close the picker, reject ends it so the test fails instead of hanging in
        // the dialog.
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            picker->reject();
        }
    });

    QTest::mouseClick(Find<ButtonEdit>("cxBE_DestinationObjId")->Button(), Qt::LeftButton);
    WaitForJobs();

    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), 300);
    EXPECT_EQ(Find<QLabel>("cxL_DestinationPath")->text().toStdString(), "Faxe (Archiv/Faxe)");
    EXPECT_THAT(Texts(), IsEmpty());
}

// What the label beside the target field says for a typed id.
struct PathCase {
    const char* label;
    bool login;
    QString typed;
    std::string shown;
};

class TargetPath : public EloPages, public testing::WithParamInterface<PathCase> {};

TEST_P(TargetPath, NamesTheFolderAndWhereItLies) {
    const PathCase& c = GetParam();
    Open({Named("Post")}, c.login);
    Select("Post");

    // setText is a single change. WaitForJobs lets the lookup finish before the label is read.
    Find<QLineEdit>("cxBE_DestinationObjId_edit")->setText(c.typed);
    WaitForJobs();

    EXPECT_EQ(Find<QLabel>("cxL_DestinationPath")->text().toStdString(), c.shown);
}

// 220 is a folder and shows its name with its path. An unknown id gives the no-entry notice. Empty
// text clears the label. Without a login the label says so.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetPath,
    testing::Values(PathCase{"Folder", true, "220", "2026 (Archiv/Rechnungen/2026)"},
                    PathCase{"NoSuchEntry", true, "4711",
                             "Kein Eintrag mit dieser ObjId im Archiv."},
                    PathCase{"NoId", true, "", ""},
                    PathCase{"NotLoggedIn", false, "220", "Nicht am Indexserver angemeldet."}),
    [](const auto& info) { return std::string(info.param.label); });

// Checks a document in below the folder 220 ("Archiv/Rechnungen/2026") of
// the stand-in; its id.
std::int32_t StoreDocument(const StandinProcess& standin, const std::filesystem::path& file,
                           const std::string& shortName) {
    TElo archive;
    archive.SetIXUrl(standin.IxUrl());
    archive.SetUsername("Administrator");
    archive.SetPassword("elo");
    std::string error;
    EXPECT_TRUE(archive.Login(error)) << error;
    WriteFile(file, "%PDF");
    std::int32_t document = -1;
    EXPECT_TRUE(archive.ImportDocs(220, shortName, "", file.string(), error, document)) << error;
    archive.Logout();
    return document;
}

TEST_F(EloPages, TheLabelSaysWhenTheTargetIsADocument) {
    Open({Named("Post")}, true);
    const std::int32_t document =
        StoreDocument(Standin(), Root() / "temp" / "Rechnung 4711.pdf", "Rechnung 4711");
    Select("Post");

    Find<QLineEdit>("cxBE_DestinationObjId_edit")->setText(QString::number(document));
    WaitForJobs();

    // For a document the label names it as such and shows the folder path down to the document.
    EXPECT_EQ(Find<QLabel>("cxL_DestinationPath")->text().toStdString(),
              "Ein Dokument, kein Ordner: Rechnung 4711 (Archiv/Rechnungen/2026/Rechnung 4711)");
}

// A deep target, a long profile name and a long line on the last pass are
// shortened with "…" and shown whole as the tooltip: the window keeps its
// width.
TEST_F(EloPages, LongTextsAreShortenedAndTheWindowKeepsItsWidth) {
    // A 120-character directory name and an unreadable last-pass.json give the status line a long
    // text. The environment variable points the window at that directory.
    const fs::path stateDir = Root() / ("Zustand des Dienstes " + std::string(120, 'z'));
    fs::create_directories(stateDir);
    WriteFile(stateDir / "last-pass.json", "{kaputt");
    const ScopedEnv state{"QV_INBRIDGE_STATE_DIR", stateDir.string()};
    std::string longName;
    for (int i = 0; i < 4; ++i)
        longName += "Eingangsrechnungen der Niederlassung Süd mit Sammelrechnung ";
    Open({Named(longName)}, true);
    // The width is taken before any long text is shown.
    const int width = Window().width();
    const std::int32_t document =
        StoreDocument(Standin(), Root() / "temp" / "Rechnung.pdf", longName + "Rechnung 4711");

    Select(longName);
    ShowPage("cxTS_Zusatz");
    Find<QLineEdit>("cxBE_DestinationObjId_edit")->setText(QString::number(document));
    WaitForJobs();
    QTest::qWait(50); // the layout settles

    EXPECT_EQ(Window().width(), width);
    for (const char* name : {"cxL_DestinationPath", "dxStatusBarPanel1", "statusLastPass"}) {
        SCOPED_TRACE(name);
        auto* label = Find<ElidedLabel>(name);
        // Each label must show the ellipsis and less text than it holds.
        EXPECT_TRUE(label->ShownText().contains(QChar(0x2026))) << "shown whole";
        EXPECT_GT(label->text().size(), label->ShownText().size());
        // A synthetic tooltip event at (1,1) makes the label show its tooltip, which must be the
        // full text.
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(label, &help);
        EXPECT_EQ(QToolTip::text(), label->text());
    }
}

TEST_F(EloPages, TheLabelShowsOnlyTheLatestTypedTarget) {
    Open({Named("Post")}, true);
    Select("Post");
    QLineEdit* edit = Find<QLineEdit>("cxBE_DestinationObjId_edit");
    edit->clear();
    // Each keystroke starts a lookup. The label must end with the result for 1110 even if an
    // earlier lookup finishes later.
    QTest::keyClicks(edit, "1110"); // 1, 11, 111, 1110 in quick succession
    WaitForJobs();
    EXPECT_EQ(Find<QLabel>("cxL_DestinationPath")->text().toStdString(),
              "Aufträge (Archiv/Posteingang/Kunden/Müller GmbH/Aufträge)");
}

} // namespace
} // namespace qv::test
