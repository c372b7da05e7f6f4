// The temporary root keeps clear of folders whose content exists nowhere else,
// and a profile's folder is emptied only when the service created it.

#include "service/TempFolders.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace qv {
namespace {

namespace fs = std::filesystem;

// TempRootRefusal returns a German reason when the temp root equals a guarded folder, lies inside
// one or contains one, and nothing otherwise. ".." is resolved and symlinks are followed before
// comparing. Matching is by whole component, so "davidson" is not inside "david". Lying inside the
// folder flagged false (config) is allowed, being it is not. The entry with an empty path refuses
// none of these cases.
TEST(TempRoot, RefusedWhenItIsContainsOrLiesInsideAGuardedFolder) {
    test::TempFolder base;
    const fs::path b = base.Path();
    fs::create_directories(b / "david/archive");
    fs::create_directory_symlink(b / "david/archive", b / "link-to-archive");
    const std::vector<GuardedFolder> guarded{
        {"der David-Ablage", (b / "david").string(), true},
        {"der Konfiguration", (b / "config").string(), false},
        {"des Dienststatus", "", false},
    };
    const struct {
        fs::path temp;
        std::string refusal; // empty: allowed
    } cases[] = {
        {b / "temp", ""},
        {b / "config/temp", ""},
        {b / "david", "ist zugleich der Ordner der David-Ablage"},
        {b / "david/", "ist zugleich der Ordner der David-Ablage"},
        {b / "david/archive/Eingang", "liegt im Ordner der David-Ablage"},
        {b / "temp/../david/x", "liegt im Ordner der David-Ablage"},
        {b / "link-to-archive", "liegt im Ordner der David-Ablage"},
        {b, "enthält den Ordner der David-Ablage"},
        {b / "config", "ist zugleich der Ordner der Konfiguration"},
        {b / "davidson", ""},
    };
    for (const auto& c : cases) {
        const auto refusal = TempRootRefusal(c.temp.string(), guarded);
        if (c.refusal.empty())
            EXPECT_FALSE(refusal) << c.temp << ": " << refusal.value_or("");
        else
            EXPECT_THAT(refusal.value_or(""), HasSubstr(c.refusal)) << c.temp;
    }
}

// PrepareProfileTempFolder returns nothing on success and a reason otherwise. A missing folder is
// created along with its parent and marked with kTempFolderMark. A marked folder is emptied except
// for its mark, subfolders included. An unmarked folder with content is refused and left
// untouched. An empty unmarked folder is taken over by marking it.
TEST(ProfileTempFolder, OnlyAFolderMarkedAsTheServicesOwnIsEmptied) {
    test::TempFolder base;
    const fs::path folder = base.Path() / "neu/eMails";
    const auto mark = folder / kTempFolderMark;

    EXPECT_FALSE(PrepareProfileTempFolder(folder.string()));
    EXPECT_TRUE(fs::is_regular_file(mark)) << "created and marked";

    fs::create_directories(folder / "alt");
    test::WriteFile(folder / "alt/rest.eml", "x");
    test::WriteFile(folder / "rest.pdf", "x");
    EXPECT_FALSE(PrepareProfileTempFolder(folder.string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "emptied but for its mark";

    const fs::path foreign = base.Path() / "fremd";
    fs::create_directories(foreign);
    test::WriteFile(foreign / "wichtig.txt", "x");
    EXPECT_THAT(PrepareProfileTempFolder(foreign.string()).value_or(""),
                HasSubstr("wurde nicht von qv_Inbridge angelegt und ist nicht leer"));
    EXPECT_TRUE(fs::exists(foreign / "wichtig.txt"));

    // A symlink to a folder and a plain file both count as not a folder. The link is refused
    // although its target is a valid marked folder.
    const fs::path link = base.Path() / "verweis";
    fs::create_directory_symlink(folder, link);
    test::WriteFile(base.Path() / "datei", "x");
    for (const fs::path& notAFolder : {link, base.Path() / "datei"})
        EXPECT_THAT(PrepareProfileTempFolder(notAFolder.string()).value_or(""),
                    HasSubstr("ist kein Ordner"))
            << notAFolder;

    const fs::path empty = base.Path() / "leer";
    fs::create_directories(empty);
    EXPECT_FALSE(PrepareProfileTempFolder(empty.string()));
    EXPECT_TRUE(fs::is_regular_file(empty / kTempFolderMark)) << "an empty folder is taken over";
}

} // namespace
} // namespace qv
