// The directory store's own rules: sidecar format, moves with collisions,
// identifiers, deletes, case, hidden files, and field value conversions.

#include "DavidTestStore.h"
#include "common/Sha256.h"
#include "david/store/DvStoreSidecar.h"
#include "tests/support/ImmutableFile.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/platform/SpecialFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;
using namespace qv::test;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr std::int32_t kAll = -1;

// A folder that cannot be opened only records a non-fatal failure naming the path; the null
// pointer is still returned to the caller.
std::shared_ptr<IDvArchive> OpenArchive(TDvApiWrapper& david, const std::string& path) {
    auto archive = david.GetArchive(path);
    EXPECT_NE(archive, nullptr) << path;
    return archive;
}

// Each call asks the element for a new field collection, so the value reflects the element's files
// as they are at the moment of the call.
DvVariant FieldOf(IDvElement& element, const std::string& name) {
    return element.Fields()->Item(name)->Value();
}

} // namespace

// Covers the accepted syntax: comment lines starting with # or ;, CRLF and LF endings, a section
// header that is skipped, names looked up without regard to case, typed numeric and time fields,
// backslash escapes, kept padding, repeated Name[] lines gathered into one array, and empty
// values.
TEST(DvStoreSidecar, ParsesTypedFieldsArraysAndEscapes) {
    const auto sidecar = dvstore::ParseSidecar("\xEF\xBB\xBF# Kommentar\r\n"
                                               "; auch Kommentar\n"
                                               "[Felder]\n"
                                               "SymNumber = -1\n"
                                               "errorno=75\n"
                                               "StatusTime=2026-03-12 16:45:10\n"
                                               "Comment=Zeile 1\\r\\nZeile 2\\tTab C:\\\\temp \\x\n"
                                               "Subject=  mit Rand  \n"
                                               "To[]=a@x\n"
                                               "TO[]=b@y\n"
                                               "Leer=\n");
    // The error text is streamed so a failing parse shows what the parser objected to.
    ASSERT_FALSE(sidecar.Malformed()) << sidecar.error;
    EXPECT_EQ(sidecar.Find("SYMNUMBER"), DvVariant(-1));
    EXPECT_EQ(sidecar.Find("ErrorNo"), DvVariant(75));
    EXPECT_EQ(sidecar.Find("StatusTime"), DvVariant(LocalDateTime{2026, 3, 12, 16, 45, 10, 0}));
    // \r, \n, \t and a doubled backslash are unescaped, while an unknown escape such as \x keeps
    // its backslash.
    EXPECT_EQ(sidecar.Find("Comment"), DvVariant("Zeile 1\r\nZeile 2\tTab C:\\temp \\x"));
    // Text values keep their surrounding spaces, whereas the typed SymNumber line above parsed
    // despite the blanks around its =.
    EXPECT_EQ(sidecar.Find("Subject"), DvVariant("  mit Rand  "));
    // To[] and TO[] name the same field, so both lines end up in one array in file order.
    EXPECT_EQ(sidecar.Find("To"), DvVariant(DvVariant::Array{"a@x", "b@y"}));
    EXPECT_EQ(sidecar.Find("Leer"), DvVariant(""));
    // A field absent from the sidecar yields nullopt, not an empty variant.
    EXPECT_EQ(sidecar.Find("RoutingID"), std::nullopt);

    // Besides jjjj-mm-tt hh:mm:ss, the day-first form with dots is accepted, and a date without a
    // time is read as midnight.
    EXPECT_EQ(dvstore::ParseSidecar("StatusTime=12.03.2026 08:05:00").Find("StatusTime"),
              DvVariant(LocalDateTime{2026, 3, 12, 8, 5, 0, 0}));
    EXPECT_EQ(dvstore::ParseSidecar("StatusTime=2026-03-12").Find("StatusTime"),
              DvVariant(LocalDateTime{2026, 3, 12, 0, 0, 0, 0}));
    // The literal is split because a C++ hex escape takes every following hex digit, so "\xdfe"
    // would be a single escape; the expected value shows these bytes come back as the UTF-8 text.
    EXPECT_EQ(dvstore::ParseSidecar("Comment=Gr\xfc\xdf"
                                    "e")
                  .Find("Comment"),
              DvVariant("Grüße"));
}

// Each malformed input must yield exactly this German message naming the line and, for typed
// fields, the field; an empty Type is rejected although an empty untyped field parsed fine, and
// duplicates are found across case and across the Name[] and Name forms.
TEST(DvStoreSidecar, NamesWhatIsWrong) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"SymNumber=1\nkein Gleichheitszeichen\n", "Zeile 2: es fehlt das Zeichen \"=\"."},
        {"=wert", "Zeile 1: der Feldname fehlt."},
        {"ErrorNo=75a", "Zeile 1: \"75a\" ist keine Zahl (Feld \"ErrorNo\")."},
        {"Type=", "Zeile 1: \"\" ist keine Zahl (Feld \"Type\")."},
        {"StatusTime=31.02.2026", "Zeile 1: \"31.02.2026\" ist kein Datum der Form jjjj-mm-tt "
                                  "hh:mm:ss (Feld \"StatusTime\")."},
        {"StatusTime=2026-03-12 25:00:00",
         "Zeile 1: \"2026-03-12 25:00:00\" ist kein Datum der Form jjjj-mm-tt hh:mm:ss (Feld "
         "\"StatusTime\")."},
        {"Comment=a\ncomment=b", "Zeile 2: das Feld \"comment\" ist doppelt angegeben."},
        {"To[]=a\nTo=b", "Zeile 2: das Feld \"To\" ist doppelt angegeben."},
    };
    for (const auto& c : cases) {
        const auto sidecar = dvstore::ParseSidecar(c.text);
        EXPECT_TRUE(sidecar.Malformed()) << c.text;
        EXPECT_EQ(sidecar.error, c.error) << c.text;
        // A sidecar with any error keeps no fields at all, not even a valid SymNumber given before
        // the bad line.
        EXPECT_TRUE(sidecar.fields.empty());
    }
}

// A broken sidecar must neither drop its element from the listing nor hide other elements, but
// reading that element fails.
TEST(DvStore, MalformedSidecarHidesNothingAndBlocksOnlyItsElement) {
    TempStore store;
    WriteFile(store.Archive("Posteingang/01_Rechnung.eml.dvinfo"), "SymNumber=2\nkaputt\n");
    TDvApiWrapper david(store.Factory());
    david.FillItemList("Posteingang", kAll, "");
    EXPECT_EQ(david.Count(), 7);
    // The third argument filters by marker; 01_Rechnung would carry SymNumber 2 from its sidecar,
    // but with the sidecar unreadable its marker is unknown and it drops out of the filter.
    david.FillItemList("Posteingang", kAll, "2");
    EXPECT_EQ(david.Count(), 1) << "its marker cannot be known, so only the fax carries 2";
    david.FillItemList("Posteingang", kAll, "");
    TDvObjInfos infos;
    std::string err;
    // Index 0 is 01_Rechnung.eml, the element with the broken sidecar; extraction refuses it and
    // the message repeats the parser's error with the sidecar's name.
    EXPECT_FALSE(david.ExtractElement(0, infos, err, store.Temp()));
    EXPECT_THAT(err, ::testing::StartsWith("Fehler in ExtractElement. Meldung: Die Zusatzdatei "));
    EXPECT_THAT(err, HasSubstr("01_Rechnung.eml.dvinfo ist fehlerhaft: Zeile 2: es fehlt das "
                               "Zeichen \"=\"."));
    // The move succeeds although the sidecar cannot be parsed, and the broken sidecar travels with
    // its file to Fehler.
    EXPECT_TRUE(david.MoveElement(0, "Fehler", err)) << "a broken element can still be moved aside";
    EXPECT_THAT(FileNamesIn(store.Archive("Fehler")),
                ElementsAre(".gitkeep", "01_Rechnung.eml", "01_Rechnung.eml.dvinfo"));
}

// Special entries in a folder: what a test puts there and how the store names it.
struct SpecialEntry {
    // File name the entry gets in the folder; the cases vary its extension.
    const char* name;
    // Creates the entry at path; only LinkTo uses outside, as the link's target.
    void (*make)(const fs::path& path, const fs::path& outside);
    // German wording for the kind of entry, as it must appear in the store's notes and errors.
    const char* kind;
};

// std::filesystem takes the link's target first and the new link's path second.
void LinkTo(const fs::path& path, const fs::path& outside) {
    fs::create_symlink(outside, path);
}
// The unused second parameter lets every maker fit SpecialEntry::make.
void Fifo(const fs::path& path, const fs::path&) {
    MakeFifo(path);
}
void SocketAt(const fs::path& path, const fs::path&) {
    MakeSocket(path);
}
// Used where a sidecar's name must belong to a folder instead of a file.
void Folder(const fs::path& path, const fs::path&) {
    fs::create_directory(path);
}

// Every special entry must be skipped with exactly one note while the seven fixture elements are
// listed as usual.
TEST(DvStore, ListsRegularFilesOnlyAndNamesWhatItLeavesAlone) {
    const SpecialEntry cases[] = {
        {"Link.eml", LinkTo, "ein symbolischer Link"},
        {"Link.001", LinkTo, "ein symbolischer Link"},
        {"Link.dvinfo", LinkTo, "ein symbolischer Link"},
        {"Pipe.eml", Fifo, "eine benannte Pipe (FIFO)"},
        {"Pipe.001", Fifo, "eine benannte Pipe (FIFO)"},
        {"S.eml", SocketAt, "ein Socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store;
        const fs::path outside = store.Root() / "geheim.eml";
        WriteFile(outside, MakeMail("Geheim", "nicht für das Archiv"));
        const fs::path entry = store.Archive("Posteingang") / c.name;
        c.make(entry, outside);
        TDvApiWrapper david(store.Factory());
        david.FillItemList("Posteingang", kAll, "");
        // An entry that was read as an element would raise the count to eight.
        EXPECT_EQ(david.Count(), 7) << "the fixture's elements only";
        EXPECT_THAT(david.ListingNotes(), ElementsAre("Übersprungen: " + entry.string() + " ist " +
                                                      c.kind + " und wird nicht gelesen."));
        // symlink_status checks the entry itself, so a link counts as present without being
        // followed, and a FIFO or socket is checked without opening it.
        EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << "left where it is";
    }
}

// When a main file's sidecar name belongs to a folder, link or FIFO, the whole element is skipped
// rather than read without its sidecar, and one note names both files.
TEST(DvStore, AnElementWhoseSidecarIsNoFileIsLeftAloneAndHidesNothing) {
    const SpecialEntry cases[] = {
        {"01_Rechnung.eml.dvinfo", Folder, "ein Ordner"},
        {"01_Rechnung.eml.dvinfo", LinkTo, "ein symbolischer Link"},
        {"01_Rechnung.eml.dvinfo", Fifo, "eine benannte Pipe (FIFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempStore store;
        const fs::path outside = store.Root() / "fremd.dvinfo";
        // Followed through the link, this file would bring a marker of 2 from outside the folder.
        WriteFile(outside, "SymNumber=2\n");
        const fs::path sidecar = store.Archive("Posteingang") / c.name;
        // The fixture may already have a sidecar under this name, so it is removed before the
        // special entry is made in its place.
        fs::remove(sidecar);
        c.make(sidecar, outside);
        TDvApiWrapper david(store.Factory());
        david.FillItemList("Posteingang", kAll, "");
        EXPECT_EQ(david.Count(), 6) << "every element but 01_Rechnung.eml";
        EXPECT_THAT(
            david.ListingNotes(),
            ElementsAre("Übersprungen: " + store.Archive("Posteingang/01_Rechnung.eml").string() +
                        ", denn seine Zusatzdatei " + sidecar.string() + " ist " + c.kind +
                        "; das Element bleibt unverändert im Ordner."));
        // The main file is neither moved, renamed nor deleted.
        EXPECT_TRUE(fs::exists(store.Archive("Posteingang/01_Rechnung.eml")));
    }
}

// The entry is swapped only after the listing, so the listing saw a regular file; extraction must
// check the file again when it opens it and fail without copying anything.
TEST(DvStore, AFileSwappedForALinkOrPipeAfterTheListingIsNotRead) {
    const struct {
        SpecialEntry entry;
        std::int32_t index;
    } cases[] = {
        {{"02_Anfrage.eml", LinkTo, "ein symbolischer Link"}, 1},
        {{"02_Anfrage.eml", Fifo, "eine benannte Pipe (FIFO)"}, 1},
        {{"06_Fax.001", LinkTo, "ein symbolischer Link"}, 5},
        {{"06_Fax.001", Fifo, "eine benannte Pipe (FIFO)"}, 5},
    };
    // Indexes follow the listing order: 1 is 02_Anfrage.eml, 5 is 06_Fax.001.
    for (const auto& [c, index] : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.kind);
        TempStore store;
        const fs::path outside = store.Root() / "geheim.eml";
        WriteFile(outside, MakeMail("Geheim", "nicht für das Archiv"));
        TDvApiWrapper david(store.Factory());
        david.FillItemList("Posteingang", kAll, "");
        const fs::path file = store.Archive("Posteingang") / c.name;
        fs::remove(file);
        c.make(file, outside);
        TDvObjInfos infos;
        std::string err;
        EXPECT_FALSE(david.ExtractElement(index, infos, err, store.Temp()));
        EXPECT_THAT(err, HasSubstr(file.string() + " ist " + c.kind + " und wird nicht gelesen."));
        // Whatever the failed extraction left in the temp folder must not contain the outside
        // file's text.
        for (const auto& name : FileNamesIn(store.Temp()))
            EXPECT_THAT(ReadFile(fs::path(store.Temp()) / name), Not(HasSubstr("Geheim")));
    }
}

// The error text of `read`, which must fail with a DvError.
template <class Read> std::string ErrorOf(Read&& read) {
    try {
        read();
    } catch (const DvError& e) {
        return e.what();
    }
    // Reached only when read returned normally; an exception of another type is not caught here
    // and ends the test.
    ADD_FAILURE() << "no error";
    return {};
}

// One element object is kept while its file changes three ways; every read must reflect the
// current file, so data keyed by name, size or time stamp cannot be reused.
TEST(DvStore, EachFieldCollectionSeesTheFilesAsTheyAreNow) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto entries = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll);
    const auto element = entries->Item(1);
    const fs::path file = store.Archive("Posteingang/02_Anfrage.eml");
    EXPECT_EQ(element->Subject(), "Anfrage über Lieferzeiten");
    const std::string first = FieldOf(*element, "SRFrom").AsText();

    // Replaced by a message of the same size under a new file.
    std::string other = ReadFile(file);
    // Replacing the seven letters of "Anfrage" with seven others keeps the file's size, so only
    // the content tells the versions apart.
    const auto at = other.find("Anfrage");
    ASSERT_NE(at, std::string::npos);
    other.replace(at, 7, "Auftrag");
    WriteFile(store.Root() / "neu.eml", other);
    // rename puts a new file over the old name; the element must not keep reading the file it saw
    // first.
    fs::rename(store.Root() / "neu.eml", file);
    EXPECT_EQ(element->Subject(), "Auftrag über Lieferzeiten");
    // The sender line was not edited, so it reads the same as before.
    EXPECT_EQ(FieldOf(*element, "SRFrom").AsText(), first);

    // Rewritten in place with the same size and an old time stamp.
    other.replace(at, 7, "Angebot");
    WriteFile(file, other);
    // The default file_time_type is the clock's epoch, so neither size nor time stamp shows the
    // rewrite.
    fs::last_write_time(file, fs::file_time_type{});
    EXPECT_EQ(element->Subject(), "Angebot über Lieferzeiten");

    // A sidecar that appears later sets the fields from then on.
    WriteFile(store.Archive("Posteingang/02_Anfrage.eml.dvinfo"), "Comment=neu\nSymNumber=7\n");
    EXPECT_EQ(FieldOf(*element, "Comment"), DvVariant("neu"));
    // SymNumber is a typed field, so the text 7 reads as the integer 7.
    EXPECT_EQ(FieldOf(*element, "SymNumber"), DvVariant(7));
}

// Once the main file is removed, every way of reading the element throws the same message with the
// full path, including through a collection obtained before the removal.
TEST(DvStore, AnElementGoneWhileItIsReadIsReportedAsGone) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto entries = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll);
    const auto element = entries->Item(1);
    const fs::path file = store.Archive("Posteingang/02_Anfrage.eml");
    const auto fields = element->Fields();
    fs::remove(file);
    const std::string gone = "Das Element " + file.string() + " existiert nicht mehr.";
    // fields was taken before the removal, so even an existing collection reads the file anew on
    // each Value.
    EXPECT_EQ(ErrorOf([&] { fields->Item("SRFrom")->Value(); }), gone);
    EXPECT_EQ(ErrorOf([&] { element->Fields(); }), gone);
    EXPECT_EQ(ErrorOf([&] { element->Subject(); }), gone);
    EXPECT_EQ(ErrorOf([&] { element->Attachments(); }), gone);
    // Factory() returns a callable whose result creates the exporter; the export must fail without
    // leaving a partial file.
    const auto exporter = store.Factory()()->CreateMailExporter();
    EXPECT_EQ(ErrorOf([&] { exporter->SaveAsEml(*element); }), gone);
    const fs::path exportFolder = store.Root().parent_path() / "export";
    // The export folder may not exist at all when no export ever happened.
    EXPECT_TRUE(!fs::exists(exportFolder) || fs::is_empty(exportFolder)) << "no export file left";

    // A sidecar gone before it was read: the element reads as one without.
    const auto withSidecar = entries->Item(0)->Fields();
    fs::remove(store.Archive("Posteingang/01_Rechnung.eml.dvinfo"));
    EXPECT_EQ(withSidecar->Item("ActLine")->Value(), DvVariant());
    // A lone sidecar is the element itself.
    const fs::path lone = store.Archive("Posteingang/07_Sprachnachricht.dvinfo");
    // Index 6 is the lone sidecar 07_Sprachnachricht.dvinfo, which has no main file, so removing
    // it removes the element.
    const auto loneFields = entries->Item(6)->Fields();
    fs::remove(lone);
    EXPECT_EQ(ErrorOf([&] { loneFields->Item("SRFrom")->Value(); }),
              "Das Element " + lone.string() + " existiert nicht mehr.");
}

TEST(DvStore, TransferResolvesCollisionsKeepsSidecarAndIdentifier) {
    TempStore store;
    const std::string original = ReadFile(store.Archive("Posteingang/01_Rechnung.eml.dvinfo"));
    WriteFile(store.Archive("Erledigt/01_Rechnung.eml"), "schon da");
    // A sidecar alone is enough to block the suffix _1, because main file and sidecar must keep
    // matching names.
    WriteFile(store.Archive("Erledigt/01_Rechnung_1.eml.dvinfo"), "SymNumber=9\n");
    TDvApiWrapper david(store.Factory());
    const auto inbox = OpenArchive(david, "Posteingang");
    const auto done = OpenArchive(david, "Erledigt");
    const auto element = inbox->GetArchiveEntries(kAll)->Item(0);
    // The ID is read before the move and must be unchanged after it.
    const DvVariant id = element->ID();
    element->Transfer(*done);
    // Both files take _2, the first suffix free for both names, and the file already named
    // 01_Rechnung.eml is not overwritten.
    EXPECT_THAT(FileNamesIn(store.Archive("Erledigt")),
                ElementsAre(".gitkeep", "01_Rechnung.eml", "01_Rechnung_1.eml.dvinfo",
                            "01_Rechnung_2.eml", "01_Rechnung_2.eml.dvinfo"));
    EXPECT_EQ(ReadFile(store.Archive("Erledigt/01_Rechnung_2.eml.dvinfo")), original);
    EXPECT_EQ(ReadFile(store.Archive("Erledigt/01_Rechnung.eml")), "schon da");
    EXPECT_EQ(element->ID(), id);
    EXPECT_EQ(FieldOf(*element, "SymNumber"), DvVariant(2)) << "the element follows its files";

    // The ID is found in the target folder; the old folder throws rather than returning null.
    const auto found = done->ItemFromID(id, 34);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Subject(), "Rechnung März 2026 für Größe XL");
    EXPECT_THROW(inbox->ItemFromID(id, 34), DvError);
    // Moving into the folder it is in changes nothing.
    element->Transfer(*done);
    // No suffix is added when source and target folder are the same.
    EXPECT_TRUE(fs::exists(store.Archive("Erledigt/01_Rechnung_2.eml")));
}

// A 64 KiB tmpfs over Fehler makes it a separate file system too small for the 200 KiB mail, so
// the move must copy and fail part way.
TEST(DvStore, MoveToAnotherFileSystemIsWholeOrNotAtAll) {
    TempStore store;
    // The mount lasts for the TmpfsMount's lifetime and hides the folder's own .gitkeep, which is
    // why Fehler lists as empty.
    const TmpfsMount small(store.Archive("Fehler"), 64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path big = store.Archive("Erledigt/gross.eml");
    WriteFile(big, MakeMail("Groß", std::string(200 * 1024, 'x')));
    WriteFile(store.Archive("Erledigt/gross.eml.dvinfo"), "SymNumber=2\n");
    const std::string mail = ReadFile(big);
    TDvApiWrapper david(store.Factory());
    david.FillItemList("Erledigt", kAll, "");
    std::string err;
    // gross.eml is the only element in Erledigt here, so it is index 0.
    EXPECT_FALSE(david.MoveElement(0, "Fehler", err));
    EXPECT_THAT(err, StartsWith("Fehler in MoveElement. Meldung: Die Datei " + big.string() +
                                " wurde nur unvollständig nach "));
    // The message ends with the system's text for a device without space left.
    EXPECT_THAT(err, EndsWith(": Kein Speicherplatz mehr auf dem Datenträger"));
    // Neither the partly written copy nor a hidden name for it may remain in the target.
    EXPECT_THAT(FileNamesIn(store.Archive("Fehler")), IsEmpty()) << "not even a hidden part";
    EXPECT_EQ(ReadFile(big), mail);
    EXPECT_TRUE(fs::exists(store.Archive("Erledigt/gross.eml.dvinfo")));
    // A hidden .NAME.moving entry beside the source must not remain after the failed move.
    EXPECT_FALSE(fs::exists(store.Archive("Erledigt/.gross.eml.moving"))) << "no note left";

    // An element that fits crosses whole, sidecar and permissions included.
    const fs::path invoice = store.Archive("Posteingang/01_Rechnung.eml");
    const std::string content = ReadFile(invoice);
    const auto permissions = fs::status(invoice).permissions();
    // The listing is refilled for Posteingang, so index 0 is 01_Rechnung.eml again.
    david.FillItemList("Posteingang", kAll, "");
    EXPECT_TRUE(david.MoveElement(0, "Fehler", err)) << err;
    EXPECT_THAT(FileNamesIn(store.Archive("Fehler")),
                ElementsAre("01_Rechnung.eml", "01_Rechnung.eml.dvinfo"));
    EXPECT_EQ(ReadFile(store.Archive("Fehler/01_Rechnung.eml")), content);
    // Permissions must match even though the file was copied rather than renamed.
    EXPECT_EQ(fs::status(store.Archive("Fehler/01_Rechnung.eml")).permissions(), permissions);
    EXPECT_FALSE(fs::exists(invoice));
    EXPECT_FALSE(fs::exists(store.Archive("Posteingang/01_Rechnung.eml.dvinfo")));
}

// Each case makes one file of an element immutable so the source cannot be removed; the move must
// then leave no copy in the target and the source element whole.
TEST(DvStore, MoveToAnotherFileSystemLeavesNoCopyWhenTheSourceStays) {
    TempStore store;
    const TmpfsMount other(store.Archive("Fehler"), 1024 * 1024);
    if (!other.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    struct Case {
        std::string stuck;   // the file that cannot be removed
        std::int32_t index;  // its element in the listing of Posteingang
        std::string element; // the element's file
    };
    const std::vector<Case> cases = {
        {"01_Rechnung.eml", 0, "01_Rechnung.eml"},
        {"01_Rechnung.eml.dvinfo", 0, "01_Rechnung.eml"},
        {"02_Anfrage.eml", 1, "02_Anfrage.eml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stuck);
        const fs::path file = store.Archive("Posteingang/" + c.element);
        const fs::path sidecar = file.string() + ".dvinfo";
        const std::string content = ReadFile(file);
        const bool hasSidecar = fs::exists(sidecar);
        // For the element without a sidecar, empty strings are compared before and after.
        const std::string fields = hasSidecar ? ReadFile(sidecar) : std::string();
        // The file stays immutable until stuck goes out of scope at the end of the iteration, so
        // the next case starts with every file removable.
        const ImmutableFile stuck(store.Archive("Posteingang/" + c.stuck));
        if (!stuck.Held())
            GTEST_SKIP() << "files cannot be made immutable here (needs root and ext4 or alike)";
        TDvApiWrapper david(store.Factory());
        david.FillItemList("Posteingang", kAll, "");
        std::string err;

        EXPECT_FALSE(david.MoveElement(c.index, "Fehler", err));

        EXPECT_THAT(err, HasSubstr(" kann nicht gelöscht werden: "));
        EXPECT_THAT(FileNamesIn(store.Archive("Fehler")), IsEmpty()) << "no copy, no hidden file";
        EXPECT_EQ(ReadFile(file), content);
        EXPECT_EQ(hasSidecar ? ReadFile(sidecar) : std::string(), fields) << "the element is whole";
        EXPECT_FALSE(fs::exists(store.Archive("Posteingang/." + c.element + ".moving")));
    }
}

// The source is made readable by group and others; the exported copy must still be private to its
// owner.
TEST(DvStore, TheMailExportIsACopyReadableByItsOwnerOnly) {
    TempStore store;
    const fs::path source = store.Archive("Posteingang/01_Rechnung.eml");
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    TDvApiWrapper david(store.Factory());
    const auto element = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll)->Item(0);
    const std::string exported = store.Factory()()->CreateMailExporter()->SaveAsEml(*element);
    EXPECT_EQ(fs::path(exported).parent_path(), store.Root().parent_path() / "export");
    EXPECT_EQ(ReadFile(exported), ReadFile(source));
    // Masking with perms::mask drops bits beyond the permission bits before comparing.
    EXPECT_EQ(fs::status(exported).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Erledigt already holds a file named 07_Sprachnachricht without extension; a sidecar
// 07_Sprachnachricht.dvinfo beside it would be taken as that file's sidecar, so the lone sidecar
// is renamed on arrival.
TEST(DvStore, LoneSidecarNeverJoinsAnotherElement) {
    TempStore store;
    WriteFile(store.Archive("Erledigt/07_Sprachnachricht"), "eine Datei ohne Endung");
    TDvApiWrapper david(store.Factory());
    const auto element =
        OpenArchive(david, "Posteingang")->GetArchiveEntries(kDvStoreFilterOther)->Item(0);
    element->Transfer(*OpenArchive(david, "Erledigt"));
    EXPECT_THAT(FileNamesIn(store.Archive("Erledigt")),
                ElementsAre(".gitkeep", "07_Sprachnachricht", "07_Sprachnachricht_1.dvinfo"));
    // The moved element keeps its own type 5, not that of the file it now sits beside.
    EXPECT_EQ(element->Type(), 5);
}

TEST(DvStore, DeleteRemovesTheSidecarToo) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto element = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll)->Item(0);
    element->Delete();
    EXPECT_FALSE(fs::exists(store.Archive("Posteingang/01_Rechnung.eml")));
    EXPECT_FALSE(fs::exists(store.Archive("Posteingang/01_Rechnung.eml.dvinfo")));
    // Posteingang keeps ten names, the fixture's entries minus the two removed files.
    EXPECT_EQ(FileNamesIn(store.Archive("Posteingang")).size(), 10u) << "nothing else touched";
    // A second delete through the same object throws because its files are gone.
    EXPECT_THROW(element->Delete(), DvError);
}

// The marker reported by the listing must equal what the element itself reads, also for sidecars
// that fail to parse.
TEST(DvStore, TheListingTellsEachMarkerAsTheElementReadsIt) {
    TempStore store;
    // Beside the fixture's sidecars: one that is broken, one whose marker is no number.
    WriteFile(store.Archive("Posteingang/02_Anfrage.eml.dvinfo"), "SymNumber=2\nkaputt\n");
    WriteFile(store.Archive("Posteingang/03_Ohne_Betreff.eml.dvinfo"), "SymNumber=zwei\n");
    TDvApiWrapper david(store.Factory());
    const auto entries = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll);
    EXPECT_TRUE(entries->ItemsStayPut());
    // A broken sidecar at index 1 and a non-numeric SymNumber at index 2 both give an empty
    // variant; the other values are those the fixture's elements read.
    const std::vector<DvVariant> expected = {2, {}, {}, -1, 0, 2, 0};
    ASSERT_EQ(entries->Count(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < entries->Count(); ++i) {
        const auto listed = entries->ListedSymNumber(i);
        ASSERT_TRUE(listed.has_value()) << i;
        EXPECT_EQ(*listed, expected[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(*listed, FieldOf(*entries->Item(i), "SymNumber")) << i;
    }
}

// Item(i) may return a new object on each call, but all objects of one entry share its current
// place and state.
TEST(DvStore, ElementObjectsOfOneEntryShareWhatAMoveOrDeleteChanged) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto inbox = OpenArchive(david, "Posteingang");
    const auto done = OpenArchive(david, "Erledigt");
    const auto entries = inbox->GetArchiveEntries(kAll);
    const DvVariant id = entries->Item(0)->ID();
    entries->Item(0)->Transfer(*done);
    // Taken after the move through the same listing, this object must already point at Erledigt.
    const auto moved = entries->Item(0);
    EXPECT_EQ(moved->ID(), id);
    EXPECT_EQ(moved->Subject(), "Rechnung März 2026 für Größe XL");
    EXPECT_EQ(FieldOf(*moved, "SymNumber"), DvVariant(2)) << "read from its new place";
    EXPECT_THROW(inbox->ItemFromID(id, 34), DvError) << "no longer in the folder listed";
    EXPECT_EQ(done->ItemFromID(id, 34)->Subject(), "Rechnung März 2026 für Größe XL");

    entries->Item(1)->Delete();
    // A deleted entry reports deletion by file name only, unlike a vanished file, which is
    // reported with its full path.
    EXPECT_EQ(ErrorOf([&] { entries->Item(1)->Subject(); }),
              "Das Element 02_Anfrage.eml wurde gelöscht.");

    // Moved back, it is found in the folder listed again.
    moved->Transfer(*inbox);
    // The sidecar comes back together with the main file.
    EXPECT_TRUE(fs::exists(store.Archive("Posteingang/01_Rechnung.eml.dvinfo")));
    EXPECT_EQ(inbox->ItemFromID(id, 34)->Subject(), "Rechnung März 2026 für Größe XL");
}

// The ID must survive a rename done outside the store after the listing, so it is not the file
// name.
TEST(DvStore, ItemFromIdFindsElementsRenamedSinceTheListing) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto inbox = OpenArchive(david, "Posteingang");
    const auto element = inbox->GetArchiveEntries(kAll)->Item(1);
    const DvVariant id = element->ID();
    fs::rename(store.Archive("Posteingang/02_Anfrage.eml"), store.Archive("Posteingang/99.eml"));
    const auto found = inbox->ItemFromID(id, 34);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Subject(), "Anfrage über Lieferzeiten");
}

// A name matching a folder exactly opens that folder; otherwise case is ignored and, among several
// matches, the first in byte order wins, since 'A' sorts before 'a'.
TEST(DvStore, FolderNamesWithoutRegardToCase) {
    TempStore store;
    fs::create_directories(store.Archive("akten"));
    fs::create_directories(store.Archive("Akten"));
    fs::create_directories(store.Archive(".versteckt"));
    WriteFile(store.Archive("Posteingang/.hidden.eml"), "x");
    TDvApiWrapper david(store.Factory());
    EXPECT_EQ(OpenArchive(david, "akten")->FullPath(), "akten");
    EXPECT_EQ(OpenArchive(david, "Akten")->FullPath(), "Akten");
    EXPECT_EQ(OpenArchive(david, "AKTEN")->FullPath(), "Akten"); // first in byte order
    const auto folders = david.GetSpecialArchive(0)->Archives();
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < folders->Count(); ++i)
        names.push_back(folders->Item(i)->DisplayName());
    // Folders sort without regard to case, ties falling in byte order; the hidden .versteckt is
    // not listed.
    EXPECT_THAT(names, ElementsAre("Akten", "akten", "Erledigt", "Fehler", "Posteingang", "user"));
    david.FillItemList("Posteingang", kAll, "");
    // .hidden.eml starts with a dot, so it is not counted.
    EXPECT_EQ(david.Count(), 7) << "hidden files are no elements";
}

// Elements with no time of their own, neither a Date header nor a StatusTime, get a SHA-256
// content key and take Datum from the file time; elements with a time get no key and a stable
// Datum, and a fresh copy must keep both rules.
TEST(DvStore, AContentKeyStandsInForAFileTimeAndSurvivesACopy) {
    TempStore store;
    const std::string noDate = "From: Absender <absender@example.com>\r\nSubject: Ohne Datum\r\n"
                               "\r\nText\r\n";
    const std::string fax = std::string("II*\0\x08\0\0\0", 8) + "Faxbild";
    const std::string time = "StatusTime=2026-03-12 16:45:10\n";
    struct Case {
        std::string file;
        std::string content;
        std::string sidecar;
        bool keyed; // "StatusTime" is the file's time
    };
    // In the order of the listing.
    const std::vector<Case> cases = {
        {"01_OhneDatum.eml", noDate, "", true},
        {"02_SidecarOhneZeit.eml", noDate + "\r\n", "Comment=Bitte prüfen.\n", true},
        {"03_SidecarMitZeit.eml", noDate + "\r\n\r\n", time, false},
        {"04_MitDatum.eml", MakeMail("Mit Datum", "Text"), "", false},
        {"05_Fax.001", fax, "", true},
        {"06_Fax.001", fax + "mit Zeit", time, false},
        {"07_Sprachnachricht.dvinfo", "Type=5\nSubject=Anruf\n", "", true},
    };
    const fs::path folder = store.Archive("Erledigt");
    // Writes the same bytes again; the trailing CRLFs added in the cases keep every content, and
    // so every key, distinct.
    const auto copyInto = [&](const Case& c) {
        // As cp without -p: the same bytes, a time of now.
        WriteFile(folder / c.file, c.content);
        if (!c.sidecar.empty())
            WriteFile(folder / (c.file + ".dvinfo"), c.sidecar);
    };
    for (const Case& c : cases) {
        copyInto(c);
        // Backdating by 48 hours guarantees that the later recopy gets a different file time.
        fs::last_write_time(folder / c.file, fs::last_write_time(folder / c.file) - 48h);
    }
    // Each call builds a new wrapper and listing, so nothing is carried over from before to after.
    const auto infosOf = [&] {
        TDvApiWrapper david(store.Factory());
        david.FillItemList("Erledigt", kAll, "");
        std::vector<TDvObjInfos> all(cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::string err;
            EXPECT_TRUE(david.GetInfos(static_cast<std::int32_t>(i), all[i], err)) << err;
        }
        return all;
    };
    const std::vector<TDvObjInfos> before = infosOf();
    for (const Case& c : cases)
        copyInto(c);
    const std::vector<TDvObjInfos> after = infosOf();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        // Elements that have a time of their own get an empty key.
        EXPECT_EQ(before[i].contentKey, cases[i].keyed ? Sha256Hex(cases[i].content) : "");
        EXPECT_EQ(after[i].contentKey, before[i].contentKey);
        // Datum stays equal exactly when the element is not keyed.
        EXPECT_EQ(after[i].Datum == before[i].Datum, !cases[i].keyed)
            << "the copy has a new file time";
    }
}

TEST(DvStore, DerivedFieldsOfTheFixture) {
    TempStore store;
    TDvApiWrapper david(store.Factory());
    const auto entries = OpenArchive(david, "Posteingang")->GetArchiveEntries(kAll);
    const auto mail = entries->Item(0);
    EXPECT_EQ(mail->Type(), 2);
    // The two To recipients are joined by CRLF into one text.
    EXPECT_EQ(FieldOf(*mail, "To"),
              DvVariant("Erika Mustermann <erika@example.com>\r\nBuchhaltung Nord "
                        "<buchhaltung@example.com>"));
    // ErrorNo reads 0 here, while Filename on a mail and an unknown field name give an empty
    // variant.
    EXPECT_EQ(FieldOf(*mail, "ErrorNo"), DvVariant(0));
    EXPECT_EQ(FieldOf(*mail, "Filename"), DvVariant());
    EXPECT_EQ(FieldOf(*mail, "Unbekannt"), DvVariant());
    EXPECT_EQ(mail->Attachments()->Count(), 5);
    const auto fax = entries->Item(5);
    EXPECT_EQ(fax->Type(), 3);
    // The fax's Filename is its own path with the .001 extension removed.
    EXPECT_EQ(FieldOf(*fax, "Filename"), DvVariant(store.Archive("Posteingang/06_Fax").string()));
    EXPECT_EQ(fax->Attachments()->Count(), 0);
    // A sidecar cannot point the fax copy at another file.
    WriteFile(store.Archive("Posteingang/06_Fax.001.dvinfo"), "Filename=/etc/passwd\n");
    // The Filename written in the sidecar is ignored, and the value is still derived from the
    // fax's own path.
    EXPECT_EQ(FieldOf(*fax, "Filename"), DvVariant(store.Archive("Posteingang/06_Fax").string()));
}

// Dates print day first and a midnight time prints as the date alone; an array has no text, and
// the empty variant reads as 0 or as 30.12.1899.
TEST(DvVariant, Conversions) {
    const LocalDateTime morning{2026, 3, 10, 9, 5, 7, 0};
    const LocalDateTime midnight{2026, 3, 10, 0, 0, 0, 0};
    EXPECT_EQ(DvVariant().AsText(), "");
    EXPECT_EQ(DvVariant(-12).AsText(), "-12");
    EXPECT_EQ(DvVariant(morning).AsText(), "10.03.2026 09:05:07");
    EXPECT_EQ(DvVariant(midnight).AsText(), "10.03.2026");
    EXPECT_THROW(DvVariant(DvVariant::Array{"a"}).AsText(), DvError);
    EXPECT_EQ(DvVariant("75").AsInteger(), 75);
    EXPECT_EQ(DvVariant().AsInteger(), 0);
    EXPECT_THROW(DvVariant("x").AsInteger(), DvError);
    EXPECT_EQ(DvVariant().AsDateTime(), (LocalDateTime{1899, 12, 30, 0, 0, 0, 0}));
    EXPECT_THROW(DvVariant("heute").AsDateTime(), DvError);
    EXPECT_TRUE(DvVariant(2).Equals(2));
    // Equals reads text as a number before comparing, and the empty variant equals 0.
    EXPECT_TRUE(DvVariant("-1").Equals(-1));
    EXPECT_TRUE(DvVariant().Equals(0));
    EXPECT_FALSE(DvVariant().Equals(2));
    EXPECT_FALSE(DvVariant("zwei").Equals(2));
    // A date never equals a number.
    EXPECT_FALSE(DvVariant(morning).Equals(2));
}
