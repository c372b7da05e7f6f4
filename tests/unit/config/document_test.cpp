// Loading and saving Config.xml: round trip, encodings, errors, atomic save.

#include "config/ConfigFolder.h"
#include "config/config.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"
#include "tests/support/platform/SpecialFiles.h"
#include "tests/support/platform/System.h"
#include "tests/unit/config/ConfigFixtures.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <span>

namespace qv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Replaces only the first match. A missing pattern is recorded as a non-fatal failure naming the
// pattern, and the text is returned unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

// Masking drops everything except the permission bits, so comparisons see only the mode.
fs::perms Permissions(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// The names are sorted because directory_iterator order is unspecified. The list shows whether a
// save left temporary files behind.
std::vector<std::string> FolderContent(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An unchanged document must save byte for byte. After two edits, only those two spots may differ.
TEST(Document, RoundTripKeepsEverythingItDoesNotKnow) {
    const std::string original = test::ReadFile(test::Fixture("roundtrip.xml"));
    const auto document = TQvInbridgeDocument::LoadFromFile(test::Fixture("roundtrip.xml"));
    // Declaration, comments, processing instruction, CDATA, foreign elements and
    // attributes, entities and a blank item all come back byte for byte.
    EXPECT_EQ(document.SaveToText(), original);

    document.Root()->Global()->Service()->SetIntervalMin(7);
    // Setting active on a profile that lacks it appends the attribute after the existing ones.
    document.Root()->profiles()->profile(1)->SetActive("yes");
    std::string expected =
        Replaced(original, "<IntervalMin>5</IntervalMin>", "<IntervalMin>7</IntervalMin>");
    expected = Replaced(expected, R"(<profile name="Faxe" process="1">)",
                        R"(<profile name="Faxe" process="1" active="yes">)");
    EXPECT_EQ(document.SaveToText(), expected);
}

TEST(Document, KeepsTheAbsenceOfADeclarationAndAByteOrderMark) {
    // No declaration is added when none was present, but the self-closing root is written in the
    // serializer's form with a space and a final newline.
    EXPECT_EQ(TQvInbridgeDocument::LoadFromText("<qvInbridge/>", "a").SaveToText(),
              "<qvInbridge />\n");
    const std::string withMark = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<qvInbridge />\n";
    EXPECT_EQ(TQvInbridgeDocument::LoadFromText(withMark, "b").SaveToText(), withMark);

    // UTF-16 as Windows tools write it, with and without a byte order mark.
    const std::u16string wide = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<qvInbridge>\n"
                                u"  <Global>\n    <TempFileFolder>Grüße</TempFileFolder>\n"
                                u"  </Global>\n</qvInbridge>\n";
    // Takes the raw UTF-16 code units in the host's byte order.
    const std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    // The second text drops the two bytes of the byte order mark. Both forms must be detected,
    // read as UTF-8 and saved back unchanged.
    for (const std::string& text : {bytes, bytes.substr(2)}) {
        const auto document = TQvInbridgeDocument::LoadFromText(text, "c");
        EXPECT_EQ(document.Root()->Global()->TempFileFolder(), "Grüße");
        EXPECT_EQ(document.SaveToText(), text);
    }
}

// Getters return UTF-8 for a Latin-1 file, and setters encode back, so ü becomes the single byte
// \xFC.
TEST(Document, Latin1FileIsReadAsTextAndWrittenInItsEncoding) {
    const std::string original = test::ReadFile(test::Fixture("latin1.xml"));
    const auto document = TQvInbridgeDocument::LoadFromFile(test::Fixture("latin1.xml"));
    const auto root = document.Root();
    EXPECT_EQ(root->Global()->TempFileFolder(), "/var/tmp/Grüße");
    EXPECT_EQ(root->profiles()->profile(0)->name(), "Büro");
    EXPECT_EQ(document.SaveToText(), original);

    root->profiles()->profile(0)->SetName("Müller");
    EXPECT_THAT(document.SaveToText(), HasSubstr("name=\"M\xFCller\""));
}

// Each case declares a single-byte character set in which the euro sign has its own byte. Reading
// must yield UTF-8 "Grüß€", and saving must restore the original bytes.
TEST(Document, OlderWindowsCharsetsAreReadAndWrittenInTheirEncoding) {
    const struct {
        const char* declared;
        std::string euro; // the euro sign in that character set
    } cases[] = {{"windows-1252", "\x80"}, {"ISO-8859-15", "\xA4"}, {"cp1252", "\x80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        const std::string original = std::string("<?xml version=\"1.0\" encoding=\"") + c.declared +
                                     "\"?>\n<qvInbridge>\n  <profiles>\n    <profile "
                                     "name=\"Gr\xFC\xDF" +
                                     c.euro + "\" />\n  </profiles>\n</qvInbridge>\n";
        const auto document = TQvInbridgeDocument::LoadFromText(original, "alt.xml");
        const auto profile = document.Root()->profiles()->profile(0);
        EXPECT_EQ(profile->name(), "Grüß€");
        EXPECT_EQ(document.SaveToText(), original);

        profile->SetName("Müller");
        EXPECT_THAT(document.SaveToText(), HasSubstr("name=\"M\xFCller\""));
        // Ω has no byte in any of these sets, so saving throws a ConfigError naming the character
        // instead of writing a substitute.
        profile->SetName("Ωmega");
        try {
            (void)document.SaveToText();
            ADD_FAILURE() << "a character without a place in the set is not saved";
        } catch (const ConfigError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Das Zeichen \"Ω\" kann in der Zeichenkodierung"));
        }
    }
}

// A Config.xml whose Global element holds `levels` nested elements.
std::string NestedConfig(int levels) {
    // The result has levels nested x elements inside qvInbridge and Global.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return "<qvInbridge><Global>" + open + close + "</Global></qvInbridge>";
}

// Each case either writes the given content or leaves the file absent. Every message must contain
// all its parts and the full file path.
TEST(Document, LoadErrorsSayWhatIsWrong) {
    const test::TempFolder folder;
    struct Case {
        std::string name;
        std::optional<std::string> content; // nothing: no such file
        std::vector<std::string> messageParts;
    };
    const std::vector<Case> cases{
        {"missing.xml", std::nullopt, {"Die Datei: ", "missing.xml wurde nicht gefunden!"}},
        {"broken.xml",
         "<?xml version=\"1.0\"?>\n<qvInbridge>\n  <Global></Globl>\n</qvInbridge>\n",
         {"broken.xml ist kein gültiges XML-Dokument: End-Tag passt nicht", "(Zeile 3, Spalte"}},
        {"attribute.xml",
         "<qvInbridge>\n<profiles>\n<profile name=A/>",
         {"Fehlerhaftes Attribut (Zeile 3"}},
        {"empty.xml", "", {"Kein Wurzelelement gefunden"}},
        {"other.xml",
         "<?xml version=\"1.0\"?><config><Global/></config>",
         {"other.xml ist keine qv_Inbridge-Konfiguration", "<config> statt <qvInbridge>"}},
        {"japanese.xml",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><qvInbridge/>",
         {"Zeichenkodierung \"Shift_JIS\"", "nicht unterstützt"}},
        {"deep.xml", NestedConfig(5000), {"mehr als 100 Ebenen tief verschachtelt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fileName = folder.File(c.name);
        if (c.content)
            test::WriteFile(fileName, *c.content);
        try {
            LoadQvInbridge(fileName);
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            for (const auto& part : c.messageParts)
                EXPECT_THAT(error.what(), HasSubstr(part));
            EXPECT_THAT(error.what(), HasSubstr(fileName));
        }
    }

    // 90 nested elements still load, while 5000 are rejected, so the depth limit lies between the
    // two.
    EXPECT_NO_THROW(TQvInbridgeDocument::LoadFromText(NestedConfig(90), "ok.xml"));

    try {
        // A folder given as the file name fails with its own message.
        LoadQvInbridge(folder.Path().string());
        ADD_FAILURE() << "no error for a folder";
    } catch (const ConfigError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("konnte nicht gelesen werden: Der Name bezeichnet einen Ordner."));
    }
}

// Save writes to the file the document was loaded from. The folder check shows that no temporary
// or backup file remains.
TEST(Save, WritesTheWholeDocumentBackToItsFile) {
    const test::TempFolder folder;
    const std::string fileName = folder.File("Config.xml");
    fs::copy_file(test::Fixture("roundtrip.xml"), fileName);
    const auto document = TQvInbridgeDocument::LoadFromFile(fileName);
    document.Root()->Global()->Log()->SetLevel(2);
    document.Save();

    EXPECT_EQ(LoadQvInbridge(fileName)->Global()->Log()->Level(), 2);
    EXPECT_EQ(test::ReadFile(fileName), document.SaveToText());
    EXPECT_EQ(FolderContent(folder.Path()), std::vector<std::string>{"Config.xml"});
}

TEST(Save, NewFileIsForItsOwnerOnlyAndAReplacedFileKeepsItsPermissions) {
    if (!test::kPosixFiles)
        GTEST_SKIP()
            << "Windows kennt keine POSIX-Rechte; eine neue Datei erbt die Rechte ihres Ordners.";
    const test::TempFolder folder;
    const auto document = TQvInbridgeDocument::LoadFromFile(test::Fixture("roundtrip.xml"));

    const std::string fresh = folder.File("fresh.xml");
    document.SaveToFile(fresh);
    // A file created by saving gets mode 0600.
    EXPECT_EQ(Permissions(fresh), fs::perms::owner_read | fs::perms::owner_write);

    const std::string shared = folder.File("shared.xml");
    test::WriteFile(shared, "old");
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Replacing an existing 0640 file keeps its mode, and again no extra files are left.
    document.SaveToFile(shared);
    EXPECT_EQ(Permissions(shared),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(test::ReadFile(shared), document.SaveToText());
    EXPECT_EQ(FolderContent(folder.Path()), (std::vector<std::string>{"fresh.xml", "shared.xml"}));
}

TEST(Save, TheServiceAccountsFileStaysItsOwnWhenAnAdministratorSaves) {
    if (!test::RunsAsRoot())
        GTEST_SKIP() << "only root may hand a file to another user";
    const test::TempFolder folder;
    const auto document = TQvInbridgeDocument::LoadFromFile(test::Fixture("roundtrip.xml"));
    const std::string fileName = folder.File("Config.xml");
    test::WriteFile(fileName, "old");
    fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write);
    // A system account's numbers, as the package's user would have.
    const test::FileOwner serviceAccount{65534, 65534};
    test::SetOwner(fileName, serviceAccount);

    // Saving as root must not hand the file to root: the owner and mode remain.
    document.SaveToFile(fileName);
    EXPECT_EQ(test::OwnerOf(fileName), serviceAccount);
    EXPECT_EQ(Permissions(fileName), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::ReadFile(fileName), document.SaveToText());
}

// Saving through a link writes to the target and leaves the link in place, not a plain file.
TEST(Save, ASymbolicLinkStaysALink) {
    if (!test::kPosixFiles)
        GTEST_SKIP() << "Symbolische Links darf unter Windows nur ein Administrator anlegen.";
    const test::TempFolder folder;
    fs::create_directory(folder.Path() / "real");
    const fs::path target = folder.Path() / "real" / "Config.xml";
    test::WriteFile(target, "<qvInbridge/>");
    const fs::path link = folder.Path() / "Config.xml";
    fs::create_symlink(target, link);

    const auto document = TQvInbridgeDocument::LoadFromFile(link.string());
    document.Root()->Global()->SetTempFileFolder("temp");
    document.Save();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_THAT(test::ReadFile(target), HasSubstr("<TempFileFolder>temp</TempFileFolder>"));
}

TEST(Save, AFailedSaveChangesNothingAndCanBeRepeated) {
    const test::TempFolder folder;
    const std::string fileName = folder.File("Config.xml");
    test::WriteFile(fileName, "<qvInbridge/>");
    const auto document = TQvInbridgeDocument::LoadFromFile(fileName);
    document.Root()->Global()->SetTempFileFolder("temp");

    // One target has no parent folder and the other is a folder. Both must fail with the fixed
    // prefix.
    for (const std::string& bad :
         {folder.File("no-such-folder/Config.xml"), folder.Path().string()}) {
        SCOPED_TRACE(bad);
        try {
            document.SaveToFile(bad);
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(),
                        StartsWith("Die Datei: " + bad + " konnte nicht gespeichert werden: "));
        }
    }
    // The failed saves created nothing and left the file untouched, and a later Save still works.
    EXPECT_EQ(FolderContent(folder.Path()), std::vector<std::string>{"Config.xml"});
    EXPECT_EQ(test::ReadFile(fileName), "<qvInbridge/>");

    document.Save();
    EXPECT_THAT(test::ReadFile(fileName), HasSubstr("<TempFileFolder>temp</TempFileFolder>"));
}

// A read-only file is not overwritten. On POSIX a read-only folder also blocks the save with
// "Zugriff verweigert".
TEST(Save, AReadOnlyFileOrFolderIsNotReplaced) {
    if (test::RunsAsRoot())
        GTEST_SKIP() << "root may write anything";
    const test::TempFolder folder;
    const std::string fileName = folder.File("Config.xml");
    test::WriteFile(fileName, "<qvInbridge/>");
    const auto document = TQvInbridgeDocument::LoadFromFile(fileName);
    document.Root()->Global()->SetTempFileFolder("temp");

    fs::permissions(fileName, fs::perms::owner_read);
    EXPECT_THROW(document.Save(), ConfigError);
    fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write);
    // A read-only folder keeps nobody from adding files on Windows.
    if (test::kPosixFiles) {
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        try {
            document.Save();
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr("Zugriff verweigert"));
        }
        // Write access is restored so that TempFolder can delete the folder.
        fs::permissions(folder.Path(), fs::perms::owner_all);
    }
    EXPECT_EQ(test::ReadFile(fileName), "<qvInbridge/>");
    EXPECT_EQ(FolderContent(folder.Path()), std::vector<std::string>{"Config.xml"});
}

} // namespace
} // namespace qv

namespace {

// Pairs a setting as written in Config.xml with the path it must resolve to.
struct SettingCase {
    const char* setting;
    const char* resolved;
};

// Below the folder /srv/qv (Linux) or C:\srv\qv (Windows).
constexpr SettingCase kPosixSettings[] = {
    {"", ""},
    {"/var/log/qv", "/var/log/qv"},
    {"log", "/srv/qv/log"},
    {"./temp/", "/srv/qv/temp/"},
    {"../david", "/srv/david"},
    {"Ablage März", "/srv/qv/Ablage März"},
};
// Drive and UNC paths stay as they are. Relative ones are joined below the folder with
// backslashes, "." and ".." are collapsed and a trailing separator is kept. Empty stays empty.
constexpr SettingCase kWindowsSettings[] = {
    {"", ""},
    {"D:\\log\\qv", "D:\\log\\qv"},
    {"\\\\server\\ablage\\qv", "\\\\server\\ablage\\qv"},
    {"log", "C:\\srv\\qv\\log"},
    {"./temp/", "C:\\srv\\qv\\temp\\"},
    {"..\\david", "C:\\srv\\david"},
    {"Ablage März", "C:\\srv\\qv\\Ablage März"},
};

} // namespace

// The table is chosen by the platform's path style, because absolute paths differ between the two.
TEST(ConfigFolder, RelativeSettingsAreTakenBelowTheFolderOfConfigXml) {
    const bool windows = qv::test::kWindowsPaths;
    const std::span<const SettingCase> cases = windows
                                                   ? std::span<const SettingCase>(kWindowsSettings)
                                                   : std::span<const SettingCase>(kPosixSettings);
    const std::filesystem::path folder = windows ? "C:\\srv\\qv" : "/srv/qv";
    // NormalConfigFolder removes "." segments and the trailing separator.
    EXPECT_EQ(qv::NormalConfigFolder(windows ? "C:\\srv\\qv\\.\\conf\\" : "/srv/qv/./conf/"),
              std::filesystem::path(windows ? "C:\\srv\\qv\\conf" : "/srv/qv/conf"));
    for (const auto& c : cases)
        EXPECT_EQ(qv::ResolveSetting(folder, c.setting), c.resolved) << c.setting;
    // A relative folder comes back absolute.
    EXPECT_TRUE(qv::NormalConfigFolder("conf").is_absolute());
}
