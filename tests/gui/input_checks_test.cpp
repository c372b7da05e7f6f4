// Input checked as it is typed, on the real window: beside the attachment
// filter the reason why it does not compile, in the words of the import
// (which compiles it by the same rule), beside the target folder's id why
// what was typed is not taken as it stands, and beside the interval why a
// number is not taken.

#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/CheckLabel.h"
#include "configurator/widgets/PopupEdit.h"
#include "david/FileNameFilter.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

using testing::IsEmpty;

namespace qv::test {
namespace {

class InputChecks : public ConfigWindowFixture {
protected:
    void Open(const std::vector<ProfileSetup>& profiles) {
        OpenActiveWindow(profiles);
    }
    void Select(const std::string& name) {
        SelectProfile(name);
    }
    // What the check beside a field says; empty while it is hidden.
    std::string Reason(const char* check) {
        auto* label = Find<CheckLabel>(check);
        if (label->isHidden())
            return {};
        EXPECT_FALSE(label->Reason().isEmpty()) << check << " shown without a reason";
        return label->Reason().toStdString();
    }
    std::shared_ptr<IXMLProfileType> Profile(std::int32_t i) {
        return Window().Config()->profiles()->profile(i);
    }
};

// The filter of attachment names.

TEST_F(InputChecks, AFilterThatDoesNotCompileShowsTheImportsReasonAsItIsTyped) {
    Open({Named("Anhang", [](auto& p) { p.process = "2"; })});
    Select("Anhang");
    QLineEdit* filter = Find<QLineEdit>("cxPE_Filter_edit");
    filter->clear();
    EXPECT_EQ(Reason("filterCheck"), "");

    QTest::keyClicks(filter, "(RE");

    EXPECT_EQ(Reason("filterCheck"),
              "Der reguläre Ausdruck ist ungültig: die schließende Klammer fehlt (Position 3)");
    EXPECT_EQ(Reason("filterCheck"), *FileNameFilterError("(RE")) << "the import's own text";
    EXPECT_EQ(Profile(0)->Tobit()->Filter(), "(RE") << "stored as typed, as it is shown";

    QTest::keyClicks(filter, ")\\.pdf");
    EXPECT_EQ(Reason("filterCheck"), "");
    EXPECT_EQ(Profile(0)->Tobit()->Filter(), "(RE)\\.pdf");
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(InputChecks, TheFilterIsCheckedWhenShownAndOnlyWhereItApplies) {
    Open({Named("Anhang",
                [](auto& p) {
                    p.process = "2";
                    p.filter = "*.pdf";
                }),
          Named("Mails", [](auto& p) { p.filter = "*.pdf"; })});
    Select("Anhang");
    EXPECT_EQ(Reason("filterCheck"), "Der reguläre Ausdruck ist ungültig: der Quantor folgt auf "
                                     "nichts, was sich wiederholen lässt (Position 0)");

    Select("Mails"); // whole e-mails: the filter is not used
    EXPECT_EQ(Reason("filterCheck"), "");
    Find<QComboBox>("cxBarEI_process")->setCurrentIndex(2);
    EXPECT_THAT(Reason("filterCheck"), testing::StartsWith("Der reguläre Ausdruck ist ungültig"));

    // A ready-made expression from the list compiles.
    auto* field = Find<PopupEdit>("cxPE_Filter");
    QTest::mouseClick(field->Button(), Qt::LeftButton);
    auto* list = qobject_cast<QTreeWidget*>(field->PopupContent());
    ASSERT_NE(list, nullptr);
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Reason("filterCheck"), "");
    EXPECT_EQ(Profile(1)->Tobit()->Filter(), ".*\\.((PDF)|(pdf))");
}

// The service's test run, which compiles the filter as a pass does, names
// the same reason.
TEST_F(InputChecks, TheProfileTestNamesTheReasonShownBesideTheFilter) {
    StartStandin();
    realProfileTest_ = true;
    Open({Named("Anhang", [](auto& p) { p.process = "2"; })});
    Select("Anhang");
    QTest::keyClicks(Find<QLineEdit>("cxPE_Filter_edit"), "[pdf");
    const std::string reason = Reason("filterCheck");
    ASSERT_FALSE(reason.empty());

    Find<QToolButton>("btnTestProfile")->click();
    WaitForJobs();

    auto* problems = Window().findChild<QListWidget*>(QStringLiteral("lstProblems"));
    ASSERT_NE(problems, nullptr) << "no report: " << testing::PrintToString(Texts());
    std::vector<std::string> lines;
    for (int i = 0; i < problems->count(); ++i)
        lines.push_back(problems->item(i)->text().toStdString());
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith(reason + ";")));
}

// The target folder's id: the digits are stored; the reason says what
// happened to the rest, or that there is no folder.
struct ObjIdCheckCase {
    const char* label;
    QString typed;
    std::string shown;
    std::int32_t stored;
    std::string reason;
};

class TargetCheck : public InputChecks, public testing::WithParamInterface<ObjIdCheckCase> {};

TEST_P(TargetCheck, SaysWhyTheTypedTextIsNotTakenAsItStands) {
    const ObjIdCheckCase& c = GetParam();
    Open({Named("Post")});
    Select("Post");
    QLineEdit* edit = Find<QLineEdit>("cxBE_DestinationObjId_edit");
    EXPECT_EQ(Reason("objIdCheck"), "") << "100 is a folder's id";

    edit->setText(c.typed);

    EXPECT_EQ(edit->text().toStdString(), c.shown);
    EXPECT_EQ(Profile(0)->ELO()->DestinationObjId(), c.stored);
    EXPECT_EQ(Reason("objIdCheck"), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetCheck,
    testing::Values(ObjIdCheckCase{"Digits", "220", "220", 220, ""},
                    ObjIdCheckCase{"TextAroundDigits", "ObjId 123", "123", 123,
                                   "Eine ObjId besteht nur aus Ziffern; übernommen ist 123."},
                    ObjIdCheckCase{"NoDigits", "abc", "", -1,
                                   "Eine ObjId besteht nur aus Ziffern; es ist kein Ablageordner "
                                   "eingetragen."},
                    ObjIdCheckCase{"Emptied", "", "", -1, "Es ist kein Ablageordner eingetragen."},
                    ObjIdCheckCase{"Zero", "0", "0", 0, "Die ObjId 0 bezeichnet keinen Ordner."},
                    ObjIdCheckCase{"TooManyDigits", "12345678901", "100", 100,
                                   "Die ObjId 12345678901 ist zu groß; es bleibt 100."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(InputChecks, ATargetWithoutFolderIsSaidWhenTheProfileIsShown) {
    Open({Named("Neu", [](auto& p) { p.destination = "-1"; }), Named("Post")});
    Select("Neu");
    EXPECT_EQ(Reason("objIdCheck"), "Es ist kein Ablageordner eingetragen.");
    Select("Post");
    EXPECT_EQ(Reason("objIdCheck"), "");
}

// The interval: a number outside 1 to 999 minutes is shown as typed and not
// taken; leaving the field shows the stored value again.

TEST_F(InputChecks, AnIntervalOutsideTheRangeIsShownWithItsReasonAndNotTaken) {
    Open({});
    auto* spin = Find<QSpinBox>("dxBarSE_ServiceInterval");
    spin->setFocus();
    const auto service = Window().Config()->Global()->Service();
    ASSERT_EQ(service->IntervalMin(), 5);
    EXPECT_EQ(Reason("intervalCheck"), "");

    spin->selectAll();
    QTest::keyClicks(spin, "0");
    EXPECT_EQ(spin->text().toStdString(), "0");
    EXPECT_EQ(Reason("intervalCheck"), "Erlaubt sind 1 bis 999 Minuten; es bleibt bei 5.");
    EXPECT_EQ(service->IntervalMin(), 5);
    EXPECT_FALSE(Window().Unsaved());

    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(spin->text().toStdString(), "5") << "what is stored";
    EXPECT_EQ(Reason("intervalCheck"), "");

    // On the way to 1000 the box took 1, 10 and 100.
    spin->selectAll();
    QTest::keyClicks(spin, "1000");
    EXPECT_EQ(spin->text().toStdString(), "1000");
    EXPECT_EQ(Reason("intervalCheck"), "Erlaubt sind 1 bis 999 Minuten; es bleibt bei 100.");
    EXPECT_EQ(service->IntervalMin(), 100);

    Find<QLineEdit>("cxBarEI_User")->setFocus(); // leaving the box
    EXPECT_EQ(spin->text().toStdString(), "100");
    EXPECT_EQ(Reason("intervalCheck"), "");
}

TEST_F(InputChecks, AStoredIntervalOutsideTheRangeIsSaid) {
    WriteConfig();
    auto config = TQvInbridgeDocument::LoadFromFile(ConfigFile().string());
    config.Root()->Global()->Service()->SetIntervalMin(0);
    config.Save();
    ASSERT_TRUE(OpenWindow());

    EXPECT_EQ(Reason("intervalCheck"), "In Config.xml stehen 0 Minuten; erlaubt sind 1 bis 999 "
                                       "Minuten.");
    Find<QSpinBox>("dxBarSE_ServiceInterval")->setValue(3);
    EXPECT_EQ(Reason("intervalCheck"), "");
    EXPECT_EQ(Window().Config()->Global()->Service()->IntervalMin(), 3);
}

} // namespace
} // namespace qv::test
