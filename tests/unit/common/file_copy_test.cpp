// Verified copies: whole, with the permissions asked for, or not there at all.

#include "common/platform/FileCopy.h"
#include "tests/support/platform/SpecialFiles.h"
#include "tests/unit/common/TestEnv.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

using namespace qv;
using namespace qv::test;
using platform::CopyAccess;
using platform::CopyDurability;

namespace {

// kOwnerOnly is read and write for the owner alone, and kReadable adds read for group and others.
// These are the exact bits expected after an OwnerOnly copy and after an AsSource copy of a source
// set to kReadable.
constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kReadable = kOwnerOnly | fs::perms::group_read | fs::perms::others_read;
// Every expected disk-full message ends with this text, after the byte counts. The tests compare
// whole strings, so it must match the text the simulated disk reports character for character.
constexpr std::string_view kDiskFull = "Kein Speicherplatz mehr auf dem Datenträger";

// More than one chunk of the copy loop, and not a multiple of it.
std::string LargeContent() {
    // Numbered lines are appended until the text reaches 300 KiB (307200 bytes). The last line
    // carries it past that size. The \r\n endings mean any line-ending translation during the copy
    // shows up as a content mismatch.
    std::string content;
    for (int i = 0; content.size() < 300 * 1024; ++i)
        content += "Zeile " + std::to_string(i) + "\r\n";
    return content;
}

// Masking with fs::perms::mask drops bits outside the permission set, such as perms::unknown, so
// the result compares directly with kOwnerOnly and kReadable. fs::status follows links.
fs::perms PermissionsOf(const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::mask;
}

} // namespace

// There are three targets. "neu" does not exist yet. "alt" already exists with longer content and
// every permission bit set, so it must be replaced in full and narrowed to owner-only.
// "wie_quelle" takes the source's permissions and its time.
TEST(CopyFileVerified, CopiesEveryByteWithThePermissionsAskedFor) {
    TempFolder temp;
    const std::string content = LargeContent();
    WriteFile(temp / "quelle", content);
    fs::permissions(temp / "quelle", kReadable);
    // The source is set 48 hours into the past, so a copy that keeps the source's time can be told
    // apart from one stamped at copy time.
    const auto sourceTime = fs::last_write_time(temp / "quelle") - std::chrono::hours(48);
    fs::last_write_time(temp / "quelle", sourceTime);
    WriteFile(temp / "alt", "ein längerer alter Inhalt, der ersetzt wird" + content);
    fs::permissions(temp / "alt", fs::perms::all);
    const struct {
        const char* target;
        CopyAccess access;
        fs::perms permissions;
    } cases[] = {
        {"neu", CopyAccess::OwnerOnly, kOwnerOnly},
        {"alt", CopyAccess::OwnerOnly, kOwnerOnly},
        {"wie_quelle", CopyAccess::AsSource, kReadable},
    };
    // Durable is used only for the AsSource case, so one loop exercises both durability modes.
    for (const auto& c : cases) {
        const auto copied = platform::CopyFileVerified(
            (temp / "quelle").string(), (temp / c.target).string(), c.access,
            c.access == CopyAccess::AsSource ? CopyDurability::Durable : CopyDurability::Scratch);
        EXPECT_TRUE(copied.Ok()) << c.target << ": " << copied.text;
        // A successful result carries an empty text, not only an Ok status.
        EXPECT_EQ(copied.text, "");
        EXPECT_EQ(ReadFile(temp / c.target), content) << c.target;
        // Permission bits are compared only where kPosixFiles holds; the content and time checks
        // run everywhere.
        if (kPosixFiles) {
            EXPECT_EQ(PermissionsOf(temp / c.target), c.permissions) << c.target;
        }
        // A move keeps the file's time, which David shows for elements without a date.
        EXPECT_EQ(fs::last_write_time(temp / c.target) == sourceTime,
                  c.access == CopyAccess::AsSource)
            << c.target;
    }
    // WriteFileVerified takes the content directly rather than a source file, and no access mode
    // is passed. The file it creates is still expected to end up owner-only.
    const auto written = platform::WriteFileVerified((temp / "geschrieben").string(), content,
                                                     CopyDurability::Durable);
    EXPECT_TRUE(written.Ok()) << written.text;
    EXPECT_EQ(ReadFile(temp / "geschrieben"), content);
    if (kPosixFiles) {
        EXPECT_EQ(PermissionsOf(temp / "geschrieben"), kOwnerOnly);
    }
}

// Each free-space limit is tried with both a copy and a write. Each must fail with ENOSPC, must
// leave no target, including one that existed before, and must name the bytes written out of the
// total.
TEST(CopyFileVerified, AFullDiskLeavesNoTargetAndSaysWhatWasLost) {
    TempFolder temp;
    const std::string content = LargeContent();
    const std::string source = (temp / "quelle").string();
    const std::string target = (temp / "ziel").string();
    WriteFile(source, content);
    // The simulated disk accepts exactly `free` bytes, so that count is what the message reports
    // as done. For example, with 1000 free bytes the message contains "(1000 von <size> Bytes): ".
    const std::string of = " von " + std::to_string(content.size()) + " Bytes): ";
    // The three limits are no space at all, a partial write, and content.size() - 1, which leaves
    // only the last byte missing.
    for (const std::uint64_t free : {std::uint64_t{0}, std::uint64_t{1000}, content.size() - 1}) {
        const std::string done = std::to_string(free);
        // The old target is recreated before each round. A failed copy must then remove a file
        // that was there before, not merely avoid creating one.
        WriteFile(target, "ein Ziel, das es schon gab");
        {
            // The simulated full disk lasts only as long as this scoped object. The braces end it
            // before the existence checks.
            const platform::SimulatedDiskFull disk(free);
            const auto copied = platform::CopyFileVerified(source, target, CopyAccess::OwnerOnly,
                                                           CopyDurability::Scratch);
            EXPECT_EQ(copied.error, ENOSPC) << free;
            EXPECT_EQ(copied.text, "Die Datei " + source + " wurde nur unvollständig nach " +
                                       target + " kopiert (" + done + of + std::string(kDiskFull));
        }
        EXPECT_FALSE(fs::exists(target)) << free;
        {
            const platform::SimulatedDiskFull disk(free);
            const auto written =
                platform::WriteFileVerified(target, content, CopyDurability::Scratch);
            EXPECT_EQ(written.error, ENOSPC) << free;
            EXPECT_EQ(written.text, "Die Datei " + target +
                                        " wurde nur unvollständig geschrieben (" + done + of +
                                        std::string(kDiskFull));
        }
        EXPECT_FALSE(fs::exists(target)) << free;
        // Failed copies and writes never touch the source.
        EXPECT_EQ(ReadFile(source), content);
    }
    // After every SimulatedDiskFull object is destroyed, the same copy succeeds.
    EXPECT_TRUE(
        platform::CopyFileVerified(source, target, CopyAccess::OwnerOnly, CopyDurability::Scratch)
            .Ok())
        << "the simulated disk is gone with its object";
}

// Each case pairs a failure with its errno and full message. A missing source is reported as
// unreadable, a missing target folder as not creatable under the target's name, and a copy onto
// itself as EINVAL with a message of its own.
TEST(CopyFileVerified, ReportsWhatCannotBeReadOrCreated) {
    TempFolder temp;
    const std::string source = (temp / "quelle").string();
    const std::string missing = (temp / "fehlt").string();
    const std::string noFolder = (temp / "ordner" / "ziel").string();
    const std::string link = (temp / "verknuepfung").string();
    WriteFile(source, "Inhalt");
    WriteFile(temp / "anderswo", "bleibt");
    struct Case {
        std::string source;
        std::string target;
        int error;
        std::string text;
    };
    std::vector<Case> cases = {
        {missing, (temp / "ziel").string(), ENOENT,
         "Die Datei " + missing + " kann nicht gelesen werden: Datei oder Ordner nicht gefunden"},
        {source, noFolder, ENOENT,
         "Die Datei " + noFolder + " kann nicht angelegt werden: Datei oder Ordner nicht gefunden"},
        {source, source, EINVAL,
         "Die Datei " + source + " kann nicht auf sich selbst kopiert werden."},
    };
    // The symlink case runs only on POSIX file systems. The target name is a link to "anderswo",
    // and the copy must end with ELOOP rather than write to the linked file.
    if (kPosixFiles) {
        fs::create_symlink(temp / "anderswo", link);
        cases.push_back({source, link, ELOOP,
                         "Die Datei " + link +
                             " kann nicht angelegt werden: Zu viele symbolische Verknüpfungen"});
    }
    for (const auto& c : cases) {
        const auto copied = platform::CopyFileVerified(c.source, c.target, CopyAccess::OwnerOnly,
                                                       CopyDurability::Scratch);
        EXPECT_EQ(copied.error, c.error) << c.target;
        EXPECT_EQ(copied.text, c.text);
    }
    // Afterwards the source and the link's target keep their content, and the missing-source case
    // has created no "ziel".
    EXPECT_EQ(ReadFile(source), "Inhalt");
    EXPECT_EQ(ReadFile(temp / "anderswo"), "bleibt") << "a link is never written through";
    EXPECT_FALSE(fs::exists(temp / "ziel"));
}

// A file named exactly prefix + suffix already exists. Two calls must each make a distinct file
// named prefix, six characters, suffix, with owner-only permissions even though the source is
// readable by all, and must leave the existing file alone.
TEST(CopyToUniqueFile, CopiesIntoANewOwnerOnlyFile) {
    TempFolder temp;
    const std::string content = LargeContent();
    WriteFile(temp / "quelle", content);
    fs::permissions(temp / "quelle", kReadable);
    fs::create_directory(temp / "export");
    WriteFile(temp / "export" / "qv_export_.eml", "schon da");
    const auto first = platform::CopyToUniqueFile((temp / "quelle").string(),
                                                  (temp / "export").string(), "qv_export_", ".eml");
    const auto second = platform::CopyToUniqueFile(
        (temp / "quelle").string(), (temp / "export").string(), "qv_export_", ".eml");
    for (const auto& copy : {first, second}) {
        ASSERT_TRUE(copy.copy.Ok()) << copy.copy.text;
        EXPECT_EQ(copy.createError, 0);
        EXPECT_EQ(fs::path(copy.path).parent_path(), temp / "export");
        // The six dots demand exactly six characters between the prefix and ".eml", so the plain
        // "qv_export_.eml" would not match.
        EXPECT_THAT(fs::path(copy.path).filename().string(),
                    ::testing::MatchesRegex("qv_export_......\\.eml"));
        EXPECT_EQ(ReadFile(copy.path), content);
        if (kPosixFiles) {
            EXPECT_EQ(PermissionsOf(copy.path), kOwnerOnly);
        }
    }
    EXPECT_NE(first.path, second.path);
    EXPECT_EQ(ReadFile(temp / "export" / "qv_export_.eml"), "schon da");
}

// Every case makes the copy fail after the unique-file step. The test expects an empty path,
// createError 0, the copy's own errno and text, and an export folder that is still empty.
TEST(CopyToUniqueFile, LeavesNoFileWhenTheCopyFails) {
    TempFolder temp;
    const std::string content = LargeContent();
    const std::string source = (temp / "quelle").string();
    const std::string link = (temp / "verknuepfung").string();
    const std::string folder = (temp / "export").string();
    WriteFile(source, content);
    fs::create_directory(folder);
    const std::string of = " von " + std::to_string(content.size()) + " Bytes)";
    struct Case {
        std::string source;
        std::uint64_t freeBytes;
        int error;
        std::string text; // start of the text; the new file's name follows
    };
    // A limit of 1 << 30 free bytes is far above the content size, so it limits nothing in the
    // missing-source and link cases. Each text is only a prefix, because the generated file name
    // follows it.
    std::vector<Case> cases = {
        {(temp / "fehlt").string(), 1 << 30, ENOENT, "Die Datei " + (temp / "fehlt").string()},
        {source, 0, ENOSPC, "Die Datei " + source + " wurde nur unvollständig nach " + folder},
        {source, 1000, ENOSPC, "Die Datei " + source + " wurde nur unvollständig nach " + folder},
        {source, content.size() - 1, ENOSPC,
         "Die Datei " + source + " wurde nur unvollständig nach " + folder},
    };
    if (kPosixFiles) {
        // This link points at a readable source, yet CopyToUniqueFile must refuse it with EINVAL
        // rather than copy through it.
        fs::create_symlink(source, link);
        cases.push_back(
            {link, 1 << 30, EINVAL, "Die Datei " + link + " ist ein symbolischer Link"});
    }
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure in this iteration with the case's expected text.
        SCOPED_TRACE(c.text);
        const platform::SimulatedDiskFull disk(c.freeBytes);
        const auto copy = platform::CopyToUniqueFile(c.source, folder, "qv_export_", ".eml");
        EXPECT_EQ(copy.path, "");
        EXPECT_EQ(copy.createError, 0);
        EXPECT_EQ(copy.copy.error, c.error);
        EXPECT_THAT(copy.copy.text, ::testing::StartsWith(c.text));
        // Disk-full messages also report progress. For example, with 1000 free bytes the text
        // contains " kopiert (1000 von <size> Bytes)".
        if (c.error == ENOSPC) {
            EXPECT_THAT(copy.copy.text,
                        ::testing::HasSubstr(" kopiert (" + std::to_string(c.freeBytes) + of));
        }
        EXPECT_TRUE(fs::is_empty(folder)) << "no partial file remains";
    }
    // A target folder that does not exist fails when the file is created. createError is ENOENT
    // and no path is returned.
    const auto noFolder =
        platform::CopyToUniqueFile(source, (temp / "fehlt").string(), "qv_export_", ".eml");
    EXPECT_EQ(noFolder.path, "");
    EXPECT_EQ(noFolder.createError, ENOENT);
    EXPECT_EQ(ReadFile(source), content);
}
