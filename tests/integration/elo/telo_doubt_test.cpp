// TElo when a storing request gets no answer of its own: which outcomes leave
// the document in doubt, that such a request leaves only once, and how a
// search of the archive settles the doubt.

#include "elo/U_ELO.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ForwardingProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Outcome = TElo::Lookup::Outcome;

constexpr std::int32_t kInbox = 100;
constexpr std::int32_t kInvoiceMask = 2;

class TEloDoubtTest : public ::testing::Test {
protected:
    void Connect(TElo& elo, const std::string& ixUrl, long timeoutSec = 20) {
        elo::HttpSettings settings;
        settings.timeoutSec = timeoutSec;
        elo.SetHttpSettings(settings);
        elo.SetIXUrl(ixUrl);
        elo.SetUsername("Administrator");
        elo.SetPassword("elo");
        std::string error;
        ASSERT_TRUE(elo.Login(error)) << error;
        elo.MaskId = kInvoiceMask;
        elo.IndexVals = {{0, "Müller GmbH"}, {1, "R-2026-17"}};
    }

    // Imports `content` as "rechnung.pdf"; what the journal would record is
    // kept in `fingerprint_`. True when it succeeded.
    bool Import(TElo& elo, const std::string& shortName = "Rechnung 17") {
        const std::string path = folder_.File("rechnung.pdf");
        test::WriteFile(path, "%PDF-Rechnung");
        elo.SetCheckinEvents({[this](const ArchiveFingerprint& f) { fingerprint_ = f; }, {}});
        std::string error;
        std::int32_t objId = 0;
        const bool ok = elo.ImportDocs(kInbox, shortName, "", path, error, objId);
        return ok && error.empty();
    }

    std::vector<std::int32_t> StoredIds() {
        std::vector<std::int32_t> ids;
        for (const auto& entry : standin_->Entries())
            ids.push_back(entry.objId);
        return ids;
    }

    // A fresh stand-in, with an empty archive.
    void StartStandin() { standin_ = std::make_unique<test::StandinProcess>(); }
    void SetUp() override { StartStandin(); }

    std::unique_ptr<test::StandinProcess> standin_;
    const test::TempFolder folder_{"telo_doubt"};
    ArchiveFingerprint fingerprint_;
};

TEST_F(TEloDoubtTest, OnlyTheCallsOwnAnswerDecidesAndTheArchiveSettlesTheRest) {
    struct Case {
        const char* rule;
        bool stored;  // the server acted on the request
        bool inDoubt; // the client cannot know that it did not
    } const cases[] = {
        {"checkinDocEnd:1:after-500", true, true},
        {"checkinDocEnd:1:after-502", true, true},
        {"checkinDocEnd:1:after-504", true, true},
        {"checkinDocEnd:1:after-html500", true, true},
        {"checkinDocEnd:1:after-html200", true, true},
        {"checkinDocEnd:1:after-empty200", true, true},
        {"checkinDocEnd:1:after-drop", true, true},
        {"checkinDocEnd:1:after-delay:3000", true, true}, // past the 1 s timeout
        {"checkinDocEnd:1:drop", false, true},
        {"upload:1:after-502", false, true},
        // The server's own refusal: nothing stored, nothing to look for.
        {"checkinDocEnd:1:fault", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        StartStandin();
        TElo elo;
        Connect(elo, standin_->IxUrl(), 1);
        standin_->SetFaults({c.rule});
        EXPECT_FALSE(Import(elo));
        EXPECT_EQ(elo.LastCheckinInDoubt(), c.inDoubt);
        EXPECT_THAT(StoredIds(), testing::SizeIs(c.stored ? 1 : 0));

        standin_->SetFaults({});
        const TElo::Lookup lookup = elo.FindStoredDocument(fingerprint_);
        EXPECT_EQ(lookup.outcome, c.stored ? Outcome::Found : Outcome::NotFound)
            << lookup.errorText;
        EXPECT_EQ(lookup.objIds, StoredIds());
    }
}

TEST_F(TEloDoubtTest, ACheckinLeavesOnceThroughAGatewayThatDropsItsAnswer) {
    // The gateway forwards the check-in, the server stores the document, the
    // answer never comes back. A client that sent it again on a new
    // connection would store it twice (or, here, be refused).
    const test::ForwardingProxy gateway(standin_->Port(), "Rechnung 17");
    TElo elo;
    Connect(elo, "http://127.0.0.1:" + std::to_string(gateway.Port()) + "/ix-Archiv/");
    ASSERT_TRUE(Import(elo, "Vorlauf")) << "connections are open and kept";

    EXPECT_FALSE(Import(elo));
    EXPECT_EQ(gateway.Forwarded("checkinDocEnd"), 2) << "one per import";
    EXPECT_TRUE(elo.LastCheckinInDoubt());
    EXPECT_THAT(StoredIds(), testing::SizeIs(2));
    const TElo::Lookup lookup = elo.FindStoredDocument(fingerprint_);
    EXPECT_EQ(lookup.outcome, Outcome::Found);
    EXPECT_EQ(lookup.objIds, std::vector<std::int32_t>{StoredIds().back()});
}

TEST_F(TEloDoubtTest, TheSearchMatchesNameMaskIndexLinesAndSize) {
    TElo elo;
    Connect(elo, standin_->IxUrl());
    ASSERT_TRUE(Import(elo));
    const ArchiveFingerprint sent = fingerprint_;
    EXPECT_EQ(sent.folderId, kInbox);
    EXPECT_EQ(sent.maskId, kInvoiceMask);
    EXPECT_EQ(sent.fileSize, 13);
    // The two lines set, the server's prefill and the file name.
    ASSERT_EQ(sent.indexLines.size(), 4u);
    EXPECT_EQ(sent.indexLines.back().values, std::vector<std::string>{"rechnung.pdf"});

    const auto differing = [&](auto change) {
        ArchiveFingerprint f = sent;
        change(f);
        return elo.FindStoredDocument(f).outcome;
    };
    EXPECT_EQ(differing([](ArchiveFingerprint&) {}), Outcome::Found);
    EXPECT_EQ(differing([](ArchiveFingerprint& f) { f.shortName += "x"; }), Outcome::NotFound);
    EXPECT_EQ(differing([](ArchiveFingerprint& f) { f.maskId = 5; }), Outcome::NotFound);
    EXPECT_EQ(differing([](ArchiveFingerprint& f) { f.fileSize += 1; }), Outcome::NotFound);
    EXPECT_EQ(differing([](ArchiveFingerprint& f) { f.indexLines[1].values = {"R-2026-18"}; }),
              Outcome::NotFound);
    // Blanks around a value do not count: a server may trim them.
    EXPECT_EQ(differing([](ArchiveFingerprint& f) { f.indexLines[0].values = {" Müller GmbH "}; }),
              Outcome::Found);

    // The same document stored once more: this session listed the folder
    // before, and finds what it stored itself no more; the next session
    // finds two candidates and names both.
    ASSERT_TRUE(Import(elo));
    EXPECT_EQ(elo.FindStoredDocument(sent).outcome, Outcome::Found);
    TElo next;
    Connect(next, standin_->IxUrl());
    const TElo::Lookup twice = next.FindStoredDocument(sent);
    EXPECT_EQ(twice.outcome, Outcome::Several);
    EXPECT_EQ(twice.objIds, StoredIds());

    // A folder that is not there: the search fails, with the server's word.
    ArchiveFingerprint nowhere = sent;
    nowhere.folderId = 987654;
    const TElo::Lookup failed = elo.FindStoredDocument(nowhere);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_THAT(failed.errorText, testing::HasSubstr("Eintrag nicht gefunden"));
    EXPECT_THAT(failed.objIds, IsEmpty());
}

} // namespace
} // namespace qv
