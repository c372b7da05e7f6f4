// The COM doubles of David, the e-mail export and the ELO client, reached as
// the product reaches them: by ProgID (or CLSID) and late-bound IDispatch.

#include "common/PathText.h"
#include "tests/support/DavidDoubleArchive.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/DispatchClient.h"
#include "tests/support/platform/Environment.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace qv::test;

namespace {

// Results the double returns for calls against the contract, compared with what Invoke reports.
constexpr std::uint32_t kTypeMismatch = 0x80020005;
constexpr std::uint32_t kMemberNotFound = 0x80020003;
constexpr std::uint32_t kParamNotFound = 0x80020004;
constexpr std::uint32_t kBadParamCount = 0x8002000E;
constexpr std::uint32_t kException = 0x80020009;

// Full paths of the two folders under the user folder. As C++ literals, each "\\\\" is two
// backslashes.
const std::string kInbox = "\\\\ARCHIVE\\USER\\Eingang";
const std::string kDone = "\\\\ARCHIVE\\USER\\Fertig";

// Builds the archive each test starts from. The mail has fields of every variant kind (string,
// 32-bit integer, date, string list, empty) and two attachments: one with inline content and one
// that points to a real file. The fax has an integer id rather than a string.
DavidArchive SampleArchive(const std::string& attachmentFile) {
    DavidElement mail;
    mail.id = std::string("E1");
    mail.type = 2;
    mail.subject = "Angebot";
    mail.fields = {{"SRFrom", std::string("kunde@example.com")},
                   {"ErrorNo", std::int32_t{7}},
                   {"StatusTime", OleDate{46005.5}},
                   {"To", std::vector<std::string>{"a@example.com", "b@example.com"}},
                   {"Comment", std::monostate{}}};
    mail.attachments = {{"anschreiben.txt", "Hallo", ""}, {"scan.pdf", "", attachmentFile}};
    mail.eml = "Subject: Angebot\r\n\r\nText\r\n";
    DavidElement fax;
    fax.id = std::int32_t{17};
    fax.type = 3;
    DavidFolder inbox{kInbox, "Eingang", {}, {mail, fax}};
    DavidFolder done{kDone, "Fertig", {}, {}};
    DavidFolder user{"\\\\ARCHIVE\\USER", "USER", {inbox, done}, {}};
    DavidFolder top{"\\\\ARCHIVE", "Archiv", {user}, {}};
    // Besides the folder tree, the archive holds a root directory and a map from numbers to folder
    // paths; GetSpecialArchive(100) answers from it with the inbox.
    return {"C:\\David", {{0, top.fullPath}, {100, kInbox}}, {top}};
}

// A session with the David double on a fresh archive, logged on.
class DavidDoubleTest : public ::testing::Test {
protected:
    // The double reads the archive through QV_DAVID_DOUBLE, set by the members below before SetUp
    // runs. SetUp creates the application by ProgID, puts LoginOptions 1, then logs on with five
    // missing arguments and the auth string and keeps the account. Every call is appended to the
    // calls file, so each record begins with these two calls.
    void SetUp() override {
        WriteFile(folder_ / "scan.pdf", "%PDF-1.4");
        WriteArchiveFile(archiveFile_, SampleArchive(folder_.File("scan.pdf")));
        auto created = CreateByProgId("DVOBJAPILib.DvISEApi");
        ASSERT_TRUE(created.Ok()) << std::hex << created.result;
        application_ = ObjectOf(created.value);
        ASSERT_TRUE(application_->Invoke("LoginOptions", DispatchAccess::Put, {1}).Ok());
        auto logon = application_->Call("Logon", {MissingArg{}, MissingArg{}, MissingArg{},
                                                  MissingArg{}, MissingArg{}, std::string("AUTH")});
        ASSERT_TRUE(logon.Ok()) << logon.description;
        account_ = ObjectOf(logon.value);
    }

    std::shared_ptr<DispatchObjectRef> Folder(const std::string& path) {
        return ObjectOf(account_->Call("GetArchive", {path}).value);
    }
    // The first entry of the inbox, which in the sample archive is the mail.
    std::shared_ptr<DispatchObjectRef> Mail() {
        const auto entries = ObjectOf(Folder(kInbox)->Call("GetArchiveEntries", {-1}).value);
        return ObjectOf(entries->Call("Item", {0}).value);
    }
    std::vector<RecordedCall> Calls() const { return ReadCallRecord(callsFile_); }

    // Declared first so it is destroyed last, after application_ and account_ have released their
    // objects.
    ComScope com_;
    TempFolder folder_{"qv_com"};
    // Uses folder_, which must therefore be declared above, since members initialise in
    // declaration order.
    std::string archiveFile_ = folder_.File("david.json");
    std::string callsFile_ = folder_.File("calls.txt");
    ScopedEnv archiveEnv_{"QV_DAVID_DOUBLE", archiveFile_};
    ScopedEnv callsEnv_{"QV_DAVID_DOUBLE_CALLS", callsFile_};
    // nullopt unsets the variable, so no failure is simulated unless a test sets it.
    ScopedEnv failEnv_{"QV_DAVID_DOUBLE_FAIL", std::nullopt};
    std::shared_ptr<DispatchObjectRef> application_;
    std::shared_ptr<DispatchObjectRef> account_;
};

// GetSpecialArchive takes its number by reference (I4Ref, recorded as "I4&=100"). Field values
// come back in their variant kinds. A field stored empty ("Comment") reads as NullArg, an absent
// field ("Cc") as an empty variant, and the date as DateArg in OLE days.
TEST_F(DavidDoubleTest, FieldsOfEveryKindReadAsTheirVariants) {
    const auto special =
        account_->Call("GetSpecialArchive", {I4Ref{std::make_shared<std::int32_t>(100)}});
    ASSERT_TRUE(special.Ok()) << special.description;
    EXPECT_EQ(ObjectOf(special.value)->Get("DisplayName").value,
              DispatchValue(std::string("Eingang")));
    const auto fields = ObjectOf(Mail()->Get("Fields").value);
    const std::pair<std::string, DispatchValue> cases[] = {
        {"SRFrom", std::string("kunde@example.com")},
        {"ErrorNo", std::int32_t{7}},
        {"To", std::vector<std::string>{"a@example.com", "b@example.com"}},
        {"Comment", NullArg{}},
        {"Cc", std::monostate{}},
    };
    for (const auto& [name, expected] : cases) {
        const auto value = ObjectOf(fields->Call("Item", {name}).value)->Get("Value");
        ASSERT_TRUE(value.Ok()) << name;
        EXPECT_EQ(value.value, expected) << name;
    }
    const auto date =
        ObjectOf(fields->Call("Item", {std::string("StatusTime")}).value)->Get("Value");
    ASSERT_TRUE(std::holds_alternative<DateArg>(date.value));
    EXPECT_DOUBLE_EQ(std::get<DateArg>(date.value).days, 46005.5);

    // The record begins with the fixture's LoginOptions put and Logon, then the lookup above.
    // Arguments are recorded by type, with "missing" for omitted ones.
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].subject + "." + calls[0].member, "Application.LoginOptions");
    EXPECT_EQ(calls[0].access, RecordedCall::Access::Put);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"I4=1"});
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"missing", "missing", "missing", "missing",
                                                       "missing", "BSTR=\"AUTH\""}));
    EXPECT_EQ(calls[2].args, std::vector<std::string>{"I4&=100"});
}

TEST_F(DavidDoubleTest, ElementsAttachmentsAndIdsAreServed) {
    const auto mail = Mail();
    EXPECT_EQ(mail->Get("Type").value, DispatchValue(std::int32_t{2}));
    EXPECT_EQ(mail->Get("_ID").value, DispatchValue(std::string("E1")));
    const auto attachments = ObjectOf(mail->Get("Attachments").value);
    ASSERT_EQ(attachments->Get("Count").value, DispatchValue(std::int32_t{2}));
    // Both attachments are copied to the same out.bin, which is overwritten each time, so each
    // check reads the attachment just copied.
    for (const auto& [position, content] : {std::pair{0, "Hallo"}, std::pair{1, "%PDF-1.4"}}) {
        const auto attachment = ObjectOf(attachments->Call("Item", {position}).value);
        const auto copied = attachment->Call("CopyOut", {folder_.File(""), std::string("out.bin")});
        ASSERT_TRUE(copied.Ok()) << copied.description;
        EXPECT_EQ(ReadFile(folder_ / "out.bin"), content);
    }
    const auto fax = Folder(kInbox)->Call("ItemFromID", {17, 34});
    ASSERT_TRUE(fax.Ok()) << fax.description;
    EXPECT_EQ(ObjectOf(fax.value)->Get("Type").value, DispatchValue(std::int32_t{3}));
    // A trailing NUL after the folder path still gives a success result.
    EXPECT_EQ(account_->Call("GetArchive", {kDone + std::string(1, '\0')}).result, 0u);
    const auto unknown = account_->Call("GetArchive", {std::string("\\\\ARCHIVE\\X")});
    // An unknown path fails with the exception code and a German description naming the path.
    EXPECT_EQ(unknown.result, kException);
    EXPECT_EQ(unknown.description, "Der Ordner \"\\\\ARCHIVE\\X\" ist unbekannt.");
}

// Each case breaks one rule: a by-value number, a missing argument, unknown members, a method read
// as a property, an unnamed put, empty strings where missing arguments belong, and a bare dispatch
// where a reference is expected. These seven are recorded as refused. The last passes those checks
// but fails because the element is not in that folder, and its error is the last recorded line.
TEST_F(DavidDoubleTest, CallsAgainstTheContractAreRefusedAndRecorded) {
    const auto mail = Mail();
    const auto done = Folder(kDone);
    struct Case {
        std::shared_ptr<DispatchObjectRef> object;
        std::string member;
        DispatchAccess access;
        std::vector<DispatchValue> args;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {account_, "GetSpecialArchive", DispatchAccess::Method, {100}, kTypeMismatch},
        {account_, "GetArchive", DispatchAccess::Method, {}, kBadParamCount},
        {account_, "DavidRoot", DispatchAccess::Method, {}, kMemberNotFound},
        {account_, "Logoff", DispatchAccess::Get, {}, kMemberNotFound},
        {application_, "LoginOptions", DispatchAccess::PutUnnamed, {1}, kParamNotFound},
        {application_,
         "Logon",
         DispatchAccess::Method,
         {std::string(), std::string(), std::string(), std::string(), std::string(),
          std::string("AUTH")},
         kTypeMismatch},
        {mail, "Transfer", DispatchAccess::Method, {done}, kTypeMismatch},
        {done, "ItemFromID", DispatchAccess::Method, {std::string("E1"), 34}, kException},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->Invoke(c.member, c.access, c.args).result, c.expected) << c.member;
    const auto calls = Calls();
    const auto refused = std::count_if(calls.begin(), calls.end(),
                                       [](const RecordedCall& call) { return call.refused; });
    EXPECT_EQ(refused, 7);
    EXPECT_EQ(calls.back().error, "Das Element \"E1\" ist nicht im Ordner \"" + kDone + "\".");
}

// Transfer moves the mail into the done folder and Delete removes the fax, and both are written
// back to the archive file. The moved element equals the original mail field for field. Transfer's
// argument is recorded as a reference to a dispatch named by its display name.
TEST_F(DavidDoubleTest, TransferAndDeleteAreWrittenToTheArchiveFile) {
    const auto done = Folder(kDone);
    const auto moved = Mail()->Call("Transfer", {DispatchRef{done}});
    ASSERT_TRUE(moved.Ok()) << moved.description;
    const auto fax = ObjectOf(Folder(kInbox)->Call("ItemFromID", {17, 34}).value);
    ASSERT_TRUE(fax->Call("Delete").Ok());

    const DavidArchive archive = ReadArchiveFile(archiveFile_);
    EXPECT_TRUE(archive.FindFolder(kInbox)->elements.empty());
    ASSERT_EQ(archive.FindFolder(kDone)->elements.size(), 1u);
    EXPECT_EQ(archive.FindFolder(kDone)->elements[0],
              SampleArchive(folder_.File("scan.pdf")).FindFolder(kInbox)->elements[0]);
    const auto calls = Calls();
    const auto transfer = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
        return call.member == "Transfer";
    });
    ASSERT_NE(transfer, calls.end());
    EXPECT_EQ(transfer->args, std::vector<std::string>{"VARIANT&->DISPATCH Archive \"Fertig\""});
}

// QV_DAVID_DOUBLE_FAIL holds a comma-separated list of Subject.Member names that fail on request.
// The failed Transfer leaves both elements in the inbox and records the same simulated error.
TEST_F(DavidDoubleTest, FailuresOnRequestRaiseTheSimulatedError) {
    const auto mail = Mail();
    ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", "Account.Logoff, Element.Transfer");
    const auto transfer = mail->Call("Transfer", {DispatchRef{Folder(kDone)}});
    EXPECT_EQ(transfer.result, kException);
    EXPECT_EQ(transfer.description, "Simulierter Fehler in Element.Transfer.");
    EXPECT_EQ(ReadArchiveFile(archiveFile_).FindFolder(kInbox)->elements.size(), 2u);
    EXPECT_EQ(Calls().back().error, "Simulierter Fehler in Element.Transfer.");
}

// The export double's SaveAsEml takes the element and returns the path of the written .eml, read
// through PathFromText. Export.NoFile makes it return a path without writing a file.
// Export.SaveAsEml makes the call itself fail. Passing the account instead of an element is
// refused with another code.
TEST_F(DavidDoubleTest, TheExportWritesTheElementsEmlThroughItsFirstMethod) {
    const auto saved = SaveAsEmlWithExportDouble(Mail());
    ASSERT_TRUE(saved.Ok()) << std::hex << saved.result;
    const std::string file = std::get<std::string>(saved.value);
    EXPECT_EQ(ReadFile(qv::PathFromText(file)), "Subject: Angebot\r\n\r\nText\r\n");
    std::filesystem::remove(qv::PathFromText(file));
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"DISPATCH Element \"E1\""});

    {
        ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", "Export.NoFile");
        const auto missing = SaveAsEmlWithExportDouble(Mail());
        ASSERT_TRUE(missing.Ok());
        EXPECT_FALSE(
            std::filesystem::exists(qv::PathFromText(std::get<std::string>(missing.value))));
    }
    ScopedEnv fail("QV_DAVID_DOUBLE_FAIL", "Export.SaveAsEml");
    EXPECT_EQ(SaveAsEmlWithExportDouble(Mail()).result, 0x80004005u);
    EXPECT_EQ(SaveAsEmlWithExportDouble(account_).result, 0x80070057u);
}

// Both ProgIDs read the same settings file. GetEntryId answers per argument, with a default.
// ObjTypeEx gives the type stored for object 4711. PrepareObjectEx writes newObjectId into its
// by-reference first argument and fails with a type mismatch when given a value. Names under
// "fail" raise an error text that includes the ProgID, which is also the recorded subject.
TEST(EloDoubleTest, BothEditionsAnswerFromTheirSettingsAndNameThemselves) {
    ComScope com;
    TempFolder folder("qv_elo");
    WriteFile(folder / "elo.json", R"({
        "GetEntryId": {"0": 4711, "default": -1},
        "PrepareObjectEx": {"default": 1},
        "newObjectId": 5000,
        "objects": {"4711": {"type": 254, "mainParent": 1}},
        "fail": ["SelectView"]})");
    ScopedEnv settings("QV_ELO_DOUBLE", folder.File("elo.json"));
    ScopedEnv calls("QV_ELO_DOUBLE_CALLS", folder.File("calls.txt"));
    for (const std::string progId : {"Elo.professional", "Elo.office"}) {
        const auto created = CreateByProgId(progId);
        ASSERT_TRUE(created.Ok()) << progId << std::hex << created.result;
        const auto elo = ObjectOf(created.value);
        EXPECT_EQ(elo->Call("GetEntryId", {0}).value, DispatchValue(std::int32_t{4711}));
        EXPECT_EQ(elo->Get("ObjTypeEx").value, DispatchValue(std::int32_t{254}));
        const auto id = std::make_shared<std::int32_t>(0);
        EXPECT_EQ(elo->Call("PrepareObjectEx", {I4Ref{id}, 0, 0}).value,
                  DispatchValue(std::int32_t{1}));
        EXPECT_EQ(*id, 5000);
        EXPECT_EQ(elo->Call("PrepareObjectEx", {0, 0, 0}).result, kTypeMismatch);
        EXPECT_EQ(elo->Call("SelectView", {1}).description,
                  "Simulierter Fehler in " + progId + ".SelectView.");
        EXPECT_EQ(ReadCallRecord(folder.File("calls.txt")).back().subject, progId);
    }
}

// A record line is Subject.Member, the arguments in parentheses and an optional access word, then
// "->" with "refused" and a hex code or "error" and a quoted text. The member is the part after
// the last dot, so a subject may hold dots. Quoted arguments may hold commas and escaped quotes.
// The empty line, a line without arguments, a missing subject, an unclosed quote and the short
// code in "refused 0x1" all parse to nothing.
TEST(CallRecordTest, LinesParseIntoTheirParts) {
    const auto transfer = ParseRecordedCall(
        "Element.Transfer(VARIANT&->DISPATCH Archive \"A, \\\"B\\\"\") -> refused 0x80020005");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->subject, "Element");
    EXPECT_EQ(transfer->args,
              std::vector<std::string>{"VARIANT&->DISPATCH Archive \"A, \\\"B\\\"\""});
    EXPECT_EQ(transfer->refused, 0x80020005u);
    const auto elo =
        ParseRecordedCall("Elo.office.ObjTypeEx get() -> error \"Das Objekt 5 ist unbekannt.\"");
    ASSERT_TRUE(elo);
    EXPECT_EQ(elo->subject, "Elo.office");
    EXPECT_EQ(elo->access, RecordedCall::Access::Get);
    EXPECT_EQ(elo->error, "Das Objekt 5 ist unbekannt.");
    for (const char* bad :
         {"", "Element.Transfer", "Transfer()", "A.B(\"open)", "A.B() -> refused 0x1"})
        EXPECT_FALSE(ParseRecordedCall(bad)) << bad;
}

} // namespace
