// What the service refuses before it touches anything: a second instance, and
// a temporary folder that would swallow the David store, the log or the
// service's own files when it is emptied.

#include "tests/integration/service/ImportFixture.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceProgram.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <pugixml.hpp>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Integration tests of what the service program refuses before it moves any mail. A running first
// instance holds the lock while one-shot runs are tried with the lock file kept, deleted and
// replaced. TempFileFolder in Config.xml is pointed at or around the store, log and state folders.
// Finally, a non-empty folder is planted where a profile's temporary folder goes.
class ServiceGuard : public ImportFixture {
protected:
    // Sets Global/TempFileFolder of the written Config.xml.
    void SetTempFileFolder(const fs::path& folder) {
        // WriteConfig must have written Config.xml first, and a failed ASSERT here ends only this
        // helper, not the calling test.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((Root() / "Config.xml").c_str()));
        // pugixml returns empty nodes for missing children and stores no text on them, so
        // TempFileFolder must already exist in the written file.
        doc.child("qvInbridge").child("Global").child("TempFileFolder").text().set(folder.c_str());
        ASSERT_TRUE(doc.save_file((Root() / "Config.xml").c_str()));
    }
};

TEST_F(ServiceGuard, SecondInstanceSaysSoAndTouchesNothingAlsoWhenTheLockFileIsGone) {
    StartStandin();
    AddMail("Eingang", "01.eml", {.subject = "Erster", .attachments = {}});
    WriteConfig({ProfileSetup{}});
    // Without --once this instance keeps running after its pass and holds the lock until
    // RequestStop below.
    ServiceProgram first({"--config-dir", Root().string()}, Root() / "first.txt");
    // The first pass has ended when its status is written.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(Root() / "state/last-pass.json") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_THAT(Elements("Erledigt"), ElementsAre("01.eml"));

    AddMail("Eingang", "02.eml", {.subject = "Zweiter", .attachments = {}});
    const auto logBefore = LogMessages();
    const std::string counterBefore = ReadFile(Root() / "state/count");
    const fs::path lockFile = Root() / "state/lock";
    // The holder's first line, read before the cases change the file.
    const std::string holder = ReadFile(lockFile).substr(0, ReadFile(lockFile).find('\n'));
    // The lock holds whatever becomes of its file.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"untouched", [] {}},
        {"removed", [&] { fs::remove(lockFile); }},
        {"replaced",
         [&] {
             WriteFile(Root() / "state/fremd", "4711\n");
             fs::rename(Root() / "state/fremd", lockFile);
         }},
    };
    // The cases share one folder and run in order, so "replaced" starts without a lock file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();

        EXPECT_EQ(RunOnce(), 1);

        // Even after "replaced" the original holder is named, so the refusal does not rest on what
        // the file now says.
        EXPECT_THAT(Output(), HasSubstr("Es läuft bereits eine Instanz von qv_Inbridge_service "
                                        "(Prozess " +
                                        holder + "); diese Instanz beendet sich"));
        // An unchanged log, counter and inbox and a single entry show that nothing was done.
        EXPECT_EQ(LogMessages(), logBefore);
        EXPECT_EQ(ReadFile(Root() / "state/count"), counterBefore);
        EXPECT_THAT(Elements("Eingang"), ElementsAre("02.eml"));
        EXPECT_THAT(Standin().Entries(), SizeIs(1));
    }

    first.RequestStop();
    EXPECT_EQ(first.Wait(), 0);
    // Once the first instance has exited, a one-shot run imports 02.eml, which gives a second
    // entry.
    EXPECT_EQ(RunOnce(), 0) << "the lock goes with the first instance";
    EXPECT_THAT(Standin().Entries(), SizeIs(2));
}

TEST_F(ServiceGuard, TemporaryFolderThatWouldSwallowWhatItMustNotIsRefused) {
    struct Case {
        fs::path temp;
        std::string reason;
    };
    // The last path reaches store/archive only after "." and ".." are resolved, so the check must
    // compare normalized paths.
    const std::vector<Case> cases = {
        {Root() / "store/archive", "liegt im Ordner der David-Ablage"},
        {Root() / "store", "ist zugleich der Ordner der David-Ablage"},
        {Root(), "enthält den Ordner der David-Ablage"},
        {Root() / "log", "ist zugleich der Ordner der Protokolle"},
        {Root() / "log/temp", "liegt im Ordner der Protokolle"},
        {Root() / "state", "ist zugleich der Ordner des Dienststatus"},
        {Root() / "temp/../store/archive/.", "liegt im Ordner der David-Ablage"},
    };
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    AddMail("Erledigt", "00.eml", {.subject = "Schon erledigt", .attachments = {}});
    // A profile named like a David folder: emptying its temporary folder
    // below the store would delete that folder.
    ProfileSetup p;
    p.name = "Erledigt";
    WriteConfig({p});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temp.string());
        // Clearing the log folder makes LogLinesWith see only this case's run.
        fs::remove_all(Root() / "log");
        SetTempFileFolder(c.temp);

        // A refused temporary folder still ends the run with 0, unlike a second instance.
        EXPECT_EQ(RunOnce(), 0);

        // There must be exactly one such line, and it carries this case's reason.
        EXPECT_THAT(LogLinesWith("Der Ordner für temporäre Dateien (TempFileFolder) "),
                    ElementsAre(HasSubstr(c.reason)));
        EXPECT_THAT(LogLinesWith("Verarbeite Profil"), IsEmpty());
        EXPECT_THAT(Elements("Erledigt"), ElementsAre("00.eml"));
        EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    }
    EXPECT_THAT(Standin().Entries(), IsEmpty());

    // Below the configuration folder, as the sample has it, is fine.
    SetTempFileFolder(Root() / "temp");
    // Root()/temp is accepted and the pass imports 01.eml.
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_THAT(Standin().Entries(), SizeIs(1));
}

TEST_F(ServiceGuard, FolderTheServiceDidNotCreateIsNeverEmptied) {
    StartStandin();
    AddMail("Eingang", "01.eml", {});
    WriteConfig({ProfileSetup{}});
    // It is created before the first run, so the program finds it non-empty and not made by
    // itself.
    const fs::path foreign = TempRoot() / "eMails";
    fs::create_directories(foreign / "Unterordner");
    WriteFile(foreign / "wichtig.txt", "nicht löschen");

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_TRUE(fs::exists(foreign / "wichtig.txt"));
    EXPECT_TRUE(fs::exists(foreign / "Unterordner"));
    // Exactly one log line reports the refusal, the profile's mail stays in Eingang and nothing is
    // imported.
    EXPECT_THAT(LogLinesWith("wurde nicht von qv_Inbridge angelegt und ist nicht leer"), SizeIs(1));
    EXPECT_THAT(Elements("Eingang"), ElementsAre("01.eml"));
    EXPECT_THAT(Standin().Entries(), IsEmpty());

    // Emptied by hand, it is taken over and marked.
    fs::remove_all(foreign);
    // An empty folder of the same name is accepted: the pass imports and leaves no temporary files
    // there.
    fs::create_directories(foreign);
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_THAT(Standin().Entries(), SizeIs(1));
    EXPECT_THAT(TempFiles("eMails"), IsEmpty());
}

} // namespace
} // namespace qv::test
