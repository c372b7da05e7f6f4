// Session and folder access: creation states, markers, listing, delete, move.

#include "DavidTestStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Exercises TDvApiWrapper over a temporary file store and over hand-written backends. Construction
// logs in, reads the marker names and reports a missing client library, a missing archive or a
// throwing factory to the event log. FillItemList then selects elements by folder, filter and
// marker. Delete and move keep every listed position valid. Each test builds its own TempStore or
// backend, constructs the wrapper, and inspects Count, GetInfos, ListingNotes, the event log or
// the recorded calls. The recording backends share one Calls object, so the order of login,
// library load and logoff can still be read after the wrapper is gone.
constexpr std::int32_t kEMailFilter = 227327; // 0x377FF, what the import passes for e-mails
constexpr std::int32_t kFaxFilter = 228863;   // the fax value

// Subjects of the listed elements, in list order.
std::vector<std::string> ListedSubjects(TDvApiWrapper& david) {
    std::vector<std::string> subjects;
    // Positions run from 0 to Count()-1. A failing GetInfos adds a non-fatal failure but still
    // pushes whatever infos holds, so the result has one entry per position.
    for (std::int32_t i = 0; i < david.Count(); ++i) {
        TDvObjInfos infos;
        std::string err;
        EXPECT_TRUE(david.GetInfos(i, infos, err)) << err;
        subjects.push_back(infos.Betreff);
    }
    return subjects;
}

const char* const kRechnung = "Rechnung März 2026 für Größe XL";
const char* const kAnfrage = "Anfrage über Lieferzeiten";
const char* const kZustellung = "Zustellung verzoegert";
const char* const kFehlgeschlagen = "Senden fehlgeschlagen";
const char* const kFax = "Fax von +49 761 123456";

} // namespace

TEST(DvSession, FullStoreLogsInReadsMarkersAndWritesNoEvent) {
    TempStore store;
    RecordingEventLog events;
    TDvApiWrapper david(store.Factory());
    EXPECT_TRUE(david.isRunning());
    EXPECT_TRUE(david.IsLoggedIn());
    // MarkerCount is 4, yet index 4 and index -1 are answered too: past the read names, the index
    // comes back as its decimal text.
    EXPECT_EQ(david.MarkerCount(), 4);
    // Index 0 reads as empty, as in the marker table below, where a first key of (Ohne) yields an
    // empty name.
    EXPECT_EQ(david.getMarkerValue(0), "");
    EXPECT_EQ(david.getMarkerValue(2), "Rückruf"); // Windows-1252 in the file
    EXPECT_EQ(david.getMarkerValue(4), "4");
    EXPECT_EQ(david.getMarkerValue(-1), "-1");
    EXPECT_TRUE(events.Entries().empty());
}

TEST(DvSession, WithoutClientLibraryReportsAndStillLists) {
    TempStore store;
    // Removing the Clients directory makes the client library fail to load and also removes the
    // marker file, so one error event and zero markers follow.
    fs::remove_all(store.Root() / "Clients");
    RecordingEventLog events;
    TDvApiWrapper david(store.Factory());
    ASSERT_EQ(events.Entries().size(), 1u);
    const auto& entry = events.Entries()[0];
    EXPECT_EQ(entry.source, "qv_PostWatch");
    EXPECT_EQ(entry.kind, EventKind::Error);
    EXPECT_EQ(entry.id, 0);
    EXPECT_THAT(entry.message, StartsWith("Fehler in TDvApiWrapper.Create, LastError: "));
    EXPECT_THAT(entry.message, HasSubstr("Clients"));
    // Without the library the session is not running but stays logged in, so listing still works
    // and returns all five inbox e-mails.
    EXPECT_FALSE(david.isRunning());
    EXPECT_TRUE(david.IsLoggedIn());
    EXPECT_EQ(david.MarkerCount(), 0);
    // With no markers read, index 3 falls back to its decimal text.
    EXPECT_EQ(david.getMarkerValue(3), "3");
    david.FillItemList("Posteingang", kEMailFilter, "");
    EXPECT_EQ(david.Count(), 5);
}

TEST(DvSession, FailedLoginLeavesASessionWhoseOperationsReport) {
    TempStore store;
    // Without the archive directory login fails. The wrapper still constructs, and later
    // operations return empty, null or failing results instead of throwing.
    fs::remove_all(store.Archive());
    RecordingEventLog events;
    TDvApiWrapper david(store.Factory());
    ASSERT_EQ(events.Entries().size(), 1u);
    EXPECT_THAT(
        events.Entries()[0].message,
        StartsWith("Fehler in TDvApiWrapper.Create: Das David-Archiv wurde nicht gefunden: "));
    EXPECT_FALSE(david.IsLoggedIn());
    david.FillItemList("Posteingang", kEMailFilter, "");
    EXPECT_EQ(david.Count(), 0);
    EXPECT_EQ(david.GetArchive("Posteingang"), nullptr);
    EXPECT_EQ(david.GetSpecialArchive(0), nullptr);
    std::string err;
    // A null element is passed, and the expected message names the missing connection rather than
    // the element.
    EXPECT_FALSE(david.MoveElement(std::shared_ptr<IDvElement>(), "Fehler", err));
    EXPECT_EQ(err, "Fehler in MoveElement. Meldung: Es besteht keine Verbindung zu David.");
}

TEST(DvSession, FactoryThatFailsIsReportedAsCreationError) {
    RecordingEventLog events;
    // The factory throws during construction. The DvError text follows a fixed prefix, without the
    // LastError part used for a library failure.
    TDvApiWrapper david(DvBackendFactory(
        []() -> std::unique_ptr<DvBackend> { throw DvError("Klasse nicht registriert"); }));
    ASSERT_EQ(events.Entries().size(), 1u);
    EXPECT_EQ(events.Entries()[0].message,
              "Fehler in TDvApiWrapper.Create: Klasse nicht registriert");
    EXPECT_FALSE(david.IsLoggedIn());
}

namespace {

// A backend that records the calls of login and logoff and can fail at Logoff.
struct Calls {
    // Shared through shared_ptr by backend, application and account, so the log outlives the
    // wrapper and can be checked after its destructor ran.
    std::vector<std::string> log;
    // When set, Logoff appends its log entry before throwing, so the entry appears even on
    // failure.
    bool logoffThrows = false;
};

class RecordingAccount : public IDvAccount {
public:
    explicit RecordingAccount(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    // A root that does not exist, so no marker file is found below it.
    std::string DavidRoot() override { return "/gibt/es/nicht"; }
    // No folders: every archive lookup on this account yields nullptr.
    std::shared_ptr<IDvArchive> GetArchive(const std::string&) override { return nullptr; }
    std::shared_ptr<IDvArchive> GetSpecialArchive(std::int32_t&) override { return nullptr; }
    void Logoff() override {
        calls_->log.push_back("Logoff");
        if (calls_->logoffThrows)
            throw DvError("Logoff fehlgeschlagen");
    }

private:
    std::shared_ptr<Calls> calls_;
};

class RecordingApplication : public IDvApplication {
public:
    explicit RecordingApplication(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void SetLoginOptions(std::int32_t options) override {
        calls_->log.push_back("LoginOptions " + std::to_string(options));
    }
    // Logs the argument received; the test below expects AUTH.
    std::shared_ptr<IDvAccount> Logon(const std::string& sixth) override {
        calls_->log.push_back("Logon " + sixth);
        return std::make_shared<RecordingAccount>(calls_);
    }

private:
    std::shared_ptr<Calls> calls_;
};

class RecordingBackend : public DvBackend {
public:
    explicit RecordingBackend(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    // Logging in the destructor lets the test see that the backend is destroyed after the library
    // is unloaded.
    ~RecordingBackend() override { calls_->log.push_back("end"); }
    std::shared_ptr<IDvApplication> CreateApplication() override {
        return std::make_shared<RecordingApplication>(calls_);
    }
    // Always succeeds and leaves the error text untouched.
    bool LoadClientLibrary(std::string&) override {
        calls_->log.push_back("load");
        return true;
    }
    void UnloadClientLibrary() override { calls_->log.push_back("unload"); }
    std::unique_ptr<IDvMailExporter> CreateMailExporter() override { return nullptr; }

private:
    std::shared_ptr<Calls> calls_;
};

} // namespace

TEST(DvSession, CreateAndDestroyCallDavidInOrderEvenWhenLogoffFails) {
    auto calls = std::make_shared<Calls>();
    // Logoff will throw while the wrapper is destroyed; the expected log shows that unload and
    // backend destruction still follow it.
    calls->logoffThrows = true;
    {
        TDvApiWrapper david(
            DvBackendFactory([calls] { return std::make_unique<RecordingBackend>(calls); }));
        EXPECT_TRUE(david.isRunning());
        EXPECT_EQ(david.MarkerCount(), 0); // no marker file below that root
    }
    // Construction gives login options 1, logon with AUTH, then the library load; leaving the
    // scope gives Logoff, unload, then the backend destructor.
    EXPECT_THAT(calls->log,
                ElementsAre("LoginOptions 1", "Logon AUTH", "load", "Logoff", "unload", "end"));
}

TEST(DvSession, ReadsMarkerNamesUpToTheFirstMissingKey) {
    // Traced rules: names are read from Flag01 upward until a key is missing, so Flag01 then
    // Flag03 yields only a; numbering goes past 10; (Ohne) turns empty only at Flag01; section and
    // key names ignore case and values are trimmed; keys in other sections or before any section
    // are ignored; both encodings of the file, with or without a byte order mark, give the same
    // UTF-8 text.
    const struct {
        const char* name;
        std::string ini;
        std::vector<std::string> markers;
    } cases[] = {
        {"Ohne and one name",
         "[MarkFlags]\r\nFlag01=(Ohne)\r\nFlag02=Wichtig\r\n",
         {"", "Wichtig"}},
        {"eleven keys",
         "[MarkFlags]\nFlag01=a\nFlag02=b\nFlag03=c\nFlag04=d\nFlag05=e\nFlag06=f\nFlag07=g\n"
         "Flag08=h\nFlag09=i\nFlag10=j\nFlag11=k\n",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
        {"gap ends the list", "[MarkFlags]\nFlag01=a\nFlag03=c\n", {"a"}},
        {"(Ohne) only at the first key", "[MarkFlags]\nFlag01=x\nFlag02=(Ohne)\n", {"x", "(Ohne)"}},
        {"section and keys without regard to case, blanks around",
         "[markflags]\n flag01 = Rot \n",
         {"Rot"}},
        {"other sections ignored", "[Other]\nFlag01=nein\n[MarkFlags]\nFlag01=ja\n", {"ja"}},
        {"Windows-1252",
         "[MarkFlags]\nFlag01=Gr\xfc\xdf"
         "e \x80\n",
         {"Grüße €"}},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF[MarkFlags]\nFlag01=Grüße\n", {"Grüße"}},
        {"byte order mark before Windows-1252",
         "\xEF\xBB\xBF[MarkFlags]\nFlag01=Gr\xfc\xdf"
         "e\n",
         {"Grüße"}},
        {"no section", "Flag01=a\n", {}},
    };
    // Each case writes its own marker file into a fresh store before the wrapper is built, so the
    // wrapper sees it when constructed.
    for (const auto& c : cases) {
        TempStore store;
        WriteFile(store.Root() / "Clients/Windows/tobit!.ger", c.ini);
        TDvApiWrapper david(store.Factory());
        std::vector<std::string> markers;
        for (std::int32_t i = 0; i < david.MarkerCount(); ++i)
            markers.push_back(david.getMarkerValue(i));
        EXPECT_EQ(markers, c.markers) << c.name;
    }
}

TEST(DvSession, MissingMarkerFileGivesNoMarkers) {
    TempStore store;
    // A missing marker file is no error: no event is written and the session still runs.
    fs::remove(store.Root() / "Clients/Windows/tobit!.ger");
    RecordingEventLog events;
    TDvApiWrapper david(store.Factory());
    EXPECT_TRUE(david.isRunning());
    EXPECT_EQ(david.MarkerCount(), 0);
    EXPECT_TRUE(events.Entries().empty());
}

TEST(DvSession, MarkerFileIsFoundWithoutRegardToCase) {
    TempStore store;
    // Both the directory and the file are renamed to upper case, and the four markers of the store
    // are still found.
    fs::rename(store.Root() / "Clients", store.Root() / "CLIENTS");
    fs::rename(store.Root() / "CLIENTS/Windows/tobit!.ger",
               store.Root() / "CLIENTS/Windows/TOBIT!.GER");
    TDvApiWrapper david(store.Factory());
    EXPECT_EQ(david.MarkerCount(), 4);
}

TEST(DvSession, FillItemListSelectsByEntryFilterAndMarker) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    // Traced rules: a marker of "", "0" or non-numeric text does not narrow the list; "2" keeps
    // only elements with marker 2; OR-ing the e-mail and fax values lists both kinds; filter 0
    // lists nothing; folder names ignore case and accept the %ARCHIVEROOT%/ prefix; an empty,
    // unknown or element-free folder gives an empty list.
    const struct {
        const char* folder;
        std::int32_t filter;
        const char* marker;
        std::vector<std::string> subjects;
    } cases[] = {
        {"Posteingang",
         kEMailFilter,
         "",
         {kRechnung, kAnfrage, "NoSubject", kZustellung, kFehlgeschlagen}},
        {"Posteingang",
         kEMailFilter,
         "0",
         {kRechnung, kAnfrage, "NoSubject", kZustellung, kFehlgeschlagen}},
        {"Posteingang",
         kEMailFilter,
         "keine Zahl",
         {kRechnung, kAnfrage, "NoSubject", kZustellung, kFehlgeschlagen}},
        {"Posteingang", kFaxFilter, "", {kFax}},
        {"Posteingang", kEMailFilter, "2", {kRechnung}},
        {"Posteingang", kEMailFilter | kFaxFilter, "2", {kRechnung, kFax}},
        {"Posteingang", kEMailFilter, "-1", {kZustellung}},
        {"Posteingang", kEMailFilter, "3", {}},
        {"Posteingang", kDvStoreFilterOther, "", {"Sprachnachricht von 0761 654321"}},
        {"Posteingang", 0, "", {}},
        {"POSTEINGANG", kFaxFilter, "", {kFax}},
        {"%ARCHIVEROOT%/Posteingang", kFaxFilter, "", {kFax}},
        {"Erledigt", kEMailFilter, "", {}},
        {"Gibt/Es/Nicht", kEMailFilter, "", {}},
        {"", kEMailFilter, "", {}},
    };
    for (const auto& c : cases) {
        // Listing something first shows that each FillItemList replaces the earlier list, even
        // when the new list is empty.
        david.FillItemList("Posteingang", kEMailFilter, ""); // something listed before
        david.FillItemList(c.folder, c.filter, c.marker);
        EXPECT_EQ(ListedSubjects(david), c.subjects)
            << c.folder << " filter " << c.filter << " marker '" << c.marker << "'";
    }
}

TEST(DvSession, PositionsStayValidAfterDeleteAndMove) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    david.FillItemList("Posteingang", kEMailFilter, "");
    ASSERT_EQ(david.Count(), 5);
    std::string err;
    // Deleting position 1 leaves Count at 5, because the position stays taken by the deleted
    // element.
    EXPECT_TRUE(david.DeleteElement(1, err)) << err;
    EXPECT_EQ(err, "");
    // Moving position 2 moves its file to Erledigt, and position 2 still reads the element at its
    // new place.
    EXPECT_TRUE(david.MoveElement(2, "Erledigt", err)) << err;
    EXPECT_EQ(david.Count(), 5);
    TDvObjInfos infos;
    EXPECT_TRUE(david.GetInfos(3, infos, err)) << err;
    EXPECT_EQ(infos.Betreff, kZustellung);
    // The moved element follows its files; the deleted one reports.
    EXPECT_TRUE(david.GetInfos(2, infos, err)) << err;
    EXPECT_EQ(infos.Betreff, "NoSubject");
    // Only the deleted position fails, with its file name in the message; the others keep their
    // subjects, so positions never shift.
    EXPECT_FALSE(david.GetInfos(1, infos, err));
    EXPECT_THAT(
        err, StartsWith("Fehler in GetInfos. Meldung: Das Element 02_Anfrage.eml wurde gelöscht."));
    EXPECT_FALSE(fs::exists(store.Archive("Posteingang/02_Anfrage.eml")));
    EXPECT_TRUE(fs::exists(store.Archive("Erledigt/03_Ohne_Betreff.eml")));
    EXPECT_FALSE(fs::exists(store.Archive("Posteingang/03_Ohne_Betreff.eml")));
}

TEST(DvSession, ElementOperationsReportTheirErrors) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    david.FillItemList("Posteingang", kEMailFilter, "");
    const std::int32_t count = david.Count();
    // err is reset to "alt" before each case, so the checks show that each failing call replaces
    // the text rather than appending to it.
    std::string err = "alt";
    // DeleteElement names the bad index (count is 5 here), while MoveElement gives a generic index
    // message. An empty target has its own message, and a target leaving the archive is rejected
    // as an invalid path, not as an unknown folder.
    const struct {
        const char* name;
        std::function<bool()> call;
        std::string expected;
    } cases[] = {
        {"delete -1", [&] { return david.DeleteElement(-1, err); },
         "Ungültiger Index: -1 in DeleteElement."},
        {"delete Count", [&] { return david.DeleteElement(count, err); },
         "Ungültiger Index: 5 in DeleteElement."},
        {"move Count", [&] { return david.MoveElement(count, "Erledigt", err); },
         "Fehler, der angegebene Index ist ungültig."},
        {"move -1", [&] { return david.MoveElement(-1, "Erledigt", err); },
         "Fehler, der angegebene Index ist ungültig."},
        {"move without folder", [&] { return david.MoveElement(0, "", err); },
         "Fehler, es wurde kein Zielverzeichnis angegeben."},
        {"move to unknown folder", [&] { return david.MoveElement(0, "Archiv/Gibtsnicht", err); },
         "Fehler in MoveElement. Meldung: Der David-Ordner \"Archiv/Gibtsnicht\" wurde nicht "
         "gefunden."},
        {"move out of the archive", [&] { return david.MoveElement(0, "../../etc", err); },
         "Fehler in MoveElement. Meldung: Der Ordnerpfad \"../../etc\" ist ungültig."},
    };
    for (const auto& c : cases) {
        err = "alt";
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(err, c.expected) << c.name;
    }
    EXPECT_TRUE(david.DeleteElement(0, err));
    // A second delete of the same position fails with the deleted-element message.
    EXPECT_FALSE(david.DeleteElement(0, err));
    EXPECT_EQ(err, "Fehler in DeleteElement. Meldung: Das Element 01_Rechnung.eml wurde gelöscht.");
    // DeleteTobitItem only returns a bool: false for the already deleted position 0 and for
    // out-of-range positions, true for 1. The list still has five positions afterwards.
    EXPECT_FALSE(david.DeleteTobitItem(0));
    EXPECT_FALSE(david.DeleteTobitItem(-1));
    EXPECT_FALSE(david.DeleteTobitItem(count));
    EXPECT_TRUE(david.DeleteTobitItem(1));
    EXPECT_EQ(david.Count(), count);
}

TEST(DvSession, ElementDeletedBehindTheSessionsBackIsReported) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    david.FillItemList("Posteingang", kFaxFilter, "");
    // The fax file disappears behind the session while its .dvinfo sidecar stays, so moving
    // position 0 fails with an element-no-longer-exists message.
    fs::remove(store.Archive("Posteingang/06_Fax.001"));
    std::string err;
    EXPECT_FALSE(david.MoveElement(0, "Fehler", err));
    EXPECT_THAT(err, StartsWith("Fehler in MoveElement. Meldung: Das Element "));
    EXPECT_THAT(err, HasSubstr("existiert nicht mehr."));
    // The sidecar stays where it was and is now listed on its own.
    EXPECT_TRUE(fs::exists(store.Archive("Posteingang/06_Fax.001.dvinfo")));
}

TEST(DvSession, SpecialArchivesAndPathForms) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    // Special archive 0 is the archive root and 100 the store's user directory; other numbers,
    // such as 7, give nullptr.
    const auto root = david.GetSpecialArchive(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FullPath(), "%ARCHIVEROOT%");
    const auto user = david.GetSpecialArchive(100);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->FullPath(), "user/demo");
    EXPECT_EQ(david.GetSpecialArchive(7), nullptr);

    // Traced rules: lookup ignores case and returns the stored spelling; backslashes and a
    // trailing separator are accepted; %ARCHIVEROOT% and %USERDIR% resolve in any case, the latter
    // to user/demo; any .., an unknown name, a file or an empty path gives nullptr.
    const struct {
        const char* path;
        const char* fullPath; // nullptr: no archive
    } cases[] = {
        {"Posteingang", "Posteingang"},
        {"posteingang/UNTERORDNER", "Posteingang/Unterordner"},
        {"Posteingang\\Unterordner\\", "Posteingang/Unterordner"},
        {"%archiveroot%", "%ARCHIVEROOT%"},
        {"%USERDIR%/post", "user/demo/Post"},
        {"%userdir%", "user/demo"},
        {"Posteingang/../Erledigt", nullptr},
        {"..", nullptr},
        {"Gibtsnicht", nullptr},
        {"Posteingang/01_Rechnung.eml", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto archive = david.GetArchive(c.path);
        if (!c.fullPath) {
            EXPECT_EQ(archive, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(archive, nullptr) << c.path;
        EXPECT_EQ(archive->FullPath(), c.fullPath) << c.path;
        // The FullPath of each found archive must be accepted by GetArchive again, so both forms
        // round-trip.
        EXPECT_NE(david.GetArchive(archive->FullPath()), nullptr) << "FullPath is accepted back";
    }

    // The root's subfolders come sorted by name, each display name equal to its full path.
    const auto folders = root->Archives();
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < folders->Count(); ++i)
        names.push_back(folders->Item(i)->DisplayName() + "=" + folders->Item(i)->FullPath());
    EXPECT_THAT(names, ElementsAre("Erledigt=Erledigt", "Fehler=Fehler", "Posteingang=Posteingang",
                                   "user=user"));
    // Erledigt has no subfolders: its list exists but is empty.
    EXPECT_EQ(david.GetArchive("Erledigt")->Archives()->Count(), 0);
}

TEST(DvSession, UserDirPlaceholderConversions) {
    // UserDirFromEv replaces a leading %USERDIR% in any case with userPath and leaves other paths
    // alone. UserDirToEv replaces a leading userPath, compared without regard to case even for
    // non-ASCII letters, with %USERDIR% and keeps the rest. Only the leading part counts, as
    // /A/%USERDIR% shows. With an empty userPath the bare placeholder turns into "" one way and
    // nothing changes the other way.
    const struct {
        const char* fullPath;
        const char* userPath;
        const char* fromEv;
        const char* toEv;
    } cases[] = {
        {"%userdir%/Post", "/Users/Konto", "/Users/Konto/Post", "%userdir%/Post"},
        {"/USERS/konto/Post", "/Users/Konto", "/USERS/konto/Post", "%USERDIR%/Post"},
        {"/A/%USERDIR%", "/A", "/A/%USERDIR%", "%USERDIR%/%USERDIR%"},
        {"/Benutzer/MÜLLER/x", "/Benutzer/müller", "/Benutzer/MÜLLER/x", "%USERDIR%/x"},
        {"/Users/Konto", "", "/Users/Konto", "/Users/Konto"},
        {"%USERDIR%", "", "", "%USERDIR%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TDvApiWrapper::UserDirFromEv(c.fullPath, c.userPath), c.fromEv) << c.fullPath;
        EXPECT_EQ(TDvApiWrapper::UserDirToEv(c.fullPath, c.userPath), c.toEv) << c.fullPath;
    }
}

namespace {

// What the folder of three elements was asked, in order.
std::vector<std::string> gFolderCalls;

// A folder of three elements whose second one cannot be read. Its listing is
// live, as David's is: each Item call makes a new element object.
class ListedElement : public IDvElement {
public:
    // index_ is the position asked of the listing; object_ is this object's sequence number in
    // gFolderCalls, so log entries tell objects apart.
    ListedElement(std::int32_t index, int object) : index_(index), object_(object) {}
    std::shared_ptr<IDvFields> Fields() override;
    std::int32_t Type() override { return kDvTypeEMail; }
    std::string Subject() override { return {}; }
    DvVariant ID() override { return {}; }
    std::shared_ptr<IDvAttachments> Attachments() override { return nullptr; }
    // Only logs which object received the delete.
    void Delete() override {
        gFolderCalls.push_back("Delete of object " + std::to_string(object_));
    }
    void Transfer(IDvArchive&) override {}

private:
    std::int32_t index_;
    int object_;
};

class ZeroField : public IDvField {
public:
    DvVariant Value() override { return DvVariant(0); }
};

class ZeroFields : public IDvFields {
public:
    std::shared_ptr<IDvField> Item(const std::string&) override {
        return std::make_shared<ZeroField>();
    }
};

// Position 1 throws on any field read, like an element whose file is gone; the other positions
// report every field as 0.
std::shared_ptr<IDvFields> ListedElement::Fields() {
    if (index_ == 1)
        throw DvError("Die Datei ist verschwunden.");
    return std::make_shared<ZeroFields>();
}

class ThreeElements : public IDvEntries {
public:
    std::int32_t Count() override { return 3; }
    std::shared_ptr<IDvElement> Item(std::int32_t index) override {
        // The object number is the log length before this call, so one listing's three Item calls
        // get 0, 1 and 2 when the log starts empty.
        const int object = static_cast<int>(gFolderCalls.size());
        gFolderCalls.push_back("Item(" + std::to_string(index) + ") = object " +
                               std::to_string(object));
        return std::make_shared<ListedElement>(index, object);
    }
};

class ThreeElementFolder : public IDvArchive {
public:
    // A fresh entries object on every call, whatever the filter.
    std::shared_ptr<IDvEntries> GetArchiveEntries(std::int32_t) override {
        return std::make_shared<ThreeElements>();
    }
    std::shared_ptr<IDvElement> ItemFromID(const DvVariant&, std::int32_t) override {
        return nullptr;
    }
    std::shared_ptr<IDvArchives> Archives() override { return nullptr; }
    std::string FullPath() override { return "Eingang"; }
    std::string DisplayName() override { return "Eingang"; }
};

class FolderAccount : public RecordingAccount {
public:
    using RecordingAccount::RecordingAccount;
    // Any path yields the three-element folder.
    std::shared_ptr<IDvArchive> GetArchive(const std::string&) override {
        return std::make_shared<ThreeElementFolder>();
    }
};

class FolderApplication : public RecordingApplication {
public:
    using RecordingApplication::RecordingApplication;
    // Hands the account a fresh Calls object, and this override logs nothing.
    std::shared_ptr<IDvAccount> Logon(const std::string&) override {
        return std::make_shared<FolderAccount>(std::make_shared<Calls>());
    }
};

class FolderBackend : public RecordingBackend {
public:
    using RecordingBackend::RecordingBackend;
    // Creates its application with a fresh Calls object instead of the backend's own.
    std::shared_ptr<IDvApplication> CreateApplication() override {
        return std::make_shared<FolderApplication>(std::make_shared<Calls>());
    }
};

} // namespace

TEST(DvSession, AnElementThatCannotBeReadIsReportedAndTheOthersAreListed) {
    // gFolderCalls is global, so it is cleared for the object numbers to start at 0.
    gFolderCalls.clear();
    TDvApiWrapper david(DvBackendFactory(
        [] { return std::make_unique<FolderBackend>(std::make_shared<Calls>()); }));
    // Filter -1 takes every element. The unreadable position 1 is skipped and noted, counting from
    // 1 in the note, and two elements remain listed.
    david.FillItemList("Eingang", -1, "");
    EXPECT_EQ(david.Count(), 2);
    EXPECT_THAT(david.ListingNotes(),
                ElementsAre("Übersprungen: Das Element Nr. 2 im Ordner \"Eingang\" kann nicht "
                            "gelesen werden: Die Datei ist verschwunden."));

    // A live listing is asked once per element: later calls by position go to
    // the objects it gave, whatever the folder holds by then.
    std::string err;
    // Wrapper position 1 is the third element, object 2. Both deletes reach the stored objects
    // without any new Item call.
    EXPECT_TRUE(david.DeleteElement(1, err)) << err;
    EXPECT_TRUE(david.DeleteElement(0, err)) << err;
    EXPECT_THAT(gFolderCalls,
                ElementsAre("Item(0) = object 0", "Item(1) = object 1", "Item(2) = object 2",
                            "Delete of object 2", "Delete of object 0"));
}
