// The file functions on Windows: names in UTF-8 reach the disk as the same
// characters, files held open elsewhere are replaced or left whole, and
// device names are never taken for files.

#include "common/PathText.h"
#include "common/U_misc.h"
#include "common/platform/AppendFile.h"
#include "common/platform/AtomicFile.h"
#include "common/platform/FileCopy.h"
#include "common/platform/FileNames.h"
#include "common/platform/FileTimes.h"
#include "common/platform/RegularFile.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// The names in the folder as UTF-8, as Windows lists them.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(TextOfPath(entry.path().filename()));
    // Sorted so comparisons do not depend on the order in which Windows lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::string& file) {
    std::string content;
    // Returns whatever was read. A nonzero result fails the current test and names the file.
    EXPECT_EQ(platform::ReadWholeFile(file, content), 0) << file;
    return content;
}

} // namespace

TEST(WindowsFileNames, Utf8NamesRoundTripThroughEveryFunction) {
    const char* const names[] = {
        "Grüße aus Köln.eml",
        "Ελληνικά και русский.txt",
        "請求書 €.pdf",
        "Notiz 🙂.txt",
    };
    // Each name, covering accented Latin, Greek with Cyrillic, CJK with the euro sign, and an
    // emoji outside the basic plane, runs through every function in a fresh folder.
    for (const std::string name : names) {
        SCOPED_TRACE(name);
        const TempFolder temp;
        const std::string file = temp.File(name);
        ASSERT_TRUE(
            platform::WriteFileVerified(file, "erste", platform::CopyDurability::Durable).Ok());
        // The listing shows exactly the UTF-8 input, so the name reached the disk unchanged.
        EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>{name});
        EXPECT_EQ(platform::AppendToFile(file, " Zeile"), platform::AppendResult::Written);
        EXPECT_EQ(ReadAll(file), "erste Zeile");
        EXPECT_EQ(
            platform::ReplaceFileAtomically(file, "zweite", platform::NewFileAccess::OwnerOnly), 0);
        EXPECT_EQ(ReadAll(file), "zweite");

        const platform::FileState state = platform::StateOfEntry(file);
        EXPECT_EQ(state.kind, platform::EntryKind::Regular);
        // 6 is the length of "zweite", the content after the atomic replacement.
        EXPECT_EQ(state.size, 6U);
        EXPECT_NE(state.Identity(), "");
        EXPECT_TRUE(platform::CurrentFileTimes().CreationTime(file).has_value());
        platform::RegularFile regular(file);
        std::string content;
        EXPECT_TRUE(regular.ReadAll(content)) << regular.Error();
        EXPECT_EQ(content, "zweite");

        const std::string copy = temp.File("Kopie " + name);
        const std::string moved = temp.File("Verschoben " + name);
        const std::string linked = temp.File("Zweitname " + name);
        EXPECT_TRUE(platform::CopyFileVerified(file, copy, platform::CopyAccess::AsSource,
                                               platform::CopyDurability::Scratch)
                        .Ok());
        EXPECT_EQ(platform::RenameNoReplace(file, moved).outcome, platform::RenameOutcome::Done);
        // Rename and hard link keep the file identity captured before, so they name the same file
        // rather than a copy.
        EXPECT_EQ(platform::FileIdentity(moved), state.Identity()) << "a rename keeps the file";
        EXPECT_EQ(platform::LinkNoReplace(moved, linked), 0);
        EXPECT_EQ(platform::FileIdentity(linked), state.Identity());
        EXPECT_EQ(
            NamesIn(temp.Path()),
            (std::vector<std::string>{"Kopie " + name, "Verschoben " + name, "Zweitname " + name}));
        for (const auto& gone : {copy, moved, linked})
            EXPECT_EQ(platform::RemoveName(gone), 0);

        const platform::NewFile unique =
            platform::CreateUniqueFile(temp.Path().string(), name, ".tmp");
        ASSERT_EQ(unique.error, 0);
        // rfind at position 0 is a prefix test: the unique file's name starts with the given name.
        EXPECT_EQ(TextOfPath(PathFromText(unique.path).filename()).rfind(name, 0), 0U);
        EXPECT_EQ(platform::StateOfEntry(unique.path).kind, platform::EntryKind::Regular);
    }
}

TEST(WindowsFileNames, RenamesAndSecondNamesNeverReplace) {
    const TempFolder temp;
    const std::string from = temp.File("von.eml");
    const std::string to = temp.File("nach.eml");
    WriteFile(temp / "von.eml", "neu");
    WriteFile(temp / "nach.eml", "alt");
    // An existing target gives TargetExists with EEXIST, linking gives EEXIST, and "nach.eml"
    // keeps "alt". A missing source gives Failed.
    const auto renamed = platform::RenameNoReplace(from, to);
    EXPECT_EQ(renamed.outcome, platform::RenameOutcome::TargetExists);
    EXPECT_EQ(renamed.error, EEXIST);
    EXPECT_EQ(platform::LinkNoReplace(from, to), EEXIST);
    EXPECT_EQ(ReadFile(temp / "nach.eml"), "alt");
    EXPECT_EQ(platform::RenameNoReplace(temp.File("fehlt"), temp.File("x")).outcome,
              platform::RenameOutcome::Failed);
    // A read-only file loses its name like any other; a folder does not.
    fs::permissions(temp / "von.eml", fs::perms::owner_read);
    EXPECT_EQ(platform::RemoveName(from), 0);
    EXPECT_FALSE(fs::exists(temp / "von.eml"));
    fs::create_directory(temp / "ordner");
    // RemoveName refuses a folder with a nonzero result and leaves the folder in place.
    EXPECT_NE(platform::RemoveName(temp.File("ordner")), 0);
    EXPECT_TRUE(fs::is_directory(temp / "ordner"));
}

// The C++ streams open files without FILE_SHARE_DELETE, as many Windows
// programs do: such a file can be read beside them but not replaced.
TEST(WindowsSharing, AFileHeldOpenWithoutDeleteSharingIsLeftWhole) {
    const TempFolder temp;
    const std::string file = temp.File("Config.xml");
    WriteFile(temp / "Config.xml", "<alt/>");
    {
        std::ifstream holder(temp / "Config.xml");
        ASSERT_TRUE(holder.is_open());
        // The replacement is denied while holder is open, yet reading and appending beside it
        // still succeed.
        const int error =
            platform::ReplaceFileAtomically(file, "<neu/>", platform::NewFileAccess::Readable);
        EXPECT_NE(error, 0);
        EXPECT_TRUE(platform::IsAccessDenied(error)) << platform::SystemErrorText(error);
        EXPECT_EQ(ReadAll(file), "<alt/>") << "the reader beside it works";
        EXPECT_EQ(platform::AppendToFile(file, "\n"), platform::AppendResult::Written);
    }
    // The failed replacement leaves no temporary file. Once holder is closed, the same replacement
    // succeeds.
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>{"Config.xml"})
        << "no temporary file remains";
    EXPECT_EQ(ReadFile(temp / "Config.xml"), "<alt/>\n");
    EXPECT_EQ(platform::ReplaceFileAtomically(file, "<neu/>", platform::NewFileAccess::Readable),
              0);
    EXPECT_EQ(ReadFile(temp / "Config.xml"), "<neu/>");
}

// The platform layer's own readers share everything, so that the service
// never stands in the way of a replacement or a log rotation.
TEST(WindowsSharing, OwnReadersLetOthersReplaceAndRemove) {
    const TempFolder temp;
    const std::string file = temp.File("post.eml");
    WriteFile(temp / "post.eml", "alter Inhalt");
    platform::RegularFile reader(file);
    ASSERT_TRUE(reader.Ok()) << reader.Error();
    // Replacing succeeds while reader is open. reader still sees the old content afterwards.
    EXPECT_EQ(platform::ReplaceFileAtomically(file, "neu", platform::NewFileAccess::OwnerOnly), 0);
    EXPECT_EQ(ReadFile(temp / "post.eml"), "neu");
    std::string content;
    EXPECT_TRUE(reader.ReadAll(content));
    EXPECT_EQ(content, "alter Inhalt") << "the open file is the old one";

    platform::RegularFile second(file);
    ASSERT_TRUE(second.Ok());
    // A second open reader does not block renaming or removing the name.
    EXPECT_EQ(platform::RenameNoReplace(file, temp.File("rotiert.eml")).outcome,
              platform::RenameOutcome::Done);
    EXPECT_EQ(platform::RemoveName(temp.File("rotiert.eml")), 0);
}

TEST(WindowsDeviceNames, AreNeverReadOrWrittenAsFiles) {
    const TempFolder temp;
    // Device names are refused with or without an extension and in any case.
    for (const char* device : {"NUL", "con.eml", "COM1.txt"}) {
        SCOPED_TRACE(device);
        const platform::RegularFile file(temp.File(device));
        EXPECT_FALSE(file.Ok());
        // The final listing shows SafeFileName prefixing "_": "_NUL", "_con.eml" and "_COM1.txt".
        const std::string safe = SafeFileName(device);
        ASSERT_TRUE(platform::WriteFileVerified(temp.File(safe), "Inhalt",
                                                platform::CopyDurability::Scratch)
                        .Ok());
        EXPECT_EQ(ReadFile(temp / safe), "Inhalt");
    }
    EXPECT_EQ(NamesIn(temp.Path()), (std::vector<std::string>{"_COM1.txt", "_NUL", "_con.eml"}));
}

TEST(WindowsFolders, MissingFoldersAndFoldersInPlaceOfFilesAreTold) {
    const TempFolder temp;
    // A missing parent folder gives FolderMissing instead of creating it.
    EXPECT_EQ(platform::AppendToFile(temp.File("fehlt\\log.txt"), "x"),
              platform::AppendResult::FolderMissing);
    fs::create_directory(temp / "ordner");
    std::string content;
    // A folder where a file is expected gives EISDIR to reading and replacing, and EINVAL with
    // kind Directory to RegularFile.
    EXPECT_EQ(platform::ReadWholeFile(temp.File("ordner"), content), EISDIR);
    EXPECT_EQ(platform::ReplaceFileAtomically(temp.File("ordner"), "x",
                                              platform::NewFileAccess::OwnerOnly),
              EISDIR);
    EXPECT_EQ(platform::KindOfEntry(temp.File("ordner")), platform::EntryKind::Directory);
    const platform::RegularFile folder(temp.File("ordner"));
    EXPECT_EQ(folder.ErrorNumber(), EINVAL);
    EXPECT_EQ(folder.Kind(), platform::EntryKind::Directory);
    // A unique folder is created inside the given folder. In a missing folder, unique file
    // creation gives ENOENT.
    const platform::NewFile unique = platform::CreateUniqueFolder(temp.File("ordner"), "qv_");
    ASSERT_EQ(unique.error, 0);
    EXPECT_TRUE(fs::is_directory(PathFromText(unique.path)));
    EXPECT_EQ(platform::CreateUniqueFile(temp.File("fehlt"), "a", ".b").error, ENOENT);
}
