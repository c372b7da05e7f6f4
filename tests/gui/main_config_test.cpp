// The main window on a real Config.xml: loading, the connection test against
// the stand-in, writing the global settings into the document, saving, the
// service lights, help and the log folder.

#include "common/platform/Platform.h"
#include "config/U_Secure.h"
#include "configurator/Program.h"
#include "tests/gui/ConfigWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class MainConfig : public ConfigWindowFixture {
protected:
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages.shown)
            texts.push_back((m.heading + ": " + m.text).toStdString());
        return texts;
    }
};

TEST_F(MainConfig, ShowsTheSettingsAndLogsInToTheIndexserver) {
    StartStandin();
    WriteConfig({ProfileSpec{}});
    ASSERT_TRUE(OpenWindow());

    EXPECT_EQ(Find<QLineEdit>("cxBarEI_User")->text().toStdString(), "Administrator");
    EXPECT_EQ(Find<QLineEdit>("cxBarEI_Password")->text().toStdString(), "elo");
    EXPECT_EQ(Find<QLineEdit>("cxBarEI_WSDL")->text().toStdString(), Standin().IxUrl());
    EXPECT_EQ(Find<QSpinBox>("dxBarSE_ServiceInterval")->value(), 5);
    EXPECT_EQ(Find<QComboBox>("cxBarEI_LogLevel")->currentText().toStdString(), "Debug");
    EXPECT_EQ(Window().IxLight(), Light::Green);
    EXPECT_GT(Find<QComboBox>("cxCB_Mask")->count(), 0);
    EXPECT_EQ(Find<QComboBox>("cxBarEI_Profile")->count(), 1);
    EXPECT_EQ(Find<QComboBox>("cxBarEI_Profile")->currentIndex(), -1) << "no profile selected";
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MainConfig, RefusedLoginShowsTheServersTextAndTurnsTheLightRed) {
    StartStandin();
    WriteConfig({}, "falsch");
    ASSERT_TRUE(OpenWindow());

    EXPECT_EQ(Window().IxLight(), Light::Red);
    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("Fehler: Anmeldung fehlgeschlagen")));
}

TEST_F(MainConfig, WithoutUserOrAddressTheTestDoesNothing) {
    WriteConfig();
    ASSERT_TRUE(OpenWindow());
    Find<QLineEdit>("cxBarEI_User")->setText("");

    QTest::mouseClick(Find<QToolButton>("dxBarLB_IXConnect"), Qt::LeftButton);

    EXPECT_EQ(Window().BusyJobs(), 0);
    EXPECT_EQ(Window().IxLight(), Light::Red);
    EXPECT_THAT(Texts(), IsEmpty());
}

} // namespace
} // namespace qv::test
