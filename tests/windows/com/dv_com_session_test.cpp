// The David session over COM against the David double: what each member
// sends (kinds, references, the NUL after a folder path), how the answers are
// read, and where David's failures end up.

#include "common/PathText.h"
#include "david/DvPlatformBackend.h"
#include "david/U_DvApiWrapper.h"
#include "david/com/DvComBackend.h"
#include "tests/support/ComDoubleIds.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/FileContent.h"
#include "tests/support/RecordingEventLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/Environment.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The received time shared by the mail and the fax; the infos test expects it back as the date
// "11.03.2026" and the time "14:02:07".
const OleDate kReceived = OleDateOf(2026, 3, 11, 14, 2, 7);
// An entry filter that lists every kind of element.
constexpr std::int32_t kEveryEntry = -1;

// Eingang holds three elements in a fixed order: mail "M1" at index 0, fax 17 at index 1 and "M3"
// at index 2. The tests address elements by these positions. Erledigt and Benutzer start empty,
// and special archive 100 maps to Benutzer.
DavidArchive SampleArchive(const TempFolder& folder) {
    DavidElement mail;
    mail.id = std::string("M1");
    mail.type = kDvTypeEMail;
    mail.subject = "Rechnung März";
    // "To" is one string with two addresses split by CRLF and "Cc" is a list. The infos test
    // expects both back as bare addresses joined by kPilcrow. SRFrom carries outer spaces that the
    // reading drops while it keeps the display name.
    mail.fields = {{"To", std::string("Hans <hans@example.de>\r\nEva <eva@example.de>")},
                   {"Cc", std::vector<std::string>{"c1@example.de", "c2@example.de"}},
                   {"SRFrom", std::string(" Otto <otto@example.org> ")},
                   {"StatusTime", kReceived},
                   {"SymNumber", std::int32_t{2}},
                   {"ErrorNo", std::int32_t{75}},
                   {"ActLine", std::string("Leitung 1")},
                   {"Comment", std::string("Bitte buchen.")},
                   {"Content", std::string("Guten Tag")}};
    // The third attachment has no content. Extracting with a ".pdf" filter therefore gives one
    // file, from a.pdf, plus an error naming leer.pdf as 0KB. b.txt never matches the filter.
    mail.attachments = {{"a.pdf", "A", ""}, {"b.txt", "B", ""}, {"leer.pdf", "", ""}};
    mail.eml = "Subject: Rechnung\r\n\r\nGuten Tag\r\n";
    DavidElement fax;
    fax.id = std::int32_t{17};
    fax.type = kDvTypeFax;
    fax.subject = "Fax 1";
    // The fax's Filename names "fax17". The extraction test expects the copied file to hold the
    // bytes the fixture writes to "fax17.001".
    fax.fields = {{"SRTo", std::string("0761 123")},
                  {"Filename", folder.File("fax17")},
                  {"StatusTime", kReceived}};
    // "M3" copies the mail but has ErrorNo 80 and an empty SymNumber. As a result, the marker
    // filter "2" matches only "M1", and extracting "M3" fails on its status.
    DavidElement failed = mail;
    failed.id = std::string("M3");
    failed.fields["ErrorNo"] = std::int32_t{80};
    failed.fields["SymNumber"] = std::monostate{};
    DavidFolder inbox{"Eingang", "Eingang", {}, {mail, fax, failed}};
    DavidFolder done{"Erledigt", "Erledigt", {}, {}};
    DavidFolder user{"Benutzer", "Benutzer", {}, {}};
    // The first member is the archive root folder. The constructor writes the client's marker
    // file, tobit!.ger, under that same "david" folder.
    return {folder.File("david"), {{0, "Eingang"}, {100, "Benutzer"}}, {inbox, done, user}};
}

class DvComSession : public testing::Test {
protected:
    // Writes the marker list the login reads, the fax file, the archive the double serves and the
    // output folder, before any test opens a session. There are three flags, so MarkerCount is 3
    // and marker 1 is "Wichtig".
    DvComSession() {
        WriteFile(folder_ / "david/Clients/Windows/tobit!.ger",
                  "[MarkFlags]\r\nFlag01=(Ohne)\r\nFlag02=Wichtig\r\nFlag03=Erledigt\r\n");
        // The length 7 is passed so the embedded NUL stays part of the content instead of ending
        // the string.
        WriteFile(folder_ / "fax17.001", std::string("II*\0fax", 7));
        WriteArchiveFile(archiveFile_, SampleArchive(folder_));
        std::filesystem::create_directories(folder_ / "out");
    }

    // A session; with the client library's folder on the search path when
    // `withLibrary`.
    std::unique_ptr<TDvApiWrapper> Open(bool withLibrary = true,
                                        DvSettings settings = ExportDouble()) {
        // PATH holds the library folder while the wrapper is constructed, or an empty value when
        // withLibrary is false. The no-library test depends on that empty value.
        const ScopedEnv path("PATH", withLibrary ? std::optional<std::string>(QV_CLIENT_LIBRARY_DIR)
                                                 : std::optional<std::string>(""));
        return std::make_unique<TDvApiWrapper>(DvComBackendFactory(settings));
    }

    // Names the double's EML export component by its class and interface id texts. The first
    // setting stays empty.
    static DvSettings ExportDouble() {
        return {"", doubles::kEmlExportClassIdText, doubles::kEmlExportInterfaceIdText};
    }

    // Turns each entry of the double's call record into text such as "Account.DavidRoot()",
    // keeping the recorded order so that prefixes can be matched.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        for (const auto& call : ReadCallRecord(callsFile_))
            lines.push_back(CallText(call));
        return lines;
    }

    std::vector<std::string> ElementIds(const std::string& folder) const {
        // Held in a variable: the folder points into it, and a range-for keeps
        // no temporary alive behind a pointer.
        const DavidArchive archive = ReadArchiveFile(archiveFile_);
        std::vector<std::string> ids;
        // FindFolder's result is dereferenced unchecked, so callers must pass a folder that exists
        // in the archive.
        for (const auto& element : archive.FindFolder(folder)->elements)
            ids.push_back(TextOfId(element.id));
        return ids;
    }

    std::string Out() const { return folder_.File("out"); }

    // Members are built in declaration order: first the temporary folder, then the file paths
    // inside it, then the variables that point the double at them. failEnv_ clears any failure
    // list so each test starts without one.
    TempFolder folder_{"qv_dvcom"};
    std::string archiveFile_ = folder_.File("david.json");
    std::string callsFile_ = folder_.File("calls.txt");
    ScopedEnv archiveEnv_{"QV_DAVID_DOUBLE", archiveFile_};
    ScopedEnv callsEnv_{"QV_DAVID_DOUBLE_CALLS", callsFile_};
    ScopedEnv failEnv_{"QV_DAVID_DOUBLE_FAIL", std::nullopt};
    // Collects the event-log entries that the no-library test counts and reads.
    RecordingEventLog eventLog_;
};

// The first five calls must be, in order: set the login options, log on, fetch the root, open
// "Eingang" with a NUL after the path, and list with the every-entry filter.
TEST_F(DvComSession, LogsInReadsTheMarkersAndListsByMarker) {
    const auto david = Open();
    ASSERT_TRUE(david->IsLoggedIn()) << david->StartError();
    EXPECT_TRUE(david->isRunning());
    EXPECT_EQ(david->MarkerCount(), 3);
    EXPECT_EQ(david->getMarkerValue(1), "Wichtig");

    // Filter "2" keeps only elements whose SymNumber is 2, giving 1. An empty filter keeps all
    // three.
    david->FillItemList("Eingang", kEveryEntry, "2");
    EXPECT_EQ(david->Count(), 1);
    david->FillItemList("Eingang", kEveryEntry, "");
    EXPECT_EQ(david->Count(), 3);

    const auto calls = Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 5),
                ElementsAre("Application.LoginOptions(I4=1)",
                            "Application.Logon(missing,missing,missing,missing,missing,"
                            "BSTR=\"AUTH\")",
                            "Account.DavidRoot()", "Account.GetArchive(BSTR=\"Eingang\\0\")",
                            "Archive.GetArchiveEntries(I4=-1)"));
    EXPECT_THAT(calls, Contains("Collection.Item(I4=0)"));
    EXPECT_THAT(calls, Contains("Fields.Item(BSTR=\"SymNumber\")"));
    // No recorded call may have been refused by the double.
    for (const auto& line : ReadCallRecord(callsFile_))
        EXPECT_FALSE(line.refused) << CallText(line);
}

// Without the library the session still logs in, but isRunning is false and no markers are read.
// Exactly one event-log entry with the Create prefix is written.
TEST_F(DvComSession, WithoutTheClientLibraryTheEventLogSaysSoAndFoldersStillWork) {
    const auto david = Open(false);
    EXPECT_TRUE(david->IsLoggedIn());
    EXPECT_FALSE(david->isRunning());
    EXPECT_EQ(david->MarkerCount(), 0);
    ASSERT_EQ(eventLog_.Entries().size(), 1u);
    EXPECT_THAT(eventLog_.Entries()[0].message,
                StartsWith("Fehler in TDvApiWrapper.Create, LastError: "));
    // Filter "0" lists all three elements, here and in the later tests, even with no markers
    // loaded.
    david->FillItemList("Eingang", kEveryEntry, "0");
    EXPECT_EQ(david->Count(), 3);
}

TEST_F(DvComSession, AFailedLoginLeavesASessionWithoutAccount) {
    // Makes Application.Logon fail. StartError then carries the double's message, and the item
    // list stays empty.
    const ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", "Application.Logon");
    const auto david = Open();
    EXPECT_FALSE(david->IsLoggedIn());
    EXPECT_EQ(david->StartError(), "Simulierter Fehler in Application.Logon.");
    david->FillItemList("Eingang", kEveryEntry, "0");
    EXPECT_EQ(david->Count(), 0);
}

TEST_F(DvComSession, InfosReadFieldsOfEveryKind) {
    const auto david = Open();
    david->FillItemList("Eingang", kEveryEntry, "0");
    TDvObjInfos mail;
    std::string error;
    ASSERT_TRUE(david->GetInfos(0, mail, error)) << error;
    EXPECT_EQ(mail.Typ, "eMail");
    // Addresses from a CRLF-split string and from a list both come back joined by kPilcrow, with
    // display names dropped.
    EXPECT_EQ(mail.An, std::string("hans@example.de") + kPilcrow + "eva@example.de");
    EXPECT_EQ(mail.CC, std::string("c1@example.de") + kPilcrow + "c2@example.de");
    EXPECT_EQ(mail.Von, "Otto <otto@example.org>");
    EXPECT_EQ(mail.Datum, "11.03.2026");
    EXPECT_EQ(mail.Zeit, "14:02:07");
    EXPECT_EQ(mail.Betreff, "Rechnung März");
    // Port comes from ActLine, and BodyText from Content.
    EXPECT_EQ(mail.Port, "Leitung 1");
    EXPECT_EQ(mail.Comment, "Bitte buchen.");
    EXPECT_EQ(mail.BodyText, "Guten Tag");

    TDvObjInfos fax;
    ASSERT_TRUE(david->GetInfos(1, fax, error)) << error;
    EXPECT_EQ(fax.Typ, "Fax");
    // A fax's recipient is read from SRTo.
    EXPECT_EQ(fax.An, "0761 123");
}

TEST_F(DvComSession, TheMailGoesThroughTheExportComponentTheFaxAndAttachmentsAreCopied) {
    const auto david = Open();
    david->FillItemList("Eingang", kEveryEntry, "0");
    std::string error;
    TDvObjInfos mail;
    ASSERT_TRUE(david->ExtractElement(0, mail, error, Out())) << error;
    ASSERT_EQ(mail.FileNames.size(), 1u);
    // The .eml file is named after the subject, umlaut kept, and holds exactly what the export
    // component wrote.
    EXPECT_EQ(PathFromText(mail.FileNames[0]).filename(), PathFromText("Rechnung März.eml"));
    EXPECT_EQ(ReadFile(PathFromText(mail.FileNames[0])), "Subject: Rechnung\r\n\r\nGuten Tag\r\n");

    TDvObjInfos fax;
    ASSERT_TRUE(david->ExtractElement(1, fax, error, Out())) << error;
    ASSERT_EQ(fax.FileNames.size(), 1u);
    EXPECT_EQ(ReadFile(PathFromText(fax.FileNames[0])), std::string("II*\0fax", 7));

    TDvObjInfos attachments;
    // Returns true although leer.pdf is skipped. The skip is reported only through error.
    EXPECT_TRUE(david->ExtractAttachments(0, attachments, error, Out(), "\\.pdf$"));
    EXPECT_THAT(error, HasSubstr("leer.pdf hat eine Dateigröße von 0KB."));
    ASSERT_EQ(attachments.FileNames.size(), 1u);
    EXPECT_EQ(ReadFile(PathFromText(attachments.FileNames[0])), "A");

    const auto calls = Calls();
    // The element is looked up by its text id "M1", and the mail itself is handed to SaveAsEml as
    // a dispatch object.
    EXPECT_THAT(calls, Contains("Archive.ItemFromID(BSTR=\"M1\",I4=34)"));
    EXPECT_THAT(calls, Contains("Export.SaveAsEml(DISPATCH Element \"M1\")"));
    EXPECT_THAT(calls,
                Contains("Attachment.CopyOut(BSTR=" + QuoteForRecord(Out()) + ",BSTR=\"a.pdf\")"));
    // b.txt fails the filter, so no CopyOut is ever issued for it.
    EXPECT_THAT(calls, testing::Not(Contains(HasSubstr("BSTR=\"b.txt\""))));
}

TEST_F(DvComSession, MoveAndDeleteReachTheArchiveAndDavidsFailuresFollowThePrefix) {
    const auto david = Open();
    david->FillItemList("Eingang", kEveryEntry, "0");
    std::string error;
    ASSERT_TRUE(david->MoveElement(0, "Erledigt", error)) << error;
    // Indices keep pointing into the list filled above. Deleting index 2 removes "M3" even after
    // "M1" has moved, leaving only fax 17.
    ASSERT_TRUE(david->DeleteElement(2, error)) << error;
    EXPECT_THAT(ElementIds("Eingang"), ElementsAre("17"));
    // Text ids appear quoted and numeric ids bare, as TextOfId renders them.
    EXPECT_THAT(ElementIds("Erledigt"), ElementsAre("\"M1\""));
    EXPECT_THAT(Calls(), Contains("Element.Transfer(VARIANT&->DISPATCH Archive \"Erledigt\")"));

    // An unknown target folder fails with the "Fehler in MoveElement. Meldung: " prefix followed
    // by David's message.
    EXPECT_FALSE(david->MoveElement(1, "Nirgends", error));
    EXPECT_EQ(error, "Fehler in MoveElement. Meldung: Der Ordner \"Nirgends\" ist unbekannt.");
    // From here both Transfer and Delete fail. The fax must stay in Eingang.
    const ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", "Element.Transfer,Element.Delete");
    EXPECT_FALSE(david->MoveElement(1, "Erledigt", error));
    EXPECT_EQ(error, "Fehler in MoveElement. Meldung: Simulierter Fehler in Element.Transfer.");
    EXPECT_FALSE(david->DeleteElement(1, error));
    EXPECT_EQ(error, "Fehler in DeleteElement. Meldung: Simulierter Fehler in Element.Delete.");
    EXPECT_THAT(ElementIds("Eingang"), ElementsAre("17"));
}

TEST_F(DvComSession, AMailThatCannotBeExportedFailsWithWhatToDo) {
    struct Case {
        const char* name;
        DvSettings settings;
        std::optional<std::string> failures;
        std::string error;
    };
    // Four causes are tested: no export settings, a component that writes no file, a component
    // that returns an error code, and a class id nothing is registered for. Each must fail, name
    // its cause and leave FileNames empty.
    const Case cases[] = {
        {"nicht eingerichtet", DvSettings{}, std::nullopt,
         "Die E-Mail-Exportkomponente ist nicht eingerichtet: Tragen Sie in Config.xml unter "
         "Global/David die Klassenkennung (MailExportClassId) und die Schnittstellenkennung "
         "(MailExportInterfaceId) der Komponente ein."},
        {"keine Datei", ExportDouble(), "Export.NoFile",
         "Fehler in SaveAsEML. Es wurde keine Datei erstellt."},
        {"Fehlercode", ExportDouble(), "Export.SaveAsEml", "meldet einen Fehler"},
        {"unbekannte Klasse",
         DvSettings{"", "{00000000-0000-0000-0000-000000000001}",
                    doubles::kEmlExportInterfaceIdText},
         std::nullopt, "Prüfen Sie in Config.xml unter Global/David"},
    };
    for (const Case& c : cases) {
        // Each case sets its own failure list, or none, before its session is opened.
        const ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", c.failures);
        const auto david = Open(true, c.settings);
        david->FillItemList("Eingang", kEveryEntry, "0");
        TDvObjInfos mail;
        std::string error;
        EXPECT_FALSE(david->ExtractElement(0, mail, error, Out())) << c.name;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
        EXPECT_TRUE(mail.FileNames.empty()) << c.name;
    }
    const auto david = Open();
    david->FillItemList("Eingang", kEveryEntry, "0");
    TDvObjInfos refused;
    std::string error;
    // "M3" carries ErrorNo 80, so it is refused with that number in the message.
    EXPECT_FALSE(david->ExtractElement(2, refused, error, Out()));
    EXPECT_EQ(error, "Der Status gibt einen Fehler an. ErrorNo: 80");
}

TEST_F(DvComSession, SpecialArchivesGoByReference) {
    const auto david = Open();
    // The special archive id is passed by reference (I4&). An id with no mapping, such as 7,
    // yields nullptr.
    const auto user = david->GetSpecialArchive(100);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->FullPath(), "Benutzer");
    EXPECT_EQ(david->GetSpecialArchive(7), nullptr);
    EXPECT_THAT(Calls(), Contains("Account.GetSpecialArchive(I4&=100)"));
}

} // namespace
