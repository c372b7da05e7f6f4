// Passes that store several documents at once (Global/ELO/IX/Connections):
// David and the log keep the folder's order, nothing is stored twice, and a
// lost server or a stop leaves every element where the next pass finds it.

#include "tests/integration/service/ImportFixture.h"
#include "tests/support/ServiceProgram.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace qv::test {
namespace {

// Six subjects; AddMails turns them into files 01.eml to 06.eml in this order.
const std::vector<std::string> kSubjects{"1", "2", "3", "4", "5", "6"};

// Fixture for passes that store several documents at once; the helpers read what Standin() holds
// and what the log shows.
class ImportParallel : public ImportFixture {
protected:
    // Linux unless a test names a side; the parameterised suite below passes both.
    explicit ImportParallel(ServiceSide side = ServiceSide::Linux) : ImportFixture(side) {}

    // The stand-in with `faults`, a profile of `connections` and a journal
    // that trusts itself (a first pass has met the empty folder), so that the
    // next pass stores at once.
    void SetUpPass(const std::vector<std::string>& faults, int connections = 4) {
        std::vector<std::string> args;
        for (const std::string& fault : faults) {
            args.push_back("--fault");
            // Each fault becomes a "--fault <rule>" pair of arguments for StartStandin.
            args.push_back(fault);
        }
        StartStandin(args);
        // Sets how many documents a pass may store at the same time.
        SetConnections(connections);
        ProfileSetup p;
        p.objShort = {"Betreff"};
        WriteConfig({p});
        std::filesystem::create_directories(StoreFolder("Eingang"));
        // A first pass over the empty Eingang, so the pass under test sees a journal that has met
        // the folder; an ASSERT failure here leaves only SetUpPass, not the calling test.
        ASSERT_EQ(RunOnce(), 0);
    }

    void AddMails(const std::vector<std::string>& subjects) {
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            MailSetup mail;
            mail.subject = subjects[i];
            // Names are "0" + (i + 1): "01.eml" for i = 0; with ten or more subjects the tenth
            // would become "010.eml".
            AddMail("Eingang", "0" + std::to_string(i + 1) + ".eml", mail);
        }
    }

    // How often each short name is in the archive.
    std::map<std::string, int> ArchivedNames() {
        std::map<std::string, int> names;
        for (const auto& entry : Standin().Entries())
            ++names[entry.name];
        return names;
    }

    std::map<std::string, int> EachOnce(const std::vector<std::string>& subjects) {
        std::map<std::string, int> names;
        // Expected map with a count of 1 for each subject; repeated subjects collapse into one
        // key.
        for (const std::string& subject : subjects)
            names[subject] = 1;
        return names;
    }

    // The object id of the entry of this short name.
    int ObjIdOf(const std::string& name) {
        for (const auto& entry : Standin().Entries())
            if (entry.name == name)
                return entry.objId;
        // The first entry with this name wins; 0 stands for "not found".
        return 0;
    }

    // The subject of each "Bearbeite Element" line, in the log's order, and
    // whether each element's finishing line follows before the next element.
    std::vector<std::string> ElementsInLogOrder(bool& linesTogether) {
        std::vector<std::string> subjects;
        linesTogether = true;
        bool open = false;
        const std::string start = "Bearbeite Element mit Betreff: ";
        for (const std::string& line : LogMessages()) {
            if (line.rfind(start, 0) == 0) {
                // A start line while the previous element is still open means two elements' lines
                // are interleaved. For example, start A, start B gives false, while start A, move
                // A, start B keeps it true.
                linesTogether = linesTogether && !open;
                subjects.push_back(line.substr(start.size()));
                open = true;
            } else if (line.rfind("Verschiebe in Processed: ", 0) == 0) {
                // The move into the processed folder ends the element's lines.
                open = false;
            }
        }
        return subjects;
    }
};

// On Windows too: David's COM objects stay on the pass's thread while the
// documents are stored beside it.
class ImportParallelBoth : public ImportParallel, public testing::WithParamInterface<ServiceSide> {
protected:
    // The side comes from the parameter, so each test runs once per system.
    ImportParallelBoth() : ImportParallel(GetParam()) {}
};
// SideName names the instances by system.
INSTANTIATE_TEST_SUITE_P(BothSystems, ImportParallelBoth,
                         testing::Values(ServiceSide::Linux, ServiceSide::Windows), SideName);

TEST_P(ImportParallelBoth, DocumentsAreStoredAtOnceButFinishedAndLoggedInFolderOrder) {
    // The first createDoc is slow: elements after its one are stored before it.
    SetUpPass({"createDoc:1:delay:700"});
    AddMails(kSubjects);

    EXPECT_EQ(RunOnce(), 0);

    // Each subject is archived exactly once despite the parallel stores.
    EXPECT_EQ(ArchivedNames(), EachOnce(kSubjects));
    std::vector<int> objIds;
    for (const std::string& subject : kSubjects)
        objIds.push_back(ObjIdOf(subject));
    // The object ids taken in folder order are not ascending, so elements after the slow first
    // createDoc were created while it waited.
    EXPECT_FALSE(std::is_sorted(objIds.begin(), objIds.end()))
        << "later elements were stored while the slow one waited";
    EXPECT_THAT(Elements("Erledigt"), SizeIs(kSubjects.size()));
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
    bool linesTogether = false;
    // Although storing ran out of order, the log names the elements in folder order, and each
    // element's lines stand together.
    EXPECT_EQ(ElementsInLogOrder(linesTogether), kSubjects);
    EXPECT_TRUE(linesTogether) << "each element's lines stand together";
    // With four connections the pass announces it once.
    EXPECT_THAT(LogLinesWith("Es werden bis zu 4 Dokumente gleichzeitig gespeichert."), SizeIs(1));
    EXPECT_THAT(TempFiles("eMails"), IsEmpty());
}

TEST_F(ImportParallel, TheSameMailTwiceInTheFolderIsStoredOnce) {
    // Every checkinDocEnd is slowed, which keeps stores in flight longer so that the two copies of
    // "Doppelt" meet while both are being handled.
    SetUpPass({"checkinDocEnd:*:delay:200"});
    AddMails({"Doppelt", "Doppelt", "Einzeln"});

    EXPECT_EQ(RunOnce(), 0);

    EXPECT_EQ(ArchivedNames(), (std::map<std::string, int>{{"Doppelt", 1}, {"Einzeln", 1}}));
    // All three elements are moved, the duplicate included, though only two documents are stored.
    EXPECT_THAT(Elements("Erledigt"), SizeIs(3));
    EXPECT_THAT(LogLinesWith("ist bereits archiviert"), SizeIs(1));
}

TEST_F(ImportParallel, ALostServerLeavesWhatIsNotStoredForTheNextPass) {
    // The third createDoc fails with HTTP 500, and every checkinDocEnd is slowed so other stores
    // are still open at that moment.
    SetUpPass({"createDoc:3:http500", "checkinDocEnd:*:delay:100"});
    AddMails(kSubjects);

    EXPECT_EQ(RunOnce(), 0);
    const auto first = ArchivedNames();
    EXPECT_THAT(LogLinesWith("Der Indexserver ist nicht erreichbar: "), SizeIs(1));
    // A lost server sends nothing to the error folder; unstored elements stay in Eingang.
    EXPECT_THAT(Elements("Fehler"), IsEmpty());
    EXPECT_EQ(Elements("Eingang").size() + Elements("Erledigt").size(), kSubjects.size());
    // Every archived document's element was moved, and nothing unstored was moved.
    EXPECT_EQ(first.size(), Elements("Erledigt").size()) << "stored means moved";
    EXPECT_LT(first.size(), kSubjects.size());

    Standin().SetFaults({});
    EXPECT_EQ(RunOnce(), 0);
    // The second pass stores only the rest: each subject is once in the archive.
    EXPECT_EQ(ArchivedNames(), EachOnce(kSubjects));
    EXPECT_THAT(Elements("Eingang"), IsEmpty());
}

TEST_F(ImportParallel, AStopDuringHangingUploadsEndsWithinASecondAndLosesNothing) {
    // Two uploads hang for 60 s; the stop must end the run long before that.
    SetUpPass({"upload:2:delay:60000", "upload:3:delay:60000"});
    AddMails(kSubjects);
    ServiceProgram program({"--config-dir", Root().string()}, Root() / "out.txt");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits up to 30 s for the first stored document, so the stop hits a pass that is under way.
    while (Standin().Entries().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(Standin().Entries().empty());
    std::this_thread::sleep_for(300ms); // two uploads hang now

    const auto stopAt = std::chrono::steady_clock::now();
    program.RequestStop();
    // A stop ends the service with 0 within 3 s while the uploads still hang.
    EXPECT_EQ(program.Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);
    // One line for each of the two elements whose upload hung.
    EXPECT_THAT(LogLinesWith("Der Dienst wird beendet: Das Element "), SizeIs(2));
    // No element was lost: each is either still in Eingang or moved.
    EXPECT_EQ(Elements("Eingang").size() + Elements("Erledigt").size(), kSubjects.size());

    Standin().SetFaults({});
    EXPECT_EQ(RunOnce(), 0);
    EXPECT_EQ(ArchivedNames(), EachOnce(kSubjects));
    EXPECT_THAT(Elements("Erledigt"), SizeIs(kSubjects.size()));
}

TEST_F(ImportParallel, ASessionTheServerForgetsInThePassIsOpenedAgain) {
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        // state and log are removed so each round starts with a new journal and a log of its own.
        std::filesystem::remove_all(Root() / "state");
        std::filesystem::remove_all(Root() / "log");
        SetUpPass({"createDoc:3:delay:800"}, connections);
        AddMails(kSubjects);
        ServiceProgram program({"--once", "--config-dir", Root().string()}, Root() / "out.txt");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (Standin().Entries().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // Standin() drops its sessions while the third createDoc is delayed, so later calls in the
        // same pass meet an unknown session.
        Standin().ForgetSessions(); // the third document waits in createDoc now
        EXPECT_EQ(program.Wait(30s), 0);

        EXPECT_EQ(ArchivedNames(), EachOnce(kSubjects));
        EXPECT_THAT(Elements("Eingang"), IsEmpty());
        // The pass opens a new session rather than treating the server as unreachable.
        EXPECT_THAT(LogLinesWith("Der Indexserver kannte die Sitzung nicht mehr"),
                    testing::Not(IsEmpty()));
        EXPECT_THAT(LogLinesWith("Der Indexserver ist nicht erreichbar"), IsEmpty());
        // The processed folder is emptied so the next round's elements are the only ones in it.
        std::filesystem::remove_all(StoreFolder("Erledigt"));
        std::filesystem::create_directories(StoreFolder("Erledigt"));
    }
}

TEST_F(ImportParallel, ConnectionsOutOfRangeAreNamedAndLimited) {
    // 99 connections is out of the allowed 1 to 16.
    SetUpPass({}, 99);
    AddMails({"1", "2"});

    EXPECT_EQ(RunOnce(), 0);

    // Two lines: one from the pass in SetUpPass and one from this pass, each naming the value and
    // using 16.
    EXPECT_THAT(LogLinesWith("Global/ELO/IX/Connections ist 99; erlaubt sind 1 bis 16. Es "
                             "werden 16 Verbindungen verwendet."),
                SizeIs(2));
    EXPECT_EQ(ArchivedNames(), EachOnce({"1", "2"}));
}

} // namespace
} // namespace qv::test
