// The journal commands of the service program (--journal, --forget,
// --resolve): without a journal they say so and create none; the listing of
// a document in doubt.

#include "journal/ImportJournal.h"
#include "service/JournalCommands.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using testing::HasSubstr;

namespace qv {
namespace {

TEST(JournalCommands, AMissingJournalIsSaidPlainlyAndNotCreated) {
    const test::TempFolder folder("qv_journal_commands");
    const std::string file = folder.File("journal.sqlite");
    const std::string noElement =
        "Es gibt noch kein Importjournal (" + file + "), also auch kein Element 3.\n";
    using Command = std::function<int(std::ostream&, std::ostream&)>;
    const struct {
        const char* what;
        Command command;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"--journal",
         [&](std::ostream& out, std::ostream& err) { return ShowJournal(file, out, err); }, 0,
         "Es gibt noch kein Importjournal (" + file +
             "): noch kein Importlauf hat etwas archiviert.\n",
         ""},
        {"--forget",
         [&](std::ostream& out, std::ostream& err) {
             return ForgetJournalElement(file, 3, out, err);
         },
         1, "", noElement},
        {"--resolve",
         [&](std::ostream& out, std::ostream& err) {
             return ResolveJournalElement(file, 3, 17, out, err);
         },
         1, "", noElement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(c.command(out, err), c.exitCode);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

// A document whose storing got no answer is listed with what the archive is
// searched for; the values of one line are joined by "¶", as in the mask.
TEST(JournalCommands, ADocumentInDoubtShowsWhatIsSearchedFor) {
    const test::TempFolder folder("qv_journal_commands");
    const std::string file = folder.File("journal.sqlite");
    {
        TImportJournal journal(file);
        ArchiveFingerprint fingerprint;
        fingerprint.folderId = 4711;
        fingerprint.shortName = "Rechnung";
        fingerprint.maskId = 2;
        fingerprint.fileSize = 1234;
        fingerprint.indexLines = {{1, "An", {"a@example.de", "b@example.de"}}};
        journal.BeginStore({"eMails", "id-1"}, {"Rechnung", "hans@example.de", "01.03.2026"},
                           "hash", "a.pdf", fingerprint);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ShowJournal(file, out, err), 0) << err.str();
    EXPECT_THAT(out.str(),
                HasSubstr("      gesucht wird: Ordner 4711, Kurzbezeichnung \"Rechnung\", Maske 2, "
                          "1234 Bytes\n      Indexzeilen: 1 \"An\" = "
                          "\"a@example.de¶b@example.de\"\n"));
}

} // namespace
} // namespace qv
