// Configure, then import: a profile made from nothing in the real window
// (with the David and ELO pickers, the mask grid and every ELO page), saved,
// and run by the real service against a copy of the sample store. The
// documents in the Indexserver stand-in must carry exactly what was set.

#include "configurator/EloFolderSelect.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/FieldGrid.h"
#include "configurator/widgets/PopupEdit.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceProgram.h"
#include "tests/support/platform/Environment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <gmock/gmock.h>
#include <map>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class ConfigureThenImport : public ConfigWindowFixture {
protected:
    ConfigureThenImport() {
        // The sample store in place of the fixture's small one.
        fs::remove_all(Root() / "store");
        fs::copy(fs::path(QV_SOURCE_DIR) / "tests/fixtures/david-store", Root() / "store",
                 fs::copy_options::recursive);
        fs::create_directories(Root() / "state");
    }

    const ScopedEnv stateDir_{"QV_INBRIDGE_STATE_DIR", (Root() / "state").string()};

    QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return parent->child(i);
        ADD_FAILURE() << "no folder " << name.toStdString();
        return nullptr;
    }

    // Clicks the button of a David folder field and picks `folder` below the
    // archive's top in the real picker.
    void PickDavidFolder(const char* field, const QString& folder) {
        realDavidPicker_ = true;
        QTimer::singleShot(0, [this, folder] {
            TF_DvArchive& picker = ArchiveDialog();
            QTreeWidgetItem* top = picker.TV_Struc->topLevelItem(0);
            top->setExpanded(true); // as a click on its arrow
            QTreeWidgetItem* chosen = ChildNamed(top, folder);
            if (chosen)
                picker.TV_Struc->setCurrentItem(chosen);
            QTest::mouseClick(picker.cxButton1, Qt::LeftButton);
        });
        QTest::mouseClick(Find<ButtonEdit>(field)->Button(), Qt::LeftButton);
    }

    // Opens the folders of `path` one after the other in the real ELO picker
    // and takes the last one with OK.
    void PickEloFolder(const std::vector<QString>& path) {
        realEloPicker_ = true;
        QTimer::singleShot(0, [this, path] {
            auto* picker = Window().findChild<TF_EloFolderSelect*>();
            if (!picker || !picker->isVisible()) {
                ADD_FAILURE() << "the ELO folder picker is not open";
                return;
            }
            const auto settle = [picker] {
                for (int i = 0; i < 1000 && picker->BusyJobs() > 0; ++i)
                    QTest::qWait(10);
            };
            settle();
            QTreeWidgetItem* item = picker->TV_Folders->topLevelItem(0);
            for (const QString& name : path) {
                item->setExpanded(true);
                settle();
                item = ChildNamed(item, name);
                if (!item)
                    break;
            }
            if (item)
                picker->TV_Folders->setCurrentItem(item);
            QTest::mouseClick(picker->B_OK, Qt::LeftButton);
        });
        QTest::mouseClick(Find<ButtonEdit>("cxBE_DestinationObjId")->Button(), Qt::LeftButton);
    }

    // Types `text` into the field cell of `row` as a user does: the cell's
    // editor opened, the text typed, Enter.
    static void EnterField(FieldGrid* grid, int row, const QString& text) {
        grid->setFocus();
        grid->setCurrentCell(row, grid->FieldColumn());
        grid->editItem(grid->item(row, grid->FieldColumn()));
        FieldBox* editor = grid->OpenEditor();
        ASSERT_NE(editor, nullptr) << "no editor in row " << row;
        editor->lineEdit()->selectAll();
        QTest::keyClicks(editor->lineEdit(), text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    static int RowNamed(const FieldGrid* grid, const QString& lineName) {
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->Text(row, 0) == lineName)
                return row;
        ADD_FAILURE() << "no index line " << lineName.toStdString();
        return 0;
    }

    int RunServiceOnce() {
        ServiceProgram service({"--once", "--config-dir", Root().string()}, Root() / "out.txt");
        return service.Wait(std::chrono::seconds(90));
    }
    std::string ServiceOutput() const { return ReadFile(Root() / "out.txt"); }

    std::string SavedConfig() const { return ReadFile(ConfigFile()); }
    std::string LogText() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(Root() / "log"))
            text += ReadFile(entry.path());
        return text;
    }

    static std::map<std::string, std::string> KeysByName(const StandinEntry& entry) {
        std::map<std::string, std::string> keys;
        for (const StandinObjKey& key : entry.objKeys)
            keys[key.name] = key.values.empty() ? std::string() : key.values.front();
        return keys;
    }
};

TEST_F(ConfigureThenImport, EveryDocumentCarriesWhatWasConfigured) {
    if (!FixtureDavidReadsStoreFiles())
        GTEST_SKIP() << "the mails lie in the directory store; the Windows check of the "
                        "installed programs imports through David's COM interface";
    StartStandin();
    WriteConfig({});
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(Window().IxLight(), Light::Green) << "the window logs in on its own";

    // A new profile, selected at once.
    nextProfileName_ = QStringLiteral("Rechnungen");
    QTest::mouseClick(Find<QToolButton>("dxBarLB_New"), Qt::LeftButton);
    auto* profileBox = Find<QComboBox>("cxBarEI_Profile");
    profileBox->setCurrentIndex(profileBox->findText(QStringLiteral("Rechnungen")));
    WaitForJobs();

    // Tobit: active, files from attachments, PDFs only, marked "Rückruf".
    Find<QCheckBox>("cxBarEI_Aktiv")->click();
    Find<QComboBox>("cxBarEI_process")->setCurrentIndex(2);
    PickDavidFolder("cxBE_Source", QStringLiteral("Posteingang"));
    PickDavidFolder("cxBE_Processed", QStringLiteral("Erledigt"));
    PickDavidFolder("cxBE_Error", QStringLiteral("Fehler"));
    auto* marker = Find<QComboBox>("cxCB_Marker");
    marker->setCurrentIndex(marker->findText(QStringLiteral("Rückruf")));
    ASSERT_EQ(marker->currentIndex(), 2);
    auto* filter = Find<PopupEdit>("cxPE_Filter");
    filter->setFocus();
    QTest::keyClicks(filter->findChild<QLineEdit*>(), QStringLiteral("(?i)\\.pdf$"));

    // Maske: "Rechnung", whose fifth line has no name.
    auto* pages = Find<QTabWidget>("cxPC_EloPages");
    pages->setCurrentIndex(0);
    auto* mask = Find<QComboBox>("cxCB_Mask");
    mask->setCurrentIndex(mask->findText(QStringLiteral("Rechnung")));
    WaitForJobs();
    auto* grid = Find<FieldGrid>("cxG_Mask");
    ASSERT_EQ(grid->rowCount(), 5) << "the unnamed line is not shown";
    EnterField(grid, RowNamed(grid, QStringLiteral("Absender")), QStringLiteral("Von"));
    EnterField(grid, RowNamed(grid, QStringLiteral("Betreff")), QStringLiteral("Betreff"));
    EnterField(grid, RowNamed(grid, QStringLiteral("Bemerkung")), QStringLiteral("Dateiname"));

    // Zusatz: the target through the Indexserver's folder picker, the note
    // and the additional text.
    pages->setCurrentIndex(1);
    PickEloFolder({QStringLiteral("Rechnungen"), QStringLiteral("2026")});
    WaitForJobs();
    const std::int32_t target =
        Window().Config()->profiles()->profile(0)->ELO()->DestinationObjId();
    EXPECT_EQ(target, 220);
    EXPECT_EQ(Find<QLabel>("cxL_DestinationPath")->text().toStdString(),
              "2026 (Archiv/Rechnungen/2026)");
    Find<QCheckBox>("cxCB_Kommentar")->click();
    Find<QCheckBox>("cxCB_Zusatztext")->click();

    // Kurzbezeichnung: subject, then the file name.
    pages->setCurrentIndex(2);
    auto* shortName = Find<FieldGrid>("cxGridObjShort");
    for (const QString& item :
         {QStringLiteral("Betreff"), QStringLiteral(" / "), QStringLiteral("Dateiname")}) {
        QTest::mouseClick(Find<QPushButton>("cxB_ObjShortAdd"), Qt::LeftButton);
        EnterField(shortName, shortName->rowCount() - 1, item);
    }

    // Automation Services.
    pages->setCurrentIndex(3);
    QTest::keyClicks(Find<QLineEdit>("cxTE_ASURL"), QString::fromStdString(Standin().AsUrl()));
    QTest::keyClicks(Find<QLineEdit>("cxTE_ASName"), QStringLiteral("Nach dem Import"));

    QTest::mouseClick(Find<QToolButton>("dxBarLB_Save"), Qt::LeftButton);
    WaitForJobs();
    EXPECT_THAT(messages_.shown, IsEmpty());

    ASSERT_EQ(RunServiceOnce(), 0) << ServiceOutput();

    // The three PDFs of the one e-mail marked so; nothing else.
    const std::string kSubject = "Rechnung März 2026 für Größe XL";
    const std::vector<StandinEntry> entries = Standin().Entries();
    ASSERT_EQ(entries.size(), 3u) << ServiceOutput() << LogText() << SavedConfig();
    std::vector<std::string> names;
    for (const StandinEntry& entry : entries) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.parentId, std::to_string(target));
        EXPECT_EQ(entry.maskId, "2");
        EXPECT_EQ(entry.ext, ".pdf");
        const auto keys = KeysByName(entry);
        EXPECT_EQ(keys.at("Absender"), "\"Müller, Hans\" <hans.mueller@example.de>");
        EXPECT_EQ(keys.at("Betreff"), kSubject);
        // The value lands on the line the user saw, past the unnamed one.
        EXPECT_EQ(entry.name, kSubject + " / " + keys.at("Bemerkung"));
        EXPECT_EQ(keys.at("Empfänger"), "");
        EXPECT_THAT(entry.notes, ElementsAre(testing::HasSubstr("Bitte an die Buchhaltung")));
        EXPECT_FALSE(entry.desc.empty()) << "the body as additional text";
    }
    EXPECT_THAT(names, UnorderedElementsAre(kSubject + " / Rechnung.pdf", kSubject + " / scan.pdf",
                                            kSubject + " / scan0.pdf"));
    const auto calls = Standin().AsCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const StandinAsCall& call : calls)
        EXPECT_EQ(call.name, "Nach dem Import");
}

} // namespace
} // namespace qv::test
