// The David client's backend over a recording fake of the automation
// interface: what goes out per member, how values come in, the export
// component's settings and how errors reach the session.

#include "common/platform/Automation.h"
#include "david/U_DvApiWrapper.h"
#include "david/com/DvComBackend.h"
#include "david/com/DvComValue.h"
#include "tests/support/RecordingEventLog.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <variant>

using namespace qv;
using namespace qv::platform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Log = std::vector<std::string>;

// Declared ahead because FakeObject::Call logs arguments with it, while its object case must see
// FakeObject's full definition to print a fake's name.
std::string Describe(const AutomationValue& value);

// An automation object that writes each call into the shared log as
// "name.Member(arguments)", "name.Member" (read) or "name.Member = value"
// and answers with what the test set.
class FakeObject final : public AutomationObject {
public:
    FakeObject(std::string name, std::shared_ptr<Log> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    const std::string& Name() const { return name_; }
    // What `member` gives, called or read.
    FakeObject& On(const std::string& member, AutomationValue result) {
        // Map assignment: a later On for the same member replaces the earlier answer, which is how
        // a test swaps what GetArchive or _ID returns between cases.
        results_[member] = std::move(result);
        return *this;
    }
    // `member` raises an AutomationError with `message`.
    FakeObject& Raises(const std::string& member, const std::string& message) {
        // Answer checks errors before results, so a raising member throws even if On gave it a
        // value.
        errors_[member] = message;
        return *this;
    }
    // `member` leaves `value` in its first argument.
    FakeObject& LeavesInFirst(const std::string& member, AutomationValue value) {
        // Applied in Call after the line is logged, so the log shows the argument as sent ("i32
        // 100&") while the caller reads the replacement (7). A member registered here must be
        // called with at least one argument, since front() is used.
        leftInFirst_[member] = std::move(value);
        return *this;
    }

    // Example: GetArchiveEntries(227327) logs "archive.GetArchiveEntries(i32 227327)"; a
    // by-reference argument gets a trailing "&", as in "element.Transfer(archive&)".
    AutomationValue Call(const std::string& member, AutomationArguments& arguments) override {
        std::string line = name_ + "." + member + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            line += (i ? ", " : "") + Describe(arguments[i].value) +
                    (arguments[i].byReference ? "&" : "");
        log_->push_back(line + ")");
        if (const auto left = leftInFirst_.find(member); left != leftInFirst_.end())
            arguments.front().value = left->second;
        return Answer(member);
    }
    // Reads are logged without parentheses, so a property read ("element.Fields") can be told
    // apart from a call with no arguments ("account.Logoff()").
    AutomationValue Get(const std::string& member) override {
        log_->push_back(name_ + "." + member);
        return Answer(member);
    }
    // Puts only log; they neither answer nor raise, even for a member registered with Raises.
    void Put(const std::string& member, const AutomationValue& value) override {
        log_->push_back(name_ + "." + member + " = " + Describe(value));
    }
    using AutomationObject::Call;

private:
    // Order: a registered error is thrown first, then a registered result is returned, otherwise
    // an empty AutomationValue, which Describe prints as "empty".
    AutomationValue Answer(const std::string& member) const {
        if (const auto error = errors_.find(member); error != errors_.end())
            throw AutomationError(error->second);
        const auto result = results_.find(member);
        return result != results_.end() ? result->second : AutomationValue();
    }

    std::string name_;
    std::shared_ptr<Log> log_;
    std::map<std::string, AutomationValue> results_;
    std::map<std::string, std::string> errors_;
    std::map<std::string, AutomationValue> leftInFirst_;
};

// Each variant alternative gets its own tag, so checks on log lines also check the type: int32 7
// is "i32 7", int64 7 "i64 7", and 42.0 "double 42.000000" through std::to_string's six decimals.
std::string Describe(const AutomationValue& value) {
    struct {
        std::string operator()(std::monostate) const { return "empty"; }
        std::string operator()(AutomationNull) const { return "null"; }
        std::string operator()(AutomationMissing) const { return "missing"; }
        std::string operator()(bool held) const { return held ? "true" : "false"; }
        std::string operator()(std::int32_t held) const { return "i32 " + std::to_string(held); }
        std::string operator()(std::int64_t held) const { return "i64 " + std::to_string(held); }
        std::string operator()(double held) const { return "double " + std::to_string(held); }
        std::string operator()(const std::string& held) const {
            std::string text;
            // An embedded NUL is printed as the two characters \0, so the log shows that
            // GetArchive passed on the 12-character "Posteingang\0" without cutting it at the NUL.
            for (const char c : held)
                text += c == '\0' ? std::string("\\0") : std::string(1, c);
            return '"' + text + '"';
        }
        std::string operator()(AutomationDate held) const {
            return "date " + std::to_string(held.days);
        }
        std::string operator()(const AutomationValue::Array& held) const {
            return "array of " + std::to_string(held.size());
        }
        std::string operator()(const AutomationValue::Object& held) const {
            // Objects that are fakes print their name, which is how "element" and "archive&"
            // appear in the log; any other object prints as "object".
            const auto* fake = dynamic_cast<const FakeObject*>(held.get());
            return fake ? fake->Name() : "object";
        }
    } describe;
    return std::visit(describe, value.Get());
}

// Logs "unload" only when it is destroyed, so the log shows the exact moment the backend lets go
// of the library.
class FakeLibrary final : public LoadedLibrary {
public:
    explicit FakeLibrary(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    ~FakeLibrary() override { log_->push_back("unload"); }

private:
    std::shared_ptr<Log> log_;
};

class FakeAutomation final : public Automation {
public:
    FakeAutomation(std::shared_ptr<Log> log, std::shared_ptr<FakeObject> application)
        : log_(std::move(log)), application_(std::move(application)) {}

    std::string exportError;
    bool exportCannotBeCreated = true;
    std::string libraryError;

    bool Available() const override { return true; }
    // Returns the same application fake for every progId and only logs the name asked for, so each
    // CreateApplication ends in the one fake graph SetUp built.
    std::shared_ptr<AutomationObject> CreateObject(const std::string& progId) override {
        log_->push_back("create " + progId);
        return application_;
    }
    // Logs "export <class id> <interface id> <item name>"; the cast to FakeObject& throws
    // std::bad_cast if the backend hands over anything but a fake.
    std::string CallFirstCustomMethod(const std::string& classId, const std::string& interfaceId,
                                      AutomationObject& item) override {
        log_->push_back("export " + classId + " " + interfaceId + " " +
                        dynamic_cast<FakeObject&>(item).Name());
        // Empty exportError means success; with an error the flag picks the exception:
        // AutomationCreationError when the component cannot be created, plain AutomationError when
        // it refuses one message.
        if (!exportError.empty() && exportCannotBeCreated)
            throw AutomationCreationError(exportError);
        if (!exportError.empty())
            throw AutomationError(exportError);
        return "C:\\Temp\\mail.eml";
    }
    std::unique_ptr<LoadedLibrary> LoadLibraryByName(const std::string& name,
                                                     std::string& error) override {
        log_->push_back("load " + name);
        // The error text is written even on success (then empty), and a non-empty libraryError
        // makes the load return null.
        error = libraryError;
        return libraryError.empty() ? std::make_unique<FakeLibrary>(log_) : nullptr;
    }

private:
    std::shared_ptr<Log> log_;
    std::shared_ptr<FakeObject> application_;
};

// Opaque identifiers that are only checked to be passed through unchanged into the "export" log
// line.
constexpr const char* kClassId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
constexpr const char* kInterfaceId = "{11111111-2222-3333-4444-555555555555}";

// A David of one folder holding one e-mail with one attachment, logged in.
class DvComBackend : public ::testing::Test {
protected:
    std::shared_ptr<FakeObject> Fake(const std::string& name) {
        return std::make_shared<FakeObject>(name, log_);
    }

    // Declared before the fakes and automation_ because members are initialised in declaration
    // order and each of them copies this pointer.
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    std::shared_ptr<FakeObject> application_ = Fake("application");
    std::shared_ptr<FakeObject> account_ = Fake("account");
    std::shared_ptr<FakeObject> archive_ = Fake("archive");
    std::shared_ptr<FakeObject> entries_ = Fake("entries");
    std::shared_ptr<FakeObject> folders_ = Fake("folders");
    std::shared_ptr<FakeObject> element_ = Fake("element");
    std::shared_ptr<FakeObject> fields_ = Fake("fields");
    std::shared_ptr<FakeObject> field_ = Fake("field");
    std::shared_ptr<FakeObject> attachments_ = Fake("attachments");
    std::shared_ptr<FakeObject> attachment_ = Fake("attachment");
    FakeAutomation automation_{log_, application_};

    // Wires the chain Logon → account → GetArchive/GetSpecialArchive → archive → GetArchiveEntries
    // → entries → Item → element, with Fields, Attachments and Archives hanging off it;
    // GetSpecialArchive also leaves 7 in its by-reference number.
    void SetUp() override {
        application_->On("Logon", AutomationValue::Object(account_));
        account_->On("DavidRoot", "C:\\David")
            .On("GetArchive", AutomationValue::Object(archive_))
            .On("GetSpecialArchive", AutomationValue::Object(archive_))
            .LeavesInFirst("GetSpecialArchive", std::int32_t{7});
        archive_->On("GetArchiveEntries", AutomationValue::Object(entries_))
            .On("ItemFromID", AutomationValue::Object(element_))
            .On("Archives", AutomationValue::Object(folders_))
            .On("FullPath", "\\Archiv\\Posteingang")
            .On("DisplayName", "Posteingang");
        entries_->On("Count", std::int32_t{1}).On("Item", AutomationValue::Object(element_));
        // Count answers int64 here while the other counts are int32, so the test also shows that
        // the backend accepts either width.
        folders_->On("Count", std::int64_t{0});
        element_->On("Fields", AutomationValue::Object(fields_))
            .On("Type", std::int32_t{kDvTypeEMail})
            .On("Subject", "Rechnung")
            .On("_ID", std::int64_t{4711})
            .On("Attachments", AutomationValue::Object(attachments_));
        fields_->On("Item", AutomationValue::Object(field_));
        field_->On("Value", "info@example.com");
        attachments_->On("Count", std::int32_t{1}).On("Item", AutomationValue::Object(attachment_));
        attachment_->On("FileName", "Rechnung.pdf");
    }

    // Default DvSettings carry neither export identifier, so only the mail export tests pass
    // settings of their own.
    std::unique_ptr<DvBackend> Backend(DvSettings settings = {}) {
        return MakeDvComBackend(settings, automation_);
    }
    // Each call creates a new application and logs on with "AUTH", adding a create line and a
    // Logon line to the log.
    std::shared_ptr<IDvAccount> LoggedIn(DvBackend& backend) {
        return backend.CreateApplication()->Logon("AUTH");
    }
    std::shared_ptr<IDvElement> FirstElement(IDvAccount& account) {
        return account.GetArchive("Posteingang")->GetArchiveEntries(1)->Item(0);
    }
    // The log from now on.
    const Log& Fresh() {
        log_->clear();
        return *log_;
    }
};

} // namespace

// All wrappers are built before the loop, so each case starts from a cleared log and proves that
// its method causes exactly one automation call: a property read, a put (SetLoginOptions) or a
// call, with its arguments.
TEST_F(DvComBackend, EachTypedMethodIsOneMemberCallWithItsArguments) {
    const auto backend = Backend();
    const auto application = backend->CreateApplication();
    const auto account = application->Logon("AUTH");
    const auto archive = account->GetArchive("Posteingang");
    const auto element = FirstElement(*account);
    const auto entries = archive->GetArchiveEntries(1);
    const auto folders = archive->Archives();
    const auto fields = element->Fields();
    const auto field = fields->Item("Von");
    const auto attachments = element->Attachments();
    const auto attachment = attachments->Item(0);
    const struct {
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {[&] { application->SetLoginOptions(1); }, "application.LoginOptions = i32 1"},
        {[&] { application->Logon("AUTH"); },
         R"(application.Logon(missing, missing, missing, missing, missing, "AUTH"))"},
        {[&] { EXPECT_EQ(account->DavidRoot(), "C:\\David"); }, "account.DavidRoot"},
        {[&] { account->GetArchive(std::string("Posteingang\0", 12)); },
         R"(account.GetArchive("Posteingang\0"))"},
        {[&] { account->Logoff(); }, "account.Logoff()"},
        {[&] { archive->GetArchiveEntries(227327); }, "archive.GetArchiveEntries(i32 227327)"},
        {[&] { archive->Archives(); }, "archive.Archives"},
        {[&] { EXPECT_EQ(folders->Count(), 0); }, "folders.Count"},
        {[&] { EXPECT_EQ(archive->FullPath(), "\\Archiv\\Posteingang"); }, "archive.FullPath"},
        {[&] { EXPECT_EQ(archive->DisplayName(), "Posteingang"); }, "archive.DisplayName"},
        {[&] { EXPECT_EQ(entries->Count(), 1); }, "entries.Count"},
        {[&] { entries->Item(0); }, "entries.Item(i32 0)"},
        {[&] { element->Fields(); }, "element.Fields"},
        {[&] { fields->Item("Von"); }, R"(fields.Item("Von"))"},
        {[&] { EXPECT_EQ(field->Value(), DvVariant("info@example.com")); }, "field.Value"},
        {[&] { EXPECT_EQ(attachments->Count(), 1); }, "attachments.Count"},
        {[&] { EXPECT_EQ(element->Type(), kDvTypeEMail); }, "element.Type"},
        {[&] { EXPECT_EQ(element->Subject(), "Rechnung"); }, "element.Subject"},
        {[&] { element->Attachments(); }, "element.Attachments"},
        {[&] { element->Delete(); }, "element.Delete()"},
        {[&] { element->Transfer(*archive); }, "element.Transfer(archive&)"},
        {[&] { EXPECT_EQ(attachment->FileName(), "Rechnung.pdf"); }, "attachment.FileName"},
        {[&] { attachment->CopyOut("C:\\Temp", "Rechnung.pdf"); },
         R"(attachment.CopyOut("C:\Temp", "Rechnung.pdf"))"},
    };
    // Logon passes "AUTH" as the sixth positional argument, with five missing arguments in front
    // of it.
    for (const auto& c : cases) {
        const auto& log = Fresh();
        c.call();
        // Wrapping a result calls nothing more.
        EXPECT_THAT(log, ElementsAre(c.line));
    }
}

// The number goes out by reference ("i32 100&") and the value the fake leaves in it (7) comes back
// to the caller.
TEST_F(DvComBackend, SpecialArchiveTakesTheNumberByReferenceAndGivesItBack) {
    const auto backend = Backend();
    const auto account = LoggedIn(*backend);
    std::int32_t number = 100;
    const auto& log = Fresh();
    EXPECT_NE(account->GetSpecialArchive(number), nullptr);
    EXPECT_THAT(log, ElementsAre("account.GetSpecialArchive(i32 100&)"));
    EXPECT_EQ(number, 7);
}

// Empty, null and a null object all count as "not found" for GetArchive and give nullptr; an
// AutomationError raised by David passes up with its text unchanged.
TEST_F(DvComBackend, UnknownFolderWithoutObjectIsNullAndARaiseGoesUp) {
    const auto backend = Backend();
    const auto account = LoggedIn(*backend);
    const auto element = FirstElement(*account);
    for (const AutomationValue& none : {AutomationValue(), AutomationValue(AutomationNull{}),
                                        AutomationValue(AutomationValue::Object())}) {
        account_->On("GetArchive", none);
        EXPECT_EQ(account->GetArchive("Gibt es nicht"), nullptr) << Describe(none);
    }
    account_->Raises("GetArchive", "Das Archiv wurde nicht gefunden.");
    try {
        account->GetArchive("Gibt es nicht");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Das Archiv wurde nicht gefunden.");
    }
    // Other members have no "none": a missing object is an error naming it.
    element_->On("Fields", AutomationValue());
    try {
        element->Fields();
        FAIL() << "no error";
    } catch (const DvError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Fields"));
    }
}

// The ID keeps the form David gave: an int64 4711 goes back as i64 and 42.0 compares equal to
// DvVariant(42) but goes back as a double, not as i32.
TEST_F(DvComBackend, ItemFromIdSendsTheIdBackAsDavidGaveIt) {
    const auto backend = Backend();
    const auto account = LoggedIn(*backend);
    const auto archive = account->GetArchive("Posteingang");
    const struct {
        AutomationValue received;
        DvVariant id;
        std::string sent;
    } cases[] = {
        {std::int64_t{4711}, DvVariant(4711), "i64 4711"},
        {std::int32_t{12}, DvVariant(12), "i32 12"},
        {42.0, DvVariant(42), "double 42.000000"},
        {"A-17", DvVariant("A-17"), R"("A-17")"},
    };
    for (const auto& c : cases) {
        element_->On("_ID", c.received);
        const auto id = FirstElement(*account)->ID();
        EXPECT_EQ(id, c.id);
        const auto& log = Fresh();
        archive->ItemFromID(id, 34);
        EXPECT_THAT(log, ElementsAre("archive.ItemFromID(" + c.sent + ", i32 34)"));
    }
    // An id that came another way: 32-bit when it fits.
    for (const auto& [id, sent] :
         {std::pair{DvVariant(5), "i32 5"},
          std::pair{DvVariant(std::int64_t{5'000'000'000}), "i64 5000000000"}}) {
        const auto& log = Fresh();
        archive->ItemFromID(id, 34);
        EXPECT_THAT(log, ElementsAre("archive.ItemFromID(" + std::string(sent) + ", i32 34)"));
    }
}

// Worked cases: true becomes -1 and false 0; 3.0 becomes the integer 3, while -2.5 and 0.1 become
// text. For dates, 46000.5 is noon because .5 is half a day, day 0 gives an empty LocalDateTime,
// and -1.25 is one day before day 0 plus six hours. Array elements become strings, with empty as
// "".
TEST(DvComValue, ValuesFromDavidBecomeFieldValues) {
    const struct {
        AutomationValue in;
        DvVariant out;
    } cases[] = {
        {AutomationValue(), DvVariant()},
        {AutomationNull{}, DvVariant()},
        {std::int32_t{-5}, DvVariant(-5)},
        {std::int64_t{1} << 40, DvVariant(std::int64_t{1} << 40)},
        {true, DvVariant(-1)},
        {false, DvVariant(0)},
        {3.0, DvVariant(3)},
        {-2.5, DvVariant("-2.5")},
        {0.1, DvVariant("0.1")},
        {"Größe", DvVariant("Größe")},
        {AutomationDate{46000.5}, DvVariant(LocalDateTime{2025, 12, 9, 12, 0, 0, 0})},
        {AutomationDate{0}, DvVariant(LocalDateTime{})},
        {AutomationDate{-1.25}, DvVariant(LocalDateTime{1899, 12, 29, 6, 0, 0, 0})},
        // Rounded to the second, also across midnight.
        {AutomationDate{2 + 1.6 / 86400}, DvVariant(LocalDateTime{1900, 1, 1, 0, 0, 2, 0})},
        {AutomationDate{1.9999999999}, DvVariant(LocalDateTime{1900, 1, 1, 0, 0, 0, 0})},
        {AutomationValue::Array{"a@example.com", std::int32_t{2}, AutomationValue()},
         DvVariant(DvVariant::Array{"a@example.com", "2", ""})},
    };
    // An object value and a date of 1e9 days have no field form and throw DvError instead.
    for (const auto& c : cases)
        EXPECT_EQ(dvcom::ToDvVariant(c.in), c.out) << Describe(c.in);
    EXPECT_THROW(dvcom::ToDvVariant(AutomationValue::Object()), DvError);
    EXPECT_THROW(dvcom::ToDvVariant(AutomationDate{1e9}), DvError);
}

// Results are compared as Describe texts, so the alternative type has to match as well as the
// value, e.g. 7 has to go out as int32, not int64.
TEST(DvComValue, FieldValuesGoBackAsDavidTakesThem) {
    const struct {
        DvVariant in;
        AutomationValue out;
    } cases[] = {
        {DvVariant(), AutomationValue()},
        {DvVariant(7), std::int32_t{7}},
        {DvVariant(std::int64_t{-3'000'000'000}), std::int64_t{-3'000'000'000}},
        {DvVariant("x"), "x"},
        {DvVariant(LocalDateTime{1899, 12, 29, 6, 0, 0, 0}), AutomationDate{-1.25}},
        {DvVariant(LocalDateTime{2025, 12, 9, 12, 0, 0, 0}), AutomationDate{46000.5}},
        {DvVariant(DvVariant::Array{"a", "b"}), AutomationValue::Array{"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(dvcom::ToAutomationValue(c.in)), Describe(c.out)) << Describe(c.out);
}

// The first load keeps the library until UnloadClientLibrary destroys it and logs "unload"; a
// failed load returns false and passes the automation's error text on unchanged.
TEST_F(DvComBackend, ClientLibraryStaysLoadedUntilUnloaded) {
    const auto backend = Backend();
    std::string error;
    EXPECT_TRUE(backend->LoadClientLibrary(error));
    EXPECT_THAT(*log_, ElementsAre("load dvapi32.dll"));
    backend->UnloadClientLibrary();
    EXPECT_THAT(*log_, ElementsAre("load dvapi32.dll", "unload"));

    automation_.libraryError = "Das angegebene Modul wurde nicht gefunden.";
    EXPECT_FALSE(backend->LoadClientLibrary(error));
    EXPECT_EQ(error, automation_.libraryError);
}

// The exporter is refused unless both the class and the interface identifier are set; the empty
// settings and the two with only one identifier all get the same configuration message.
TEST_F(DvComBackend, MailExportNeedsBothIdentifiers) {
    for (const DvSettings& settings :
         {DvSettings{}, DvSettings{"", kClassId, ""}, DvSettings{"", "", kInterfaceId}}) {
        try {
            Backend(settings)->CreateMailExporter();
            FAIL() << "no error";
        } catch (const DvError& e) {
            EXPECT_STREQ(e.what(),
                         "Die E-Mail-Exportkomponente ist nicht eingerichtet: Tragen Sie in "
                         "Config.xml unter Global/David die Klassenkennung (MailExportClassId) "
                         "und die Schnittstellenkennung (MailExportInterfaceId) der Komponente "
                         "ein.");
        }
    }
}

// SaveAsEml hands the element's automation object and both identifiers to the component and
// returns the path it gives back.
TEST_F(DvComBackend, MailExportCallsTheComponentWithTheElement) {
    const auto backend = Backend({"", kClassId, kInterfaceId});
    const auto element = FirstElement(*LoggedIn(*backend));
    const auto exporter = backend->CreateMailExporter();
    const auto& log = Fresh();
    EXPECT_EQ(exporter->SaveAsEml(*element), "C:\\Temp\\mail.eml");
    EXPECT_THAT(log,
                ElementsAre(std::string("export ") + kClassId + " " + kInterfaceId + " element"));

    // A creation failure becomes a DvError that keeps the component's message and names both
    // settings that need checking.
    automation_.exportError = "Klasse nicht registriert";
    try {
        exporter->SaveAsEml(*element);
        FAIL() << "no error";
    } catch (const DvError& e) {
        const std::string message = e.what();
        EXPECT_THAT(message, HasSubstr("E-Mail-Exportkomponente konnte nicht erzeugt"));
        EXPECT_THAT(message, HasSubstr("Klasse nicht registriert"));
        EXPECT_THAT(message, HasSubstr("MailExportClassId"));
        EXPECT_THAT(message, HasSubstr("MailExportInterfaceId"));
    }
    // A component that refuses one mail says why; its settings are fine.
    automation_.exportCannotBeCreated = false;
    automation_.exportError = "Die Nachricht ist beschädigt.";
    try {
        exporter->SaveAsEml(*element);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Die Nachricht ist beschädigt.");
    }
}

// Drives a full session through TDvApiWrapper: David's raised message reaches err after the
// "Fehler in DeleteElement. Meldung: " prefix.
TEST_F(DvComBackend, DavidsMessageReachesTheSessionAfterItsPrefix) {
    test::RecordingEventLog events;
    element_->Raises("Delete", "Zugriff verweigert (0x80070005)");
    {
        TDvApiWrapper david([this] { return Backend(); });
        ASSERT_TRUE(david.isRunning()) << david.StartError();
        david.FillItemList("Posteingang", 1, "");
        ASSERT_EQ(david.Count(), 1);
        std::string err;
        EXPECT_FALSE(david.DeleteElement(0, err));
        EXPECT_EQ(err, "Fehler in DeleteElement. Meldung: Zugriff verweigert (0x80070005)");
        // The log is cleared just before the wrapper goes out of scope, so the check below sees
        // only its shutdown: logoff first, then the library unload.
        Fresh();
    }
    // Logoff first, the library last: every David object is gone by then.
    EXPECT_THAT(*log_, ElementsAre("account.Logoff()", "unload"));
}
