// The ELO desktop client over COM against the client's double: the edition
// with a logged-in user is created by its ProgID, and each member reaches the
// double as the call the client expects.

#include "common/platform/Process.h"
#include "elo/U_ELOClient.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"
#include "tests/support/platform/Registry.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using testing::Contains;

namespace {

// The ELO client double answers as a client whose user picks a document.
class EloComClient : public testing::Test {
protected:
    // The double's settings fix the answers: the entry id and the chosen tree node are both 4711,
    // and object 4711 has main parent 99, which setDest must return. Both edition keys are removed
    // first so no earlier user remains.
    EloComClient() {
        WriteFile(folder_ / "elo.json",
                  R"({"GetEntryId": {"default": 4711}, "SelectView": {"default": 1},)"
                  R"( "DoSelArcTree": {"default": 4711}, "PrepareObjectEx": {"default": 2},)"
                  R"( "objects": {"4711": {"type": 254, "mainParent": 99}}})");
        for (const char* key : kEditionKeys)
            DeleteRegistryKey(RegistryRoot::CurrentUser, key);
    }
    // Removes the edition keys again so no registry state outlives the test.
    ~EloComClient() override {
        for (const char* key : kEditionKeys)
            DeleteRegistryKey(RegistryRoot::CurrentUser, key);
    }

    static constexpr const char* kEditionKeys[] = {"Software\\ELO Digital\\Elo32.1",
                                                   "Software\\ELO Digital\\Elo32.2"};
    // Declared first, so COM is initialised before the folder and environment members and released
    // after them.
    platform::ComApartment com_{platform::ComApartment::Kind::SingleThreaded};
    TempFolder folder_{"qv_elocom"};
    ScopedEnv settings_{"QV_ELO_DOUBLE", folder_.File("elo.json")};
    ScopedEnv calls_{"QV_ELO_DOUBLE_CALLS", folder_.File("calls.txt")};
};

TEST_F(EloComClient, TheLoggedInEditionIsStartedAndADocumentGivesItsFolder) {
    const struct {
        const char* key;
        const char* progId;
        bool professional;
    } editions[] = {{"Software\\ELO Digital\\Elo32.1\\Options", "Elo.professional", true},
                    {"Software\\ELO Digital\\Elo32.2\\Options", "Elo.office", false}};
    // Each edition counts as logged in once ActiveUser is written under its Options key. Elo32.1
    // must yield Elo.professional and Elo32.2 Elo.office.
    for (const auto& edition : editions) {
        SetRegistryText(RegistryRoot::CurrentUser, edition.key, "ActiveUser", "Anna");
        TEloClient client;
        ASSERT_EQ(client.Start(), TEloClient::kStarted) << edition.progId;
        EXPECT_EQ(client.isProf, edition.professional);
        EXPECT_EQ(client.setDest(), 99) << edition.progId;
        const auto calls = ReadCallRecord(folder_.File("calls.txt"));
        ASSERT_FALSE(calls.empty());
        // The last recorded call carries the ProgID, showing which edition was actually created.
        EXPECT_EQ(calls.back().subject, edition.progId);
        std::vector<std::string> lines;
        for (const auto& call : calls)
            lines.push_back(CallText(call));
        EXPECT_THAT(lines, Contains(std::string(edition.progId) +
                                    ".DoSelArcTree(I4=0,BSTR=\"Bitte wählen Sie das "
                                    "Ablageziel\",I4=1,I4=0)"));
        EXPECT_THAT(lines,
                    Contains(std::string(edition.progId) + ".PrepareObjectEx(I4&=4711,I4=0,I4=0)"));
        // Removing the key and the record lets the next edition start with no user and no calls.
        DeleteRegistryKey(RegistryRoot::CurrentUser, edition.key);
        std::filesystem::remove(folder_ / "calls.txt");
    }
    // With both keys gone, Start reports kNoClient and no call reaches the double, so no record
    // file appears.
    TEloClient none;
    EXPECT_EQ(none.Start(), TEloClient::kNoClient);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "calls.txt"));
}

} // namespace
