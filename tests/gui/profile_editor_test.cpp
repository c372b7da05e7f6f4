// The profile editor on the real window: new, rename, copy and delete with
// their name rules, the pages filled for the selected profile without writing,
// the page "Tobit" writing every edit at once, the predefined filters, the
// David folder picker and the profile name dialog.

#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/PopupEdit.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <sstream>
#include <string_view>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace qv::test {
namespace {

// Drives the configuration window through the fixture: each test writes a Config.xml of stored
// profiles, opens the window, selects a profile by its combo box text, then clicks tool buttons,
// types into controls or answers dialogs. Results are read back from the live document, through
// the profile getters and raw pugixml printing, and from the combo box list, the status bar labels
// and the dialogs the fixture recorded. Answers are queued before the click that needs them:
// nextProfileName_ for the name dialog, messages_.answers for the delete question and
// nextDavidFolder_ for the folder picker. realDavidPicker_ and realProfileDialog_ switch to the
// real dialogs, which are then driven from WhenShown or a zero-delay timer.
constexpr std::string_view kDuplicateNote = "Info: Es existiert bereits ein Profil mit diesem "
                                            "Namen.\r\nBitte vergeben Sie einen eindeutigen Namen.";
// Exact text of the delete confirmation; every delete case expects this message and no other.
constexpr std::string_view kDeleteQuestion = "Frage: Wollen Sie das Profil löschen?";

// A profile of the written Config.xml.
using StoredProfile = ProfileSetup;

// Helpers that read back the document and the widgets side by side, so a test can show that both
// agree after an operation.
class ProfileEditor : public ConfigWindowFixture {
protected:
    // The profiles are written before the window opens, so the window loads them the way it loads
    // a stored Config.xml. A failed ASSERT_TRUE returns from this helper only.
    void Open(const std::vector<StoredProfile>& profiles) {
        WriteConfig(profiles);
        ASSERT_TRUE(OpenWindow());
    }

    // Asks the window for its document on each call, so later calls see any edits the window has
    // made since.
    std::shared_ptr<IXMLProfilesType> Profiles() { return Window().Config()->profiles(); }
    // i counts profiles in document order; 0 is the first one written by Open.
    std::shared_ptr<IXMLProfileType> Profile(std::int32_t i) { return Profiles()->profile(i); }
    // Names in document order; tests compare them with ListedNames to show that the combo box
    // mirrors the document.
    std::vector<std::string> DocumentNames() {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < Profiles()->Count(); ++i)
            names.push_back(Profile(i)->name());
        return names;
    }
    // Item texts of the profile combo box, top to bottom.
    std::vector<std::string> ListedNames() {
        std::vector<std::string> names;
        for (int i = 0; i < ProfileBox()->count(); ++i)
            names.push_back(ProfileBox()->itemText(i).toStdString());
        return names;
    }
    // format_raw prints with no indentation or line breaks, so an expected node can be written as
    // one string literal, as in the New test.
    static std::string Xml(const pugi::xml_node node) {
        std::ostringstream out;
        node.print(out, "", pugi::format_raw);
        return out.str();
    }
    // The whole document; tests snapshot it to prove that selecting or a refused operation wrote
    // nothing.
    std::string DocumentXml() { return Xml(Window().Config()->Node()); }

    QComboBox* ProfileBox() { return Find<QComboBox>("cxBarEI_Profile"); }
    std::string Selected() { return ProfileBox()->currentText().toStdString(); }
    // findText gives the first matching row or -1; the ASSERT stops the helper on a missing name
    // before setCurrentIndex. Changing the index is what makes the window fill its pages for that
    // profile.
    void Select(const std::string& name) {
        const int index = ProfileBox()->findText(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_GE(index, 0) << name;
        ProfileBox()->setCurrentIndex(index);
    }
    // Looks the button up by object name, so it must be a QToolButton.
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    std::string Panel(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
    std::string Shown(const char* edit) { return Find<QLineEdit>(edit)->text().toStdString(); }
};

// The profile "Rechnungen" comes from the queued dialog answer. It is appended after "Post" and
// becomes the selection.
TEST_F(ProfileEditor, NewAppendsAProfileWithTheDefaultsAndSelectsIt) {
    Open({Named("Post")});
    Select("Post");
    nextProfileName_ = "Rechnungen";

    Click("dxBarLB_New");

    // The defaults a new profile carries: process 0, Delete "no", empty Source, Processed, Error
    // and Filter, DestinationObjId 0 and Mask 1, with no active attribute.
    EXPECT_EQ(Xml(Profile(1)->Node()),
              "<profile name=\"Rechnungen\" process=\"0\"><Tobit Delete=\"no\"><Source></Source>"
              "<Processed></Processed><Error></Error><Filter></Filter></Tobit><ELO>"
              "<DestinationObjId>0</DestinationObjId><Mask value=\"1\"/></ELO></profile>");
    EXPECT_THAT(ListedNames(), ElementsAre("Post", "Rechnungen"));
    EXPECT_EQ(Selected(), "Rechnungen");
    EXPECT_EQ(Panel("dxStatusBarPanel1"), "Aktives Profil: Rechnungen");
    // "Post" has an empty Source as well, so this only passes once the pages are filled from the
    // new profile.
    EXPECT_EQ(Shown("cxBE_Source_edit"), "") << "the pages show the new profile";
    EXPECT_EQ(Panel("dxStatusBarPanel2"), "Profil Anzahl: 2");
    EXPECT_THAT(Texts(), IsEmpty());
}

// One operation of the name dialog on the profiles "Post" and "Fax", with
// "Fax" selected.
struct NameCase {
    // Becomes the test name through the lambda at the end of the instantiation.
    const char* label;
    // Object name of the tool button that opens the name dialog.
    const char* button;
    std::optional<QString> answer; // nothing: "Abbrechen"
    // Expected names after the operation, checked against both the document and the combo box.
    std::vector<std::string> names;
    std::string selected;
    // Whether the duplicate-name note must be the one message shown; otherwise no message at all.
    bool note;
};

class ProfileNames : public ProfileEditor, public testing::WithParamInterface<NameCase> {};

TEST_P(ProfileNames, FollowTheNameRules) {
    const NameCase& c = GetParam();
    Open({Named("Post"), Named("Fax")});
    Select("Fax");
    // Queued before the click, because the dialog answers synchronously inside it.
    nextProfileName_ = c.answer;

    Click(c.button);

    EXPECT_THAT(DocumentNames(), ElementsAreArray(c.names));
    EXPECT_THAT(ListedNames(), ElementsAreArray(c.names));
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(Panel("dxStatusBarPanel2"), "Profil Anzahl: " + std::to_string(c.names.size()));
    if (c.note)
        EXPECT_THAT(Texts(), ElementsAre(kDuplicateNote));
    else
        EXPECT_THAT(Texts(), IsEmpty());
}

// The cases show the rules. Names are compared trimmed and without case, so "post" and " FAX "
// collide. Empty or blank answers and cancelling change nothing and show no note. "  Neu " is
// stored as "Neu". Renaming "Fax" to "FAX" keeps "Fax" without a note, but copying to "fax" counts
// as taken. "Telefax " is stored trimmed.
INSTANTIATE_TEST_SUITE_P(
    AllOperations, ProfileNames,
    testing::Values(
        NameCase{"NewTaken", "dxBarLB_New", "post", {"Post", "Fax"}, "Fax", true},
        NameCase{"NewTakenWithBlanks", "dxBarLB_New", " FAX ", {"Post", "Fax"}, "Fax", true},
        NameCase{"NewCancelled", "dxBarLB_New", std::nullopt, {"Post", "Fax"}, "Fax", false},
        NameCase{"NewEmpty", "dxBarLB_New", "", {"Post", "Fax"}, "Fax", false},
        NameCase{"NewBlank", "dxBarLB_New", "   ", {"Post", "Fax"}, "Fax", false},
        NameCase{"NewTrimmed", "dxBarLB_New", "  Neu ", {"Post", "Fax", "Neu"}, "Neu", false},
        NameCase{"RenameOtherCase", "dxBarLB_Rename", "FAX", {"Post", "Fax"}, "Fax", false},
        NameCase{"RenameTaken", "dxBarLB_Rename", "pOST", {"Post", "Fax"}, "Fax", true},
        NameCase{"RenameEmpty", "dxBarLB_Rename", "", {"Post", "Fax"}, "Fax", false},
        NameCase{"RenameCancelled", "dxBarLB_Rename", std::nullopt, {"Post", "Fax"}, "Fax", false},
        NameCase{"Rename", "dxBarLB_Rename", "Telefax ", {"Post", "Telefax"}, "Telefax", false},
        NameCase{"CopyOwnName", "dxBarLB_Kopieren", "fax", {"Post", "Fax"}, "Fax", true},
        NameCase{"CopyTaken", "dxBarLB_Kopieren", "POST", {"Post", "Fax"}, "Fax", true},
        NameCase{"CopyEmpty", "dxBarLB_Kopieren", "", {"Post", "Fax"}, "Fax", false},
        NameCase{"CopyCancelled", "dxBarLB_Kopieren", std::nullopt, {"Post", "Fax"}, "Fax", false},
        NameCase{"Copy", "dxBarLB_Kopieren", "Fax 2", {"Post", "Fax", "Fax 2"}, "Fax 2", false}),
    [](const auto& info) { return std::string(info.param.label); });

// profileNamesShown_ records the text the dialog held as it opened. The first New shows "Zuletzt",
// which was set directly. Rename and Copy both show the selected name "Fax". The last New shows
// "Neu", the text left in the field by the copy's answer.
TEST_F(ProfileEditor, TheNameDialogShowsTheSelectedNameForRenameAndCopyAndKeepsItsTextForNew) {
    Open({Named("Post"), Named("Fax")});
    Select("Fax");
    ProfileDialog().E_Profil->setText("Zuletzt");

    Click("dxBarLB_New");
    Click("dxBarLB_Rename");
    nextProfileName_ = "Neu";
    Click("dxBarLB_Kopieren");
    Click("dxBarLB_New");

    EXPECT_THAT(profileNamesShown_, ElementsAre("Zuletzt", "Fax", "Fax", "Neu"));
}

// The copy must keep every attribute and child, including an element the editor never reads.
TEST_F(ProfileEditor, CopyIsADeepCopyOfEveryValueWithTheNewName) {
    Open({Named("Post", [](auto& p) {
        p.process = "2";
        p.deleteFlag = "yes";
        p.filter = ".*\\.pdf";
        p.marker = "2";
        p.mask = "7";
        p.commentAsStickyNote = "yes";
        p.index = {{"0", "Von"}, {"3", "Betreff"}};
        p.objShort = {"Datum", "Von"};
        p.asScript = "nachher";
        p.asUrl = "http://as";
    })});
    // Added to the in-memory document after loading, so only a copy of the whole node can carry
    // it.
    Profile(0)->Node().append_child("Eigenes").text().set("bleibt");
    const std::string original = Xml(Profile(0)->Node());
    Select("Post");
    nextProfileName_ = "Kopie";

    Click("dxBarLB_Kopieren");

    std::string expected = original;
    // 11 is the length of name="Post": name, =, two quotes and Post make 4+1+2+4. Only that
    // attribute may differ.
    expected.replace(expected.find("name=\"Post\""), 11, "name=\"Kopie\"");
    EXPECT_EQ(Xml(Profile(1)->Node()), expected);
    // Deep: editing the copy leaves the original alone.
    Select("Kopie");
    // setText writes at once, as TypedText shows. A shared node would change both profiles here.
    Find<QLineEdit>("cxBE_Source_edit")->setText("Anderswo");
    EXPECT_EQ(Profile(1)->Tobit()->Source(), "Anderswo");
    EXPECT_EQ(Xml(Profile(0)->Node()), original);
}

struct DeleteCase {
    const char* label;
    std::vector<std::string> names;
    std::string select;
    // Answer to the delete question: true is yes.
    bool answer;
    // Names expected afterwards in both the document and the combo box.
    std::vector<std::string> left;
};

class DeleteProfile : public ProfileEditor, public testing::WithParamInterface<DeleteCase> {};

// In NamesDifferingInCase, "Post" is selected at row 0 of {"Post","Fax","POST"}, yet
// {"Post","Fax"} remains. The last profile whose name matches without case is removed, not the
// selected row.
TEST_P(DeleteProfile, AsksAndRemovesTheLastMatch) {
    const DeleteCase& c = GetParam();
    std::vector<StoredProfile> profiles;
    for (const std::string& name : c.names)
        profiles.push_back(Named(name));
    Open(profiles);
    Select(c.select);
    messages_.answers = {c.answer};

    Click("dxBarLB_Delete");

    EXPECT_THAT(Texts(), ElementsAre(kDeleteQuestion));
    EXPECT_THAT(DocumentNames(), ElementsAreArray(c.left));
    EXPECT_THAT(ListedNames(), ElementsAreArray(c.left));
    EXPECT_EQ(Panel("dxStatusBarPanel2"), "Profil Anzahl: " + std::to_string(c.left.size()));
    // After a yes the first remaining profile is selected, or nothing when none is left; after a
    // no the selection is not checked.
    if (c.answer) {
        EXPECT_EQ(Selected(), c.left.empty() ? "" : c.left.front());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteProfile,
    testing::Values(
        DeleteCase{"Yes", {"Post", "Fax", "Archiv"}, "Fax", true, {"Post", "Archiv"}},
        DeleteCase{"No", {"Post", "Fax"}, "Fax", false, {"Post", "Fax"}},
        DeleteCase{"NamesDifferingInCase", {"Post", "Fax", "POST"}, "Post", true, {"Post", "Fax"}},
        DeleteCase{"TheLastProfile", {"Post"}, "Post", true, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// What edits or acts on the selected profile, and what stays usable without
// one.
const char* const kProfileControls[] = {"dxBarLB_Rename",
                                        "dxBarLB_Kopieren",
                                        "dxBarLB_Delete",
                                        "cxBarEI_process",
                                        "cxBarEI_Aktiv",
                                        "cxBE_Source_edit",
                                        "cxBE_Source_button",
                                        "cxCB_Marker",
                                        "cxBE_Processed_edit",
                                        "cxBE_Error_button",
                                        "cxCB_Delete",
                                        "cxPE_Filter_edit",
                                        "cxCB_Mask",
                                        "cxG_Mask",
                                        "cxBE_DestinationObjId_edit",
                                        "cxBE_DestinationObjId_button",
                                        "cxCB_Kommentar",
                                        "cxCB_Zusatztext",
                                        "cxGridObjShort",
                                        "cxB_ObjShortAdd",
                                        "cxTE_ASURL",
                                        "cxTE_ASName"};
// Controls expected enabled whether or not a profile is selected.
const char* const kAlwaysUsable[] = {"dxBarLB_New",     "dxBarLB_Save", "btnTestProfile",
                                     "cxBarEI_Profile", "cxBarEI_User", "cxBarEI_TempFiles_edit"};

// Right after opening, no profile is selected (index -1). The test checks each control with no
// selection, after selecting, and again after deleting the only profile.
TEST_F(ProfileEditor, WithoutASelectedProfileItsControlsAreDisabled) {
    // Kind 2 is the only kind that enables the filter (see Filling), so cxPE_Filter_edit can be
    // enabled once selected.
    Open({Named("Post", [](auto& p) { p.process = "2"; })});
    ASSERT_EQ(ProfileBox()->currentIndex(), -1);
    for (const char* control : kProfileControls)
        EXPECT_FALSE(Find<QWidget>(control)->isEnabled()) << control;
    for (const char* control : kAlwaysUsable)
        EXPECT_TRUE(Find<QWidget>(control)->isEnabled()) << control;

    Select("Post");
    for (const char* control : kProfileControls) {
        if (std::string_view(control) == "cxG_Mask")
            continue; // no login: no mask lines to edit
        EXPECT_TRUE(Find<QWidget>(control)->isEnabled()) << control;
    }

    // Yes to the delete question.
    messages_.answers = {true};
    Click("dxBarLB_Delete"); // the last profile: none is selected
    for (const char* control : kProfileControls)
        EXPECT_FALSE(Find<QWidget>(control)->isEnabled()) << control;
}

// With nothing selected, the buttons, typing, the checkbox and the folder button must open no
// dialog or picker, show no message and leave the document as it was.
TEST_F(ProfileEditor, WithoutASelectedProfileNothingIsAskedOrWritten) {
    Open({Named("Post")});
    ASSERT_EQ(ProfileBox()->currentIndex(), -1);
    const std::string before = DocumentXml();

    for (const char* button : {"dxBarLB_Rename", "dxBarLB_Kopieren", "dxBarLB_Delete"})
        Click(button);
    QTest::keyClicks(Find<QLineEdit>("cxBE_Source_edit"), "X");
    QTest::keyClick(Find<QCheckBox>("cxBarEI_Aktiv"), Qt::Key_Space);
    QTest::mouseClick(Find<QToolButton>("cxBE_Error_button"), Qt::LeftButton);

    EXPECT_THAT(profileNamesShown_, IsEmpty());
    EXPECT_THAT(davidFolderStarts_, IsEmpty());
    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_EQ(DocumentXml(), before);
}

// What the pages show for one stored profile (markers "(Ohne)", shown empty,
// "Wichtig" and "Erledigt" in the store).
struct FillCase {
    const char* label;
    std::string process;
    std::string active;
    std::string deleteFlag;
    std::string marker;
    std::string art;
    bool filterEnabled;
    bool activeChecked;
    bool deleteChecked;
    // Expected row of the marker combo box; -1 means no row is current.
    int markerIndex;
};

class Filling : public ProfileEditor, public testing::WithParamInterface<FillCase> {};

// "Vorher" is selected first so that switching to "Jetzt" has to replace every value shown. The
// snapshot taken in between proves that the second selection writes nothing.
TEST_P(Filling, ShowsTheSelectedProfileWithoutWritingIt) {
    const FillCase& c = GetParam();
    Open({Named("Vorher",
                [](auto& p) {
                    p.process = "2";
                    p.active = "yes";
                    p.deleteFlag = "yes";
                    p.source = "A";
                    p.processed = "B";
                    p.error = "C";
                    p.filter = "alt";
                    p.marker = "1";
                }),
          Named("Jetzt", [&c](auto& p) {
              p.process = c.process;
              p.active = c.active;
              p.deleteFlag = c.deleteFlag;
              p.source = "Eingang";
              p.processed = "Erledigt";
              p.error = "Fehler";
              p.filter = ".*\\.pdf";
              p.marker = c.marker;
          })});
    Select("Vorher");
    const std::string before = DocumentXml();

    Select("Jetzt");

    EXPECT_EQ(Find<QComboBox>("cxBarEI_process")->currentText().toStdString(), c.art);
    EXPECT_EQ(Find<PopupEdit>("cxPE_Filter")->isEnabled(), c.filterEnabled);
    EXPECT_EQ(Find<QCheckBox>("cxBarEI_Aktiv")->isChecked(), c.activeChecked);
    EXPECT_EQ(Find<QCheckBox>("cxCB_Delete")->isChecked(), c.deleteChecked);
    const auto* marker = Find<QComboBox>("cxCB_Marker");
    // Three markers; the store reference in the struct comment puts "Wichtig" at row 1.
    ASSERT_EQ(marker->count(), 3);
    EXPECT_EQ(marker->itemText(1).toStdString(), "Wichtig");
    EXPECT_EQ(marker->currentIndex(), c.markerIndex);
    EXPECT_EQ(Shown("cxBE_Source_edit"), "Eingang");
    EXPECT_EQ(Shown("cxBE_Processed_edit"), "Erledigt");
    EXPECT_EQ(Shown("cxBE_Error_edit"), "Fehler");
    EXPECT_EQ(Shown("cxPE_Filter_edit"), ".*\\.pdf");
    EXPECT_EQ(Panel("dxStatusBarPanel1"), "Aktives Profil: Jetzt");
    EXPECT_EQ(Panel("dxStatusBarPanel2"), "Profil Anzahl: 2");
    EXPECT_EQ(DocumentXml(), before);
    EXPECT_THAT(Texts(), IsEmpty());
}

// The cases show how stored text is read. active and Delete are compared without case ("YES",
// "Yes" check the box), while "ja", "nein" and "" do not. Marker "-1" shows row 0. Marker "zwei",
// "" and "3" (one past the last of three rows) show no row. The filter is enabled only for kind 2.
INSTANTIATE_TEST_SUITE_P(
    Values, Filling,
    testing::Values(
        FillCase{"Mails", "0", "yes", "no", "2", "nur eMails", false, true, false, 2},
        FillCase{"Faxes", "1", "YES", "Yes", "0", "nur Faxe", false, true, true, 0},
        FillCase{"Attachments", "2", "no", "yes", "1", "Dateien aus eMail Anhang", true, false,
                 true, 1},
        FillCase{"MarkerMinusOne", "0", "", "", "-1", "nur eMails", false, false, false, 0},
        FillCase{"MarkerNotANumber", "0", "ja", "nein", "zwei", "nur eMails", false, false, false,
                 -1},
        FillCase{"MarkerEmpty", "0", "no", "no", "", "nur eMails", false, false, false, -1},
        FillCase{"MarkerBeyondTheList", "0", "no", "no", "3", "nur eMails", false, false, false,
                 -1}),
    [](const auto& info) { return std::string(info.param.label); });

// The attribute is removed in the live document before selecting. Filling must show it unchecked
// and must not add it back.
TEST_F(ProfileEditor, AProfileWithoutActiveAttributeShowsInactive) {
    Open({Named("Vorher", [](auto& p) { p.active = "yes"; }), Named("Jetzt")});
    Profile(1)->Node().remove_attribute("active");
    Select("Vorher");

    Select("Jetzt");

    EXPECT_FALSE(Find<QCheckBox>("cxBarEI_Aktiv")->isChecked());
    EXPECT_FALSE(Profile(1)->Node().attribute("active"));
}

struct KindCase {
    const char* label;
    std::string process;
    // Expected text after the profile name; the test checks only the start and the fixed ending of
    // the message.
    std::string message;
};

class UnknownKind : public ProfileEditor, public testing::WithParamInterface<KindCase> {};

// An unknown kind is reported in exactly one message. The kind box is left with no row and the
// filter disabled, but the other fields are still filled and nothing is written.
TEST_P(UnknownKind, IsReportedAndTheOtherValuesAreStillShown) {
    const KindCase& c = GetParam();
    Open({Named("Vorher",
                [](auto& p) {
                    p.process = "2";
                    p.source = "Alt";
                }),
          Named("Kaputt", [&c](auto& p) {
              p.process = c.process;
              p.source = "Neu";
          })});
    Select("Vorher");
    const std::string before = DocumentXml();

    Select("Kaputt");

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].heading.toStdString(), "Fehler");
    EXPECT_THAT(messages_.shown[0].text.toStdString(),
                testing::StartsWith("Das Profil \"Kaputt\" " + c.message));
    EXPECT_THAT(messages_.shown[0].text.toStdString(),
                testing::EndsWith("Bitte wählen Sie unter \"Art\" eine gültige Art aus."));
    EXPECT_EQ(Find<QComboBox>("cxBarEI_process")->currentIndex(), -1);
    EXPECT_FALSE(Find<PopupEdit>("cxPE_Filter")->isEnabled());
    EXPECT_EQ(Shown("cxBE_Source_edit"), "Neu");
    EXPECT_EQ(DocumentXml(), before);
    // Choosing a kind repairs the profile.
    Find<QComboBox>("cxBarEI_process")->setCurrentIndex(1);
    EXPECT_EQ(Profile(1)->process(), 1);
}

INSTANTIATE_TEST_SUITE_P(Values, UnknownKind,
                         testing::Values(KindCase{"OutOfRange", "3", "hat die unbekannte Art 3."},
                                         KindCase{"Negative", "-1", "hat die unbekannte Art -1."},
                                         KindCase{"NotANumber", "x", "hat keine lesbare Art: "}),
                         [](const auto& info) { return std::string(info.param.label); });

// Each change goes into "Fax", the selected profile, at once; "Post" must keep all its values.
TEST_F(ProfileEditor, EditsOfTheKindAndTheFlagsGoIntoTheSelectedProfileAtOnce) {
    Open({Named("Post",
                [](auto& p) {
                    p.process = "0";
                    p.active = "no";
                    p.deleteFlag = "no";
                    p.marker = "0";
                }),
          Named("Fax", [](auto& p) {
              p.process = "1";
              p.active = "no";
              p.deleteFlag = "no";
              p.marker = "0";
          })});
    Select("Fax");
    auto* art = Find<QComboBox>("cxBarEI_process");
    auto* filter = Find<PopupEdit>("cxPE_Filter");

    // Row 2 is the kind that enables the filter; row 0 disables it again.
    art->setCurrentIndex(2);
    EXPECT_EQ(Profile(1)->process(), 2);
    EXPECT_TRUE(filter->isEnabled());
    art->setCurrentIndex(0);
    EXPECT_EQ(Profile(1)->process(), 0);
    EXPECT_FALSE(filter->isEnabled());

    // Space toggles the focused checkbox; each toggle stores "yes" or "no".
    QTest::keyClick(Find<QCheckBox>("cxBarEI_Aktiv"), Qt::Key_Space);
    EXPECT_EQ(Profile(1)->active(), "yes");
    QTest::keyClick(Find<QCheckBox>("cxBarEI_Aktiv"), Qt::Key_Space);
    EXPECT_EQ(Profile(1)->active(), "no");
    QTest::keyClick(Find<QCheckBox>("cxCB_Delete"), Qt::Key_Space);
    EXPECT_EQ(Profile(1)->Tobit()->Delete(), "yes");
    QTest::keyClick(Find<QCheckBox>("cxCB_Delete"), Qt::Key_Space);
    EXPECT_EQ(Profile(1)->Tobit()->Delete(), "no");
    // Down moves the marker from row 0 to row 1, and the row number is stored as text: "1".
    QTest::keyClick(Find<QComboBox>("cxCB_Marker"), Qt::Key_Down);
    EXPECT_EQ(Profile(1)->Tobit()->Marker(), "1");

    EXPECT_EQ(Profile(0)->process(), 0);
    EXPECT_EQ(Profile(0)->active(), "no");
    EXPECT_EQ(Profile(0)->Tobit()->Delete(), "no");
    EXPECT_EQ(Profile(0)->Tobit()->Marker(), "0");
}

struct TextField {
    const char* label;
    // Object name of the edit-with-button; its QLineEdit and button are reached through Edit() and
    // Button().
    const char* field;
    // Getter on the profile's Tobit part that returns the stored value of this field.
    std::string (IXMLTobitType::*stored)() const;
};

const TextField kSource{"Source", "cxBE_Source", &IXMLTobitType::Source};
const TextField kProcessed{"Processed", "cxBE_Processed", &IXMLTobitType::Processed};
const TextField kError{"Error", "cxBE_Error", &IXMLTobitType::Error};
// Only the typing suite uses the filter; the folder picker suite takes the three folders.
const TextField kFilter{"Filter", "cxPE_Filter", &IXMLTobitType::Filter};

class TextFields : public ProfileEditor, public testing::WithParamInterface<TextField> {
protected:
    // Applies the parameter's member getter to the Tobit part of profile i.
    std::string Stored(std::int32_t profile) {
        return (*Profile(profile)->Tobit().*GetParam().stored)();
    }
    ButtonEdit* Field() { return Find<ButtonEdit>(GetParam().field); }
};

using TypedText = TextFields;

// Every keystroke is written. Both profiles have kind 2, so the filter field is enabled, and
// clearing writes an empty value right away.
TEST_P(TypedText, IsWrittenOnEveryChange) {
    Open({Named("Post", [](auto& p) { p.process = "2"; }),
          Named("Fax", [](auto& p) { p.process = "2"; })});
    Select("Fax");
    // Kept so the test can show that typing into "Fax" leaves "Post" unchanged.
    const std::string other = Stored(0);
    QLineEdit* edit = Field()->Edit();
    edit->clear();
    EXPECT_EQ(Stored(1), "");

    QTest::keyClicks(edit, "Ab");
    EXPECT_EQ(Stored(1), "Ab");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Stored(1), "A");
    EXPECT_EQ(Stored(0), other);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedText, testing::Values(kSource, kProcessed, kError, kFilter),
                         [](const auto& info) { return std::string(info.param.label); });

using FolderPicker = TextFields;

// davidFolderStarts_ records where each picker opened. Both openings start at Source "Eingang",
// even for Processed and Error. The first click has no queued folder and changes nothing; the
// second stores and shows the chosen folder.
TEST_P(FolderPicker, StartsAtTheSourceAndStoresTheChosenFolder) {
    Open({Named("Post", [](auto& p) {
        p.source = "Eingang";
        p.processed = "Erledigt";
        p.error = "Fehler";
    })});
    Select("Post");
    const std::string before = Stored(0);

    QTest::mouseClick(Field()->Button(), Qt::LeftButton); // cancelled
    EXPECT_EQ(Stored(0), before);
    nextDavidFolder_ = "Eingang/Rechnungen";
    QTest::mouseClick(Field()->Button(), Qt::LeftButton);

    EXPECT_THAT(davidFolderStarts_, ElementsAre("Eingang", "Eingang"));
    EXPECT_EQ(Stored(0), "Eingang/Rechnungen");
    EXPECT_EQ(Field()->Text().toStdString(), "Eingang/Rechnungen");
}

INSTANTIATE_TEST_SUITE_P(Fields, FolderPicker, testing::Values(kSource, kProcessed, kError),
                         [](const auto& info) { return std::string(info.param.label); });

// Source "Eingang/Rechnungen" must make the real picker open with "Rechnungen" current; choosing
// "Fehler" and OK stores it in Error only.
TEST_F(ProfileEditor, TheRealPickerOpensAtTheSourceAndOkStoresTheChosenFolder) {
    Open({Named("Post", [](auto& p) {
        p.source = "Eingang/Rechnungen";
        p.error = "";
    })});
    Select("Post");
    realDavidPicker_ = true;
    // Checks where the picker opened and chooses "Fehler" with OK; a failed
    // check leaves the picker to the caller, which closes it.
    const auto chooseError = [this](TF_DvArchive& picker) {
        QTreeWidgetItem* current = picker.TV_Struc->currentItem();
        // The recorded message texts are printed on failure, because a message may explain why
        // nothing is current.
        ASSERT_NE(current, nullptr) << ::testing::PrintToString(Texts());
        EXPECT_EQ(current->text(0).toStdString(), "Rechnungen");
        // Looks for "Fehler" only among the children of the first top-level item; without a match
        // the current item stays and OK stores that.
        QTreeWidgetItem* top = picker.TV_Struc->topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == "Fehler")
                picker.TV_Struc->setCurrentItem(top->child(i));
        QTest::mouseClick(picker.cxButton1, Qt::LeftButton);
    };
    // If the picker is still visible after chooseError, through a failed ASSERT or an OK that did
    // not close it, reject() ends its modal loop so the click below returns.
    WhenShown<TF_DvArchive>([chooseError](TF_DvArchive& picker) {
        chooseError(picker);
        if (picker.isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            picker.reject();
        }
    });

    QTest::mouseClick(Find<ButtonEdit>("cxBE_Error")->Button(), Qt::LeftButton);

    EXPECT_EQ(Profile(0)->Tobit()->Error(), "Fehler");
    EXPECT_EQ(Shown("cxBE_Error_edit"), "Fehler");
    EXPECT_EQ(Profile(0)->Tobit()->Source(), "Eingang/Rechnungen");
    EXPECT_THAT(Texts(), IsEmpty());
}

// Taking a pattern from the list of predefined filters.
struct RegExCase {
    const char* label;
    int row; // -1: none selected
    // true: the Return key; false: a double click at the point chosen before.
    bool enterKey;
    std::string filter;
};

class RegExList : public ProfileEditor, public testing::WithParamInterface<RegExCase> {};

// The popup is opened with the field's button. Without a row clicked, the double click lands 3
// pixels above the bottom of the viewport, which the test asserts is below every row. In both
// no-selection cases "alt" becomes an empty filter.
TEST_P(RegExList, PutsTheSelectedPatternIntoTheFilterAndCloses) {
    const RegExCase& c = GetParam();
    Open({Named("Post", [](auto& p) {
        p.process = "2";
        p.filter = "alt";
    })});
    Select("Post");
    auto* field = Find<PopupEdit>("cxPE_Filter");
    QTest::mouseClick(field->Button(), Qt::LeftButton);
    ASSERT_TRUE(field->PopupVisible());
    auto* list = qobject_cast<QTreeWidget*>(field->PopupContent());
    ASSERT_NE(list, nullptr);
    // For a viewport 200 high, at is (width/2, 197); the assert proves that no row reaches that
    // far down.
    QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 3);
    ASSERT_EQ(list->itemAt(at), nullptr) << "a point below the rows";
    if (c.row >= 0) {
        // Clicking the row's centre selects it, and the later double click hits the same point.
        at = list->visualItemRect(list->topLevelItem(c.row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    if (c.enterKey)
        QTest::keyClick(list, Qt::Key_Return);
    else
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    EXPECT_EQ(Shown("cxPE_Filter_edit"), c.filter);
    EXPECT_EQ(Profile(0)->Tobit()->Filter(), c.filter);
    EXPECT_FALSE(field->PopupVisible());
}

// The expected patterns are rows 0, 2 and 1 of the predefined list, in the order of the cases.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RegExList,
    testing::Values(RegExCase{"DoubleClickFirst", 0, false, "(RE)[0-9]*\\.((PDF)|(pdf))"},
                    RegExCase{"DoubleClickThird", 2, false, "^[0-9][0-9]{4}\\.((pdf)|(PDF))"},
                    RegExCase{"EnterSecond", 1, true, ".*\\.((PDF)|(pdf))"},
                    RegExCase{"DoubleClickWithoutSelection", -1, false, ""},
                    RegExCase{"EnterWithoutSelection", -1, true, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileEditor, TheRealNameDialogTakesTheNameOnEnterAndNothingOnEscape) {
    Open({Named("Post")});
    realProfileDialog_ = true;
    // Keys into the field that has the focus once the dialog is up.
    const auto answer = [this](std::function<void(QWidget*)> keys) {
        // A zero-delay timer fires only once an event loop runs, here the dialog's own modal loop
        // inside the click, when the dialog is active and its field has the focus.
        QTimer::singleShot(0, [this, keys] {
            TF_Profil& dialog = ProfileDialog();
            EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
            EXPECT_EQ(dialog.focusWidget(), dialog.E_Profil);
            keys(dialog.E_Profil);
            // An open dialog would block the click, so it is rejected and counted as a failure.
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog.reject();
            }
        });
    };

    // Each answer is scheduled before its click: Return takes "Eingang", and Escape drops the
    // typed "2", so only one profile is added.
    answer([](QWidget* field) {
        QTest::keyClicks(field, "Eingang");
        QTest::keyClick(field, Qt::Key_Return);
    });
    Click("dxBarLB_New");
    answer([](QWidget* field) {
        QTest::keyClicks(field, "2");
        QTest::keyClick(field, Qt::Key_Escape);
    });
    Click("dxBarLB_New");

    EXPECT_THAT(DocumentNames(), ElementsAre("Post", "Eingang"));
    EXPECT_FALSE(ProfileDialog().isVisible());
    EXPECT_THAT(Texts(), IsEmpty());
}

// The mask list is filled only after StartStandin, so the profiles' mask numbers 2 and 7 can be
// matched to the names "Rechnung" and "Fax".
TEST_F(ProfileEditor, TheProfilesMaskIsChosenWhenTheLastLoginKnowsIt) {
    StartStandin();
    Open({Named("Rechnung", [](auto& p) { p.mask = "2"; }),
          Named("Fax", [](auto& p) { p.mask = "7"; }),
          Named("Alt", [](auto& p) { p.mask = "99"; })});
    const auto* mask = Find<QComboBox>("cxCB_Mask");
    ASSERT_GT(mask->count(), 0);

    Select("Fax");
    EXPECT_EQ(mask->currentText().toStdString(), "Fax");
    Select("Rechnung");
    EXPECT_EQ(mask->currentText().toStdString(), "Rechnung");
    // Mask 99 is not in the list. The box must show no row rather than keep "Rechnung" from the
    // profile selected before.
    Select("Alt"); // an unknown mask shows as none, not as the previous profile's
    EXPECT_EQ(mask->currentIndex(), -1);
    EXPECT_THAT(Texts(), IsEmpty());
}

} // namespace
} // namespace qv::test
