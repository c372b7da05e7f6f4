// Which Config.xml the configuration program edits, and where the installed
// service keeps its own.

#include "common/platform/ServiceUnit.h"
#include "configurator/ConfigLocation.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ConfigLocation, FirstPlaceHoldingAConfigWinsAndTheNameIgnoresCase) {
    test::TempFolder base;
    const fs::path b = base.Path();
    for (const char* folder : {"work", "service", "program", "given"})
        fs::create_directories(b / folder);
    test::WriteFile(b / "service/config.XML", "<qvInbridge/>");
    test::WriteFile(b / "program/Config.xml", "<qvInbridge/>");
    ConfigPlaces places{std::nullopt, (b / "work").string(), (b / "service").string(),
                        (b / "program").string()};

    const ConfigChoice fromService = ChooseConfig(places);
    EXPECT_EQ(fromService.folder, (b / "service").string());
    EXPECT_EQ(fromService.file, (b / "service/config.XML").string());

    test::WriteFile(b / "work/CONFIG.xml", "<qvInbridge/>");
    EXPECT_EQ(ChooseConfig(places).file, (b / "work/CONFIG.xml").string());

    places.commandLine = (b / "given").string();
    const ConfigChoice given = ChooseConfig(places);
    EXPECT_EQ(given.folder, (b / "given").string()) << "only the named folder counts";
    EXPECT_EQ(given.file, "");

    places = {std::nullopt, (b / "given").string(), std::nullopt, (b / "given").string()};
    EXPECT_EQ(ChooseConfig(places).folder, (b / "given").string());
}

TEST(ConfigLocation, InstalledServiceTellsItsFolder) {
    test::TempFolder units;
    const test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR", units.Path().string());
    EXPECT_FALSE(platform::InstalledServiceConfigDir("qv_Inbridge"));
    test::WriteFile(units.Path() / "qv_Inbridge.service",
                    "[Service]\nExecStart=\"/opt/qv/qv_Inbridge_service\" --config-dir "
                    "\"/srv/qv \\\"Inbridge\\\" 100%%\"\n");
    EXPECT_EQ(platform::InstalledServiceConfigDir("qv_Inbridge").value_or(""),
              "/srv/qv \"Inbridge\" 100%");
}

} // namespace
} // namespace qv
