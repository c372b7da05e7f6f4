// "Profil testen": the button hands the selected profile's name and the
// unsaved document to the test run and shows the report in its dialog; a
// run that fails is reported through the presenter.

#include "configurator/ProfileTestDialog.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceSetup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Two mails of the profile "Rechnungen": one goes to the archive, one fails.
DryRunReport TwoMails() {
    // The run carries one problem of its own and the profile one more, so the dialog must list
    // both in order; the first element fills every detail, while the second has only subject,
    // outcome, folder and reason, so the empty cases of the details are covered too.
    DryRunProfile profile;
    profile.name = "Rechnungen";
    profile.source = "Eingang/Rechnungen";
    profile.maskId = 12;
    profile.maskName = "Eingangsrechnung";
    profile.targetId = 4711;
    profile.targetName = "Rechnungen 2026";
    DryRunElement invoice;
    invoice.subject = "Rechnung 2026-118";
    invoice.sender = "buchhaltung@lieferant.de";
    invoice.date = "10.12.2026 09:15:00";
    invoice.files = {{"RE-2026-118.pdf",
                      123456,
                      "Rechnung 2026-118",
                      {{1, "Lieferant", "Müller GmbH"}, {5, "", "2026-118"}}}};
    // 200 characters, which the details must show whole rather than shortened.
    invoice.stickyNote = std::string(200, 'n');
    invoice.additionalText = "Sehr geehrte Damen und Herren, anbei die Rechnung.";
    invoice.outcome = DryRunOutcome::Processed;
    invoice.folder = "Erledigt";
    // Without files, a sticky note or an additional text, this element shows "keine" under files
    // and empty labels for the two texts.
    DryRunElement empty;
    empty.subject = "Ohne Anhang";
    empty.outcome = DryRunOutcome::Error;
    empty.folder = "Fehler";
    empty.reason = "kein Anhang passt zum Filter";
    profile.elements = {invoice, empty};
    profile.problems = {"Der Anhang von \"Ohne Anhang\" fehlt."};
    DryRunReport report;
    report.problems = {"Die Maske 12 hat keine Zeile 5."};
    report.profiles = {profile};
    return report;
}

// The constructor writes Config.xml before a test opens the window, so each test starts from the
// same two profiles on disk.
class ProfileTest : public ConfigWindowFixture {
protected:
    ProfileTest() {
        // A default profile before "Rechnungen" means that "Rechnungen" must be picked by its
        // text, not taken as the only entry.
        ProfileSetup other;
        ProfileSetup invoices;
        invoices.name = "Rechnungen";
        WriteConfig({other, invoices});
    }

    // findText gives -1 for a missing name, and setCurrentIndex(-1) leaves no profile selected;
    // WaitForJobs is needed because the run finishes after click() returns.
    void SelectAndTest(const char* profile) {
        auto* box = Find<QComboBox>("cxBarEI_Profile");
        box->setCurrentIndex(box->findText(QString::fromUtf8(profile)));
        Find<QToolButton>("btnTestProfile")->click();
        WaitForJobs();
    }
    // Looked up by object name, so it stays null when a run failed and no dialog was made.
    ProfileTestDialog* Dialog() {
        return Window().findChild<ProfileTestDialog*>(QStringLiteral("dlgProfileTest"));
    }
    template <class Widget> Widget* In(const char* name) {
        // EXPECT, not ASSERT, because gtest's fatal assertions work only in functions returning
        // void; the failure message names the widget.
        auto* found = Dialog()->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string Cell(int row, ProfileTestDialog::Column column) {
        // The dialog's column enum is used directly as the table's column index.
        return In<QTableWidget>("tblElements")->item(row, column)->text().toStdString();
    }
    // A line of the details of the element in `row`, selected in the list
    // with the keyboard.
    std::string Detail(int row, ProfileTestDialog::Detail line) {
        auto* list = In<QTableWidget>("tblElements");
        // Rows change with arrow keys, as a user would move them, one row per key press, until the
        // current row is `row`.
        list->setFocus();
        while (list->currentRow() < row)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentRow() > row)
            QTest::keyClick(list, Qt::Key_Up);
        // The detail labels always show the current row; kDetailNames maps each detail to its
        // label's object name.
        return In<QLabel>(ProfileTestDialog::kDetailNames[line])->text().toStdString();
    }
};

TEST_F(ProfileTest, RunsTheSelectedProfileOnTheUnsavedDocumentAndShowsTheReport) {
    // The pair is the report to return and the error text, here none.
    nextProfileTest_ = {TwoMails(), {}};
    ASSERT_TRUE(OpenWindow());
    // Read before the edit, so the later comparison proves the test run saved nothing.
    const std::string onDisk = ReadFile(ConfigFile());
    auto* box = Find<QComboBox>("cxBarEI_Profile");
    // Selected first, so that the source edit below goes into "Rechnungen" and only lives in the
    // unsaved document.
    box->setCurrentIndex(box->findText(QStringLiteral("Rechnungen")));
    Find<QLineEdit>("cxBE_Source_edit")->setText("Eingang/Neu");

    SelectAndTest("Rechnungen");

    ASSERT_EQ(profileTestCalls_.size(), 1U);
    EXPECT_EQ(profileTestCalls_[0].profileName, "Rechnungen");
    // The edited source reaching the run shows it got the window's document, not the file.
    EXPECT_THAT(profileTestCalls_[0].configXml, HasSubstr("Eingang/Neu"));
    EXPECT_EQ(ReadFile(ConfigFile()), onDisk) << "nothing saved";
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());

    // The run's problems before the profile's, at the top.
    auto* problems = In<QListWidget>("lstProblems");
    // The run's problem comes first, then the profile's.
    ASSERT_EQ(problems->count(), 2);
    EXPECT_EQ(problems->item(0)->text().toStdString(), "Die Maske 12 hat keine Zeile 5.");
    EXPECT_EQ(problems->item(1)->text().toStdString(), "Der Anhang von \"Ohne Anhang\" fehlt.");
    EXPECT_EQ(In<QLabel>("lblProblems")->text().toStdString(), "2 Probleme gefunden:");
    EXPECT_THAT(In<QLabel>("lblSummary")->text().toStdString(),
                HasSubstr("2 Elemente, 1 Dokumente würden archiviert"));
    EXPECT_THAT(
        In<QLabel>("lblTarget")->text().toStdString(),
        testing::AllOf(HasSubstr("12 (Eingangsrechnung)"), HasSubstr("4711 (Rechnungen 2026)")));

    // One row per element in the list, all of it in the details below.
    using C = ProfileTestDialog;
    ASSERT_EQ(In<QTableWidget>("tblElements")->rowCount(), 2);
    EXPECT_EQ(Cell(0, C::Subject), "Rechnung 2026-118");
    EXPECT_EQ(Cell(0, C::Sender), "buchhaltung@lieferant.de");
    EXPECT_EQ(Cell(0, C::Date), "10.12.2026 09:15:00");
    // "nach <outcome>: <folder>", with the reason appended in parentheses when there is one, as in
    // row 1.
    EXPECT_EQ(Cell(0, C::After), "nach Processed: Erledigt");
    EXPECT_EQ(Cell(1, C::After), "nach Error: Fehler (kein Anhang passt zum Filter)");
    EXPECT_EQ(Detail(0, C::SubjectDetail), "Rechnung 2026-118");
    EXPECT_EQ(Detail(0, C::SenderDetail), "buchhaltung@lieferant.de");
    EXPECT_EQ(Detail(0, C::DateDetail), "10.12.2026 09:15:00");
    // 123456 bytes / 1024 = 120.5625, shown with a decimal comma as "120,6 kB".
    EXPECT_EQ(Detail(0, C::FilesDetail), "RE-2026-118.pdf (120,6 kB)");
    EXPECT_EQ(Detail(0, C::ShortNameDetail), "Rechnung 2026-118");
    EXPECT_EQ(Detail(0, C::IndexValuesDetail), "Lieferant: Müller GmbH\nZeile 5: 2026-118");
    EXPECT_EQ(Detail(0, C::StickyNoteDetail), std::string(200, 'n')) << "whole";
    EXPECT_EQ(Detail(0, C::AdditionalTextDetail),
              "Sehr geehrte Damen und Herren, anbei die Rechnung.");
    EXPECT_EQ(Detail(0, C::AfterDetail), "nach Processed: Erledigt");
    EXPECT_EQ(Detail(1, C::SubjectDetail), "Ohne Anhang");
    EXPECT_EQ(Detail(1, C::FilesDetail), "keine");
    EXPECT_EQ(Detail(1, C::StickyNoteDetail), "");
    EXPECT_EQ(Detail(1, C::AdditionalTextDetail), "");
    EXPECT_EQ(Detail(1, C::AfterDetail), "nach Error: Fehler (kein Anhang passt zum Filter)");
    // A successful run sends no message through the presenter.
    EXPECT_THAT(Texts(), IsEmpty());
}

// The service program itself, against the stand-in and the fixture's store:
// the window's unsaved profile is what it tests, and nothing changes.
TEST_F(ProfileTest, TheServiceProgramTestsTheUnsavedProfile) {
    // Skipped where the check cannot read the mails from the directory store.
    if (!FixtureDavidReadsStoreFiles())
        GTEST_SKIP() << "the mails lie in the directory store; the Windows check of the "
                        "installed programs imports through David's COM interface";
    StartStandin();
    WriteFile(Root() / "store/archive/Eingang/Rechnungen/01.eml",
              MailText({.subject = "Rechnung 7", .attachments = {{"re7.pdf", "%PDF-1.4"}}}));
    ProfileSetup other;
    ProfileSetup invoices;
    invoices.name = "Rechnungen";
    // The profile is inactive, yet it can still be tested; the label below marks it "(inaktiv)".
    invoices.active = "no";
    WriteConfig({other, invoices});
    // Runs the real service program instead of returning nextProfileTest_.
    realProfileTest_ = true;
    ASSERT_TRUE(OpenWindow());
    auto* box = Find<QComboBox>("cxBarEI_Profile");
    box->setCurrentIndex(box->findText(QStringLiteral("Rechnungen")));
    Find<QLineEdit>("cxBE_Source_edit")->setText("Eingang/Rechnungen");

    SelectAndTest("Rechnungen");

    ASSERT_NE(Dialog(), nullptr) << "no report";
    ASSERT_EQ(In<QTableWidget>("tblElements")->rowCount(), 1);
    EXPECT_EQ(Cell(0, ProfileTestDialog::Subject), "Rechnung 7");
    // The mail itself is listed as a file named after its subject plus ".eml", not as 01.eml.
    EXPECT_THAT(Detail(0, ProfileTestDialog::FilesDetail), HasSubstr("Rechnung 7.eml"));
    EXPECT_THAT(Cell(0, ProfileTestDialog::After), HasSubstr("Erledigt"));
    EXPECT_THAT(In<QLabel>("lblProfile")->text().toStdString(), HasSubstr("(inaktiv)"));
    EXPECT_THAT(In<QLabel>("lblTarget")->text().toStdString(), HasSubstr("E-Mail"));
    EXPECT_THAT(In<QLabel>("lblTarget")->text().toStdString(), HasSubstr("Posteingang"));
    EXPECT_EQ(In<QListWidget>("lstProblems")->count(), 0);
    // Nothing was archived and the mail is still in its folder.
    EXPECT_TRUE(Standin().Entries().empty());
    EXPECT_TRUE(fs::exists(Root() / "store/archive/Eingang/Rechnungen/01.eml"));
}

TEST_F(ProfileTest, AReportWithoutProblemsSaysSo) {
    DryRunReport clean = TwoMails();
    // Both lists must be empty for the "Keine Probleme" text; either one alone would still count
    // as a problem.
    clean.problems.clear();
    clean.profiles[0].problems.clear();
    nextProfileTest_ = {clean, {}};
    ASSERT_TRUE(OpenWindow());

    SelectAndTest("Rechnungen");

    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(In<QLabel>("lblProblems")->text().toStdString(), "Keine Probleme gefunden.");
    // With no problems the list is hidden, not just left empty.
    EXPECT_FALSE(In<QListWidget>("lstProblems")->isVisible());
}

TEST_F(ProfileTest, AFailedRunShowsItsTextAndNoDialog) {
    // No report, only the error text, which the presenter shows with a "Fehler: " prefix.
    nextProfileTest_ = {std::nullopt, "Der Test des Profils konnte nicht laufen:\nKaputt."};
    ASSERT_TRUE(OpenWindow());

    SelectAndTest("eMails");

    ASSERT_EQ(profileTestCalls_.size(), 1U);
    EXPECT_EQ(profileTestCalls_[0].profileName, "eMails");
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_THAT(Texts(), ElementsAre("Fehler: Der Test des Profils konnte nicht laufen:\nKaputt."));
    // The button is enabled again after a failure, so the user can retry.
    EXPECT_TRUE(Find<QToolButton>("btnTestProfile")->isEnabled());
}

TEST_F(ProfileTest, ClosingTheWindowStopsARunningTest) {
    // The run blocks until it is stopped, so the button stays disabled while it is held.
    holdProfileTest_ = true;
    ASSERT_TRUE(OpenWindow());
    auto* box = Find<QComboBox>("cxBarEI_Profile");
    box->setCurrentIndex(box->findText(QStringLiteral("Rechnungen")));
    Find<QToolButton>("btnTestProfile")->click();
    EXPECT_FALSE(Find<QToolButton>("btnTestProfile")->isEnabled()) << "busy while it runs";

    Window().close(); // waits for the run, which only the stop ends

    // Only a stop ends a held run, so reaching this line with the flag set shows that closing
    // stopped it.
    EXPECT_TRUE(profileTestStopped_);
}

TEST_F(ProfileTest, WithoutASelectedProfileNothingRuns) {
    ASSERT_TRUE(OpenWindow());

    // No profile is selected after opening, so the button only asks for one.
    Find<QToolButton>("btnTestProfile")->click();

    EXPECT_THAT(profileTestCalls_, IsEmpty());
    EXPECT_THAT(Texts(), ElementsAre("Info: Bitte wählen Sie zuerst ein Profil aus."));
}

} // namespace
} // namespace qv::test
