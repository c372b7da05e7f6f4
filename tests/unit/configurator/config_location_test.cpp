// Which Config.xml the configuration program edits, and where the installed
// service keeps its own.

#include "common/platform/SystemdUnits.h"
#include "configurator/ConfigLocation.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ConfigLocation, FirstPlaceHoldingAConfigWinsAndTheNameIgnoresCase) {
    test::TempFolder base;
    const fs::path b = base.Path();
    // Four sibling folders are made, but at first only service and program get a config file, with
    // differently cased names.
    for (const char* folder : {"work", "service", "program", "given"})
        fs::create_directories(b / folder);
    test::WriteFile(b / "service/config.XML", "<qvInbridge/>");
    test::WriteFile(b / "program/Config.xml", "<qvInbridge/>");
    // The fields, in order, are the command-line folder and then the folders named work, service
    // and program.
    ConfigPlaces places{std::nullopt, (b / "work").string(), (b / "service").string(),
                        (b / "program").string()};

    // With no command-line folder, the first listed folder that holds a config file wins. Work
    // holds none yet, so service wins, and its file name may be in any case.
    const ConfigChoice fromService = ChooseConfig(places);
    EXPECT_EQ(fromService.folder, (b / "service").string());
    EXPECT_EQ(fromService.file, (b / "service/config.XML").string());

    // Once work holds a config file, work takes precedence over service.
    test::WriteFile(b / "work/CONFIG.xml", "<qvInbridge/>");
    EXPECT_EQ(ChooseConfig(places).file, (b / "work/CONFIG.xml").string());

    // A command-line folder is used alone. With no file there, the folder is still chosen and the
    // file stays empty.
    places.commandLine = (b / "given").string();
    const ConfigChoice given = ChooseConfig(places);
    EXPECT_EQ(given.folder, (b / "given").string()) << "only the named folder counts";
    EXPECT_EQ(given.file, "");

    // The same folder given twice, with empty places between, still resolves to that folder.
    places = {std::nullopt, (b / "given").string(), std::nullopt, (b / "given").string()};
    EXPECT_EQ(ChooseConfig(places).folder, (b / "given").string());
}

TEST(ConfigLocation, InstalledServiceTellsItsFolder) {
    test::TempFolder units;
    // The unit folder is redirected to a temporary one, so the lookup never reads the machine's
    // own units.
    const test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR", units.Path().string());
    EXPECT_FALSE(platform::InstalledServiceConfigDir("qv_Inbridge"));
    // ExecStart quotes the folder, escapes its inner quotes and doubles '%', following systemd's
    // quoting and specifier rules. The reader must undo all three.
    test::WriteFile(units.Path() / "qv_Inbridge.service",
                    "[Service]\nExecStart=\"/opt/qv/qv_Inbridge_service\" --config-dir "
                    "\"/srv/qv \\\"Inbridge\\\" 100%%\"\n");
    EXPECT_EQ(platform::InstalledServiceConfigDir("qv_Inbridge").value_or(""),
              "/srv/qv \"Inbridge\" 100%");
}

TEST(ConfigLocation, InstalledServiceIsTheUnitSystemdUses) {
    // Three unit folders in systemd's order: ours, a runtime one, the package's.
    test::TempFolder base;
    const fs::path b = base.Path();
    // Folders are separated by ':', and the empty entry between etc and run must not end the
    // search.
    const test::ScopedEnv unitDir("QV_INBRIDGE_UNIT_DIR",
                                  (b / "etc").string() + "::" + (b / "run").string() + ":" +
                                      (b / "lib").string());
    const auto unit = [](const char* configDir) {
        return std::string("[Service]\nExecStart=/usr/bin/qv_Inbridge_service") +
               (configDir ? std::string(" --config-dir ") + configDir : "") + "\n";
    };
    struct Case {
        // --config-dir of the unit in each folder (nullptr: no unit; "-": one naming none)
        const char* etc;
        const char* run;
        const char* lib;
        std::optional<std::string> expected;
    };
    // The expected folder comes from the first of etc, run and lib that holds a unit.
    const Case cases[] = {
        {nullptr, nullptr, "/etc/qv_Inbridge", "/etc/qv_Inbridge"},
        {nullptr, "/run/qv", "/etc/qv_Inbridge", "/run/qv"},
        {"/opt/qv", "/run/qv", "/etc/qv_Inbridge", "/opt/qv"},
        // The first unit found counts, as for systemd, also when it names no folder.
        {"-", nullptr, "/etc/qv_Inbridge", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.etc ? c.etc : "") + "|" + (c.run ? c.run : "") + "|" +
                     (c.lib ? c.lib : ""));
        // Each case starts from empty folders, so units from earlier cases do not carry over.
        for (const char* folder : {"etc", "run", "lib"})
            fs::remove_all(b / folder);
        for (const auto& [folder, configDir] :
             {std::pair{"etc", c.etc}, std::pair{"run", c.run}, std::pair{"lib", c.lib}})
            if (configDir)
                test::WriteFile(b / folder / "qv_Inbridge.service",
                                unit(std::string(configDir) == "-" ? nullptr : configDir));
        EXPECT_EQ(platform::InstalledServiceConfigDir("qv_Inbridge"), c.expected);
    }
    // UnitDirectory takes the first listed folder, whether or not a unit exists there.
    EXPECT_EQ(platform::UnitDirectory(), (b / "etc").string()) << "--install writes to the first";
}

} // namespace
} // namespace qv
