// Moves and deletes cut short (the program killed between the renames of an
// element's file and its sidecar): the next listing of the folder finishes or
// undoes them, so a mail never stays apart from its sidecar.

#include "DavidTestStore.h"
#include "common/platform/FileNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace qv;
using namespace qv::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Simulates a move or delete of one inbox mail that was killed midway, by placing its file, move
// note or set-aside sidecar by hand. It then lists Posteingang and checks the files left in each
// folder and the note the listing gives. A move note is acted on only when its folder lies inside
// the archive and its file identity matches. A read-only store only reports, and a directory
// reached through a link counts as no folder.
constexpr std::int32_t kAll = -1;
constexpr char kMail[] = "01_Rechnung.eml";
constexpr char kSidecar[] = "01_Rechnung.eml.dvinfo";

// The note a move leaves in the source folder until both files have arrived.
void WriteMoveNote(const fs::path& source, const std::string& target, const std::string& name,
                   const std::string& fileId) {
    // Three lines, target folder, element name and file identity, in a hidden file named after
    // kMail.
    WriteFile(source / (std::string(".") + kMail + ".moving"), target + "\n" + name + "\n" + fileId + "\n");
}

std::vector<std::string> ElementNames(TDvApiWrapper& david, const std::string& folder) {
    david.FillItemList(folder, kAll, "");
    std::vector<std::string> names;
    // FillItemList runs first, so any interrupted operation in the folder is settled before the
    // entries are read directly.
    const auto entries = david.GetArchive(folder)->GetArchiveEntries(kAll);
    for (std::int32_t i = 0; i < entries->Count(); ++i)
        names.push_back(entries->Item(i)->Subject());
    return names;
}

struct CrashState {
    const char* what;
    // Leaves the store as the program left it when it was killed.
    std::function<void(const TempStore&)> make;
    std::vector<std::string> inbox; // files of the element left in Posteingang
    std::vector<std::string> done;  // files in Erledigt
    const char* line;               // the listing's note, "" for none
};

// The identity is taken before the rename, so the note matches the file now in Erledigt while the
// sidecar stays behind.
void MovedFileOnly(const TempStore& store) {
    const fs::path file = store.Archive("Posteingang") / kMail;
    const std::string id = platform::FileIdentity(file.string());
    WriteMoveNote(store.Archive("Posteingang"), "Erledigt", kMail, id);
    fs::rename(file, store.Archive("Erledigt") / kMail);
}

} // namespace

TEST(DvStoreRepair, AnInterruptedMoveOrDeleteIsMadeWholeAtTheNextListing) {
    const CrashState cases[] = {
        {"killed between the two renames of a move: the sidecar follows", MovedFileOnly,
         {}, {kMail, kSidecar}, "wurde abgeschlossen (Zusatzdatei nachgezogen)."},
        {"the sidecar cannot follow (its name is taken there): the file comes back",
         [](const TempStore& store) {
             MovedFileOnly(store);
             WriteFile(store.Archive("Erledigt") / kSidecar, "fremd");
         },
         {kMail, kSidecar}, {kSidecar}, "wurde rückgängig gemacht."},
        {"killed before the first rename: only the note goes",
         [](const TempStore& store) {
             const fs::path file = store.Archive("Posteingang") / kMail;
             WriteMoveNote(store.Archive("Posteingang"), "Erledigt", kMail,
                           platform::FileIdentity(file.string()));
         },
         {kMail, kSidecar}, {}, ""},
        {"killed while the file had two names: the second one goes",
         [](const TempStore& store) {
             const fs::path file = store.Archive("Posteingang") / kMail;
             WriteMoveNote(store.Archive("Posteingang"), "Erledigt", kMail,
                           platform::FileIdentity(file.string()));
             // A hard link gives the same file a name in both folders; the repair drops the name
             // in Erledigt.
             fs::create_hard_link(file, store.Archive("Erledigt") / kMail);
         },
         {kMail, kSidecar}, {}, "wurde rückgängig gemacht."},
        {"a note naming a folder outside the archive moves nothing",
         [](const TempStore& store) {
             const fs::path file = store.Archive("Posteingang") / kMail;
             const std::string id = platform::FileIdentity(file.string());
             WriteMoveNote(store.Archive("Posteingang"), "../..", kMail, id);
             fs::rename(file, store.Archive("Erledigt") / kMail);
         },
         {kSidecar}, {kMail}, ""},
        {"a note naming another file moves nothing",
         [](const TempStore& store) {
             // "1:2" does not match kMail's identity, so the note is not acted on and the moved
             // file stays in Erledigt.
             WriteMoveNote(store.Archive("Posteingang"), "Erledigt", kMail, "1:2");
             fs::rename(store.Archive("Posteingang") / kMail, store.Archive("Erledigt") / kMail);
         },
         {kSidecar}, {kMail}, ""},
        {"killed after the sidecar of a delete was set aside: it comes back",
         [](const TempStore& store) {
             // The dot-prefixed .deleting name marks a sidecar set aside by a delete.
             fs::rename(store.Archive("Posteingang") / kSidecar,
                        store.Archive("Posteingang") / (std::string(".") + kSidecar + ".deleting"));
         },
         {kMail, kSidecar}, {}, "wurde rückgängig gemacht; das Element ist wieder vollständig."},
        {"killed after the file of a delete was removed: the sidecar goes too",
         [](const TempStore& store) {
             fs::rename(store.Archive("Posteingang") / kSidecar,
                        store.Archive("Posteingang") / (std::string(".") + kSidecar + ".deleting"));
             fs::remove(store.Archive("Posteingang") / kMail);
         },
         {}, {}, "Das unterbrochene Löschen von"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempStore store;
        c.make(store);
        TDvApiWrapper david(store.Factory());
        // Listing Posteingang triggers the repair; Erledigt is only inspected on disk.
        david.FillItemList("Posteingang", kAll, "");
        if (std::string(c.line).empty())
            EXPECT_THAT(david.ListingNotes(), IsEmpty());
        else
            EXPECT_THAT(david.ListingNotes(), ElementsAre(::testing::HasSubstr(c.line)));
        std::vector<std::string> inbox;
        // Only this element's files, hidden note and parked sidecar are kept, so a leftover note
        // would show up in inbox.
        for (const auto& name : FileNamesIn(store.Archive("Posteingang")))
            if (name.starts_with(kMail) || name.starts_with(std::string(".") + kMail))
                inbox.push_back(name);
        EXPECT_EQ(inbox, c.inbox) << "no note or parked sidecar stays behind either";
        std::vector<std::string> done = FileNamesIn(store.Archive("Erledigt"));
        std::erase(done, ".gitkeep");
        EXPECT_EQ(done, c.done);
        // A kSidecar is never listed as an element of its own.
        EXPECT_EQ(david.Count(), c.inbox.empty() ? 6 : 7);
    }
}

TEST(DvStoreRepair, AReadOnlyListingReportsAnInterruptedMoveAndLeavesItAlone) {
    TempStore store;
    MovedFileOnly(store);
    const auto before = FileNamesIn(store.Archive("Posteingang"));
    // Factory(true) opens the store read-only: the listing notes the half-finished move and leaves
    // every file in place.
    TDvApiWrapper david(store.Factory(true));
    david.FillItemList("Posteingang", kAll, "");
    EXPECT_THAT(david.ListingNotes(),
                ElementsAre(::testing::HasSubstr("der nächste Importlauf bringt es in Ordnung")));
    EXPECT_EQ(FileNamesIn(store.Archive("Posteingang")), before);
    EXPECT_THAT(FileNamesIn(store.Archive("Erledigt")), ::testing::Contains(kMail));
}

TEST(DvStoreRepair, AFinishedMoveOrDeleteLeavesNothingBehind) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto inbox = david.GetArchive("Posteingang");
    const auto entries = inbox->GetArchiveEntries(kAll);
    // Transfer and Delete called on entries directly, outside FillItemList, must also leave no
    // hidden file in the source folder.
    entries->Item(0)->Transfer(*david.GetArchive("Erledigt"));
    entries->Item(3)->Delete();
    for (const auto& name : FileNamesIn(store.Archive("Posteingang")))
        EXPECT_FALSE(name.starts_with(".")) << name;
    EXPECT_THAT(ElementNames(david, "Erledigt"), ElementsAre("Rechnung März 2026 für Größe XL"));
}

TEST(DvStoreRepair, FoldersReachedThroughALinkAreNoDavidFolders) {
    TempStore store;
    fs::create_directories(store.Root() / "draussen");
    WriteFile(store.Root() / "draussen" / "geheim.eml", MakeMail("Geheim", "x"));
    // The symlink inside Posteingang leads outside the archive, so it is not listed as a
    // subfolder, not found by GetArchive and not listed for elements.
    fs::create_directory_symlink(store.Root() / "draussen", store.Archive("Posteingang/Link"));
    TDvApiWrapper david(store.Factory());
    const auto folders = david.GetArchive("Posteingang")->Archives();
    ASSERT_EQ(folders->Count(), 1);
    EXPECT_EQ(folders->Item(0)->DisplayName(), "Unterordner");
    EXPECT_EQ(david.GetArchive("Posteingang/Link"), nullptr);
    david.FillItemList("Posteingang/Link", kAll, "");
    EXPECT_EQ(david.Count(), 0);
}
