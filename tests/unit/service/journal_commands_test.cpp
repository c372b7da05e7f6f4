// The journal commands of the service program (--journal, --forget,
// --resolve) when there is no journal yet: they say so and create none.

#include "service/JournalCommands.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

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

} // namespace
} // namespace qv
