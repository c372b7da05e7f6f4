// An import pass whose temporary folder fills up: an e-mail and a fax too big
// for it are neither archived in part nor lost; they go to the error folder
// and the log says why.

#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/platform/Environment.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDiskFull = "Kein Speicherplatz mehr auf dem Datenträger";

// Regular files anywhere below `folder`, hidden ones included, but the marks
// of the service's own temporary folders.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ".qv_Inbridge-temp")
            files.push_back(entry.path().string());
    return files;
}

class ImportCopy : public ImportFixture {
protected:
    ImportCopy() {
        StartStandin();
        // The e-mail export goes to the system's temporary folder first: a
        // folder of the test's own, so that what is left there can be seen.
        fs::create_directories(ExportFolder());
        tmpDir_.emplace("TMPDIR", ExportFolder().string());
    }

    fs::path ExportFolder() const { return Root() / "export"; }

    // Only the lines that are always written (level 1) reach the log.
    void LogErrorsOnly() const {
        const std::string file = (Root() / "Config.xml").string();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str()));
        doc.child("qvInbridge").child("Global").child("Log").child("Level").text().set("1");
        ASSERT_TRUE(doc.save_file(file.c_str(), "  "));
    }

private:
    std::optional<ScopedEnv> tmpDir_;
};

TEST_F(ImportCopy, AFullTemporaryFolderSendsMailAndFaxToErrorAndArchivesNoPart) {
    const TmpfsMount small(TempRoot(), 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    std::string lines;
    for (int i = 0; lines.size() < 1024 * 1024; ++i)
        lines += "Zeile " + std::to_string(i) + " einer langen Nachricht\r\n";
    AddMail("Eingang", "01_Gross.eml",
            {.subject = "Große Nachricht", .body = lines, .attachments = {}});
    AddFax("Eingang", "02_Fax.001", "Subject=Großes Fax\r\n");
    std::ofstream(StoreFolder("Eingang") / "02_Fax.001", std::ios::binary | std::ios::app) << lines;
    const std::string mail = ReadFile(StoreFolder("Eingang") / "01_Gross.eml");
    const std::string fax = ReadFile(StoreFolder("Eingang") / "02_Fax.001");
    ProfileSetup mails;
    mails.deleteFlag = "yes";
    mails.processed = "";
    ProfileSetup faxes = mails;
    faxes.name = "Faxe";
    faxes.process = "1";
    WriteConfig({mails, faxes});
    LogErrorsOnly();

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_THAT(Standin().Entries(), IsEmpty());
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    EXPECT_THAT(Elements("Fehler"), ElementsAre("01_Gross.eml", "02_Fax.001"));
    EXPECT_TRUE(ReadFile(StoreFolder("Fehler") / "01_Gross.eml") == mail) << "the mail is whole";
    EXPECT_TRUE(ReadFile(StoreFolder("Fehler") / "02_Fax.001") == fax) << "the fax is whole";
    const auto errors = LogLinesWith(std::string(kDiskFull));
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(LogMessages());
    EXPECT_THAT(errors[0], HasSubstr("Große Nachricht.eml verschoben werden. Die Datei "));
    EXPECT_THAT(errors[0], HasSubstr(" wurde nur unvollständig nach "));
    EXPECT_THAT(errors[1], HasSubstr("Das Fax konnte nicht kopiert werden. Die Datei "));
    EXPECT_THAT(FilesBelow(TempRoot()), IsEmpty());
    EXPECT_THAT(FilesBelow(ExportFolder()), IsEmpty());
}

} // namespace
} // namespace qv::test
