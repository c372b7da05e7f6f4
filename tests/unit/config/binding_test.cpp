// The typed binding of Config.xml: reading, writing, value kinds and lists.

#include "config/U_Secure.h"
#include "config/config.h"
#include "tests/unit/config/ConfigFixtures.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace qv {
namespace {

using ::testing::HasSubstr;

// Parses XML held in memory under the name Config.xml, so each test can build its document from a
// string literal instead of a file.
TQvInbridgeDocument Parse(std::string_view xml) {
    return TQvInbridgeDocument::LoadFromText(xml, "Config.xml");
}

// Walks positions 0 to Count()-1 in document order, so a whole list can be checked against an
// expected vector in one assertion.
std::vector<std::string> Texts(const IXMLObjShortType& list) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        texts.push_back(list.index(i)->Text());
    return texts;
}

// Reads the Config.xml shipped in packaging/ through the public entry point, so any change to that
// sample that breaks the binding fails here.
TEST(Binding, ReadsTheSampleConfiguration) {
    const auto root = LoadQvInbridge(std::string(QV_SOURCE_DIR) + "/packaging/Config.xml");
    const auto global = root->Global();
    const auto ix = global->ELO()->IX();
    EXPECT_EQ(ix->User(), "Administrator");
    // The stored password is ciphertext. It is checked by decrypting it with the built-in key
    // pair, not by comparing the stored text.
    EXPECT_EQ(DecryptText(ix->Password(), kBuiltInPasswordKey.d, kBuiltInPasswordKey.n), "elo");
    EXPECT_EQ(ix->WSDL(), "http://127.0.0.1:9090/ix-Archiv/");
    EXPECT_EQ(ix->CAFile(), "");
    EXPECT_FALSE(IsYes(ix->AcceptInvalidCertificates()));
    EXPECT_EQ(ix->ConnectTimeoutSec(), 10);
    EXPECT_EQ(ix->TimeoutSec(), 120);
    EXPECT_EQ(global->Service()->IntervalMin(), 5);
    EXPECT_EQ(global->TempFileFolder(), "temp");
    EXPECT_EQ(global->Log()->Folder(), "log");
    EXPECT_EQ(global->Log()->Level(), 2);
    EXPECT_EQ(global->David()->Root(), "david-store");

    const auto profiles = root->profiles();
    // The expected names and process numbers are in file order, because profile(i) follows the
    // order of the profile elements.
    ASSERT_EQ(profiles->Count(), 3);
    const std::vector<std::pair<std::string, std::int32_t>> expected{
        {"Rechnungen PDF", 2}, {"eMails", 0}, {"Faxe", 1}};
    for (std::int32_t i = 0; i < profiles->Count(); ++i) {
        const auto profile = profiles->profile(i);
        EXPECT_EQ(profile->name(), expected[i].first);
        EXPECT_EQ(profile->process(), expected[i].second);
        EXPECT_TRUE(IsYes(profile->active()));
        EXPECT_FALSE(profile->Tobit()->Source().empty());
        // Every integer the import reads is present and decimal.
        const auto elo = profile->ELO();
        EXPECT_GT(elo->DestinationObjId(), 0);
        EXPECT_GT(elo->Mask()->value(), 0);
        // Item names are read as integers, and the sample numbers them densely from zero, so item
        // k must carry name k.
        for (std::int32_t k = 0; k < elo->Mask()->Count(); ++k)
            EXPECT_EQ(elo->Mask()->index(k)->name(), k);
        for (std::int32_t k = 0; k < elo->ObjShort()->Count(); ++k)
            EXPECT_EQ(elo->ObjShort()->index(k)->name(), k);
    }
    EXPECT_EQ(profiles->profile(0)->Tobit()->Filter(), "(?i)\\.pdf$");
    EXPECT_EQ(profiles->profile(0)->ELO()->ASURL(), "http://127.0.0.1:9090/as-Archiv");
    EXPECT_TRUE(IsYes(profiles->profile(2)->Tobit()->Delete()));
    EXPECT_EQ(Texts(*profiles->profile(2)->ELO()->ObjShort()),
              (std::vector<std::string>{"Fax ", "Von", " ", "Datum"}));
}

// Getters on absent elements must return empty text or defaults and must not create nodes.
// Comparing SaveToText before and after shows that nothing was written.
TEST(Binding, MissingNodesReadEmptyWithoutChangingTheDocument) {
    const auto document =
        Parse("<qvInbridge><profiles><profile name=\"P\"/></profiles></qvInbridge>");
    const std::string before = document.SaveToText();
    const auto root = document.Root();

    // Exists() is false because the document has no Global, yet the chain of child bindings below
    // it can still be followed and read.
    EXPECT_FALSE(root->Global()->Exists());
    EXPECT_EQ(root->Global()->ELO()->IX()->User(), "");
    EXPECT_EQ(root->Global()->David()->Root(), "");
    // Missing optional integers give their named defaults instead of throwing, unlike the required
    // integers in IntegersMustBePresentAndDecimal.
    EXPECT_EQ(root->Global()->ELO()->IX()->ConnectTimeoutSec(), kDefaultConnectTimeoutSec);
    EXPECT_EQ(root->Global()->Service()->JournalDays(), kDefaultJournalDays);
    const auto profile = root->profiles()->profile(0);
    // A missing attribute reads as the empty string, and IsYes treats that as off.
    EXPECT_EQ(profile->active(), "");
    EXPECT_FALSE(IsYes(profile->active()));
    EXPECT_EQ(profile->Tobit()->Marker(), "");
    EXPECT_EQ(profile->ELO()->ObjShort()->Count(), 0);
    EXPECT_EQ(profile->ELO()->Mask()->commentAsStickyNote(), "");
    EXPECT_EQ(document.SaveToText(), before);
}

// Setters create any missing ancestors and place new elements in the file's element order, not in
// the order of the calls. Log is set first but ends up last in Global. Tobit's children are set
// from Filter to Source but are written Source, Processed, Error, Filter.
TEST(Binding, SettersCreateMissingNodesInFileOrder) {
    const auto document = Parse("<qvInbridge><profiles/></qvInbridge>");
    const auto root = document.Root();
    // Written in an order unlike the file's, as an editor might.
    root->Global()->Log()->SetLevel(1);
    root->Global()->SetTempFileFolder("temp");
    root->Global()->ELO()->IX()->SetWSDL("http://ix/");
    root->Global()->ELO()->IX()->SetUser("Administrator");
    root->Global()->Service()->SetIntervalMin(5);

    // A new profile as the configuration program's "Neu" writes it.
    const auto profile = root->profiles()->Add();
    profile->ELO()->Mask()->SetValue(1);
    profile->ELO()->SetDestinationObjId(0);
    profile->SetProcess(0);
    profile->SetName("Neu");
    const auto tobit = profile->Tobit();
    tobit->SetFilter("");
    tobit->SetError("");
    tobit->SetProcessed("");
    tobit->SetSource("");
    tobit->SetDelete("no");

    // Generated nodes are indented by two spaces per level. Elements set to empty text stay
    // open/close pairs, while Mask, which has only an attribute, is self-closing. No active
    // attribute appears because none was set.
    EXPECT_EQ(document.SaveToText(), R"(<qvInbridge>
  <Global>
    <ELO>
      <IX>
        <User>Administrator</User>
        <WSDL>http://ix/</WSDL>
      </IX>
    </ELO>
    <Service>
      <IntervalMin>5</IntervalMin>
    </Service>
    <TempFileFolder>temp</TempFileFolder>
    <Log>
      <Level>1</Level>
    </Log>
  </Global>
  <profiles>
    <profile name="Neu" process="0">
      <Tobit Delete="no">
        <Source></Source>
        <Processed></Processed>
        <Error></Error>
        <Filter></Filter>
      </Tobit>
      <ELO>
        <DestinationObjId>0</DestinationObjId>
        <Mask value="1" />
      </ELO>
    </profile>
  </profiles>
</qvInbridge>
)");
    // active was never written, so the new profile reads as inactive.
    EXPECT_FALSE(IsYes(profile->active()));
    EXPECT_EQ(profile->Tobit()->Marker(), "");
}

// Bindings are views on the document and keep no copies of values. Two separate Log bindings see
// each other's writes, and a change made directly on the pugixml node through Node() shows up
// through the other binding.
TEST(Binding, ReadsAndWritesGoStraightToTheDocument) {
    const auto document =
        Parse("<qvInbridge><Global><Log><Level>1</Level></Log></Global></qvInbridge>");
    const auto one = document.Root()->Global()->Log();
    const auto other = document.Root()->Global()->Log();
    other->SetLevel(2);
    EXPECT_EQ(one->Level(), 2);
    one->Node().child("Level").text().set("0");
    EXPECT_EQ(other->Level(), 0);
    one->SetAttribute("note", "x");
    EXPECT_EQ(other->Attribute("note"), "x");
}

TEST(Binding, BindingsKeepTheDocumentAlive) {
    std::shared_ptr<IXMLLogType> log;
    {
        // The document returned by Parse is a temporary that ends with this statement. The test
        // only passes if the bindings share ownership of the document's data.
        const auto root = Parse("<qvInbridge><Global><Log><Folder>log</Folder></Log></Global>"
                                "</qvInbridge>")
                              .Root();
        log = root->Global()->Log();
    }
    EXPECT_EQ(log->Folder(), "log");
}

// IsYes compares the whole text with "yes", ignoring case only. It does no trimming, so spaces, a
// newline or trailing punctuation make the flag off, and so do "true" and "1".
TEST(Binding, FlagsAreOnOnlyForYesInAnyCase) {
    struct Case {
        const char* text;
        bool on;
    };
    const Case cases[] = {{"yes", true},    {"YES", true},   {"Yes", true},   {"yEs", true},
                          {"", false},      {"no", false},   {"ja", false},   {"y", false},
                          {" yes", false},  {"yes ", false}, {"true", false}, {"1", false},
                          {"yes\n", false}, {"yeS!", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsYes(c.text), c.on) << '"' << c.text << '"';

    // In the fixture, the first profile spells the flag "Yes" with a capital letter, and the
    // second has no active attribute but a Tobit Delete flag.
    const auto root = LoadQvInbridge(test::Fixture("roundtrip.xml"));
    EXPECT_EQ(root->profiles()->profile(0)->active(), "Yes");
    EXPECT_TRUE(IsYes(root->profiles()->profile(0)->active()));
    EXPECT_EQ(root->profiles()->profile(1)->active(), ""); // no attribute: inactive
    EXPECT_TRUE(IsYes(root->profiles()->profile(1)->Tobit()->Delete()));
}

// Each case pairs a document with a reader. When value is set, the read must return it. Otherwise
// the read must throw a ConfigError whose message contains messagePart.
TEST(Binding, IntegersMustBePresentAndDecimal) {
    using Read = std::function<std::int32_t(const IXMLQvInbridgeType&)>;
    const Read interval = [](const IXMLQvInbridgeType& r) {
        return r.Global()->Service()->IntervalMin();
    };
    const auto withInterval = [](const std::string& text) {
        return "<qvInbridge><Global><Service><IntervalMin>" + text +
               "</IntervalMin></Service></Global></qvInbridge>";
    };
    struct Case {
        std::string xml;
        Read read;
        std::optional<std::int32_t> value;
        std::string messagePart; // when the read fails
    };
    const std::string intervalPath = "qvInbridge/Global/Service/IntervalMin";
    // Accepted: an optional minus sign followed by decimal digits, with whitespace around them
    // (the newline case), across the whole int32 range. The minimum is written -2147483647 - 1
    // because the literal 2147483648 does not fit in an int. Rejected: empty or missing text,
    // trailing words, one past INT32_MAX, a leading plus, hex, fractions and a lone minus.
    const std::vector<Case> cases{
        {withInterval("5"), interval, 5, ""},
        {withInterval("-7"), interval, -7, ""},
        {withInterval("\n  15\n"), interval, 15, ""},
        {withInterval("2147483647"), interval, 2147483647, ""},
        {withInterval("-2147483648"), interval, -2147483647 - 1, ""},
        {withInterval(""), interval, std::nullopt, "Der Wert von " + intervalPath + " fehlt"},
        {"<qvInbridge/>", interval, std::nullopt, "Der Wert von " + intervalPath + " fehlt"},
        {withInterval("5 min"), interval, std::nullopt,
         "Der Wert \"5 min\" von " + intervalPath + " ist keine gültige ganze Zahl."},
        {withInterval("2147483648"), interval, std::nullopt, "\"2147483648\""},
        {withInterval("+5"), interval, std::nullopt, "\"+5\""},
        {withInterval("0x10"), interval, std::nullopt, "\"0x10\""},
        {withInterval("1.5"), interval, std::nullopt, "\"1.5\""},
        {withInterval("-"), interval, std::nullopt, "\"-\""},
        {"<qvInbridge><profiles><profile name=\"Mails\" process=\"abc\"/></profiles></qvInbridge>",
         [](const IXMLQvInbridgeType& r) { return r.profiles()->profile(0)->process(); },
         std::nullopt, "qvInbridge/profiles/profile[@name='Mails']/@process"},
        {"<qvInbridge><profiles><profile name=\"A\"/><profile><ELO><Mask/></ELO></profile>"
         "</profiles></qvInbridge>",
         [](const IXMLQvInbridgeType& r) {
             // The second profile has no name attribute, so the error path names it by its 1-based
             // position. Mask exists but lacks value, which yields the "fehlt" message.
             return r.profiles()->profile(1)->ELO()->Mask()->value();
         },
         std::nullopt, "qvInbridge/profiles/profile[2]/ELO/Mask/@value fehlt"},
        {"<qvInbridge><profiles><profile name=\"A\"><ELO><ObjShort><index name=\"0\"/>"
         "<index name=\"x\"/></ObjShort></ELO></profile></profiles></qvInbridge>",
         [](const IXMLQvInbridgeType& r) {
             // Item position 1 is reported as index[2]: paths count from one, while the binding
             // counts from zero.
             return r.profiles()->profile(0)->ELO()->ObjShort()->index(1)->name();
         },
         std::nullopt, "qvInbridge/profiles/profile[@name='A']/ELO/ObjShort/index[2]/@name"},
        {"<qvInbridge><profiles><profile name=\"A\"><ELO><DestinationObjId>1e3</DestinationObjId>"
         "</ELO></profile></profiles></qvInbridge>",
         [](const IXMLQvInbridgeType& r) {
             // Exponent notation such as 1e3 is not accepted as a decimal integer.
             return r.profiles()->profile(0)->ELO()->DestinationObjId();
         },
         std::nullopt, "profile[@name='A']/ELO/DestinationObjId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // Root() is taken from a temporary document, which relies on the ownership shown in
        // BindingsKeepTheDocumentAlive.
        const auto root = Parse(c.xml).Root();
        if (c.value) {
            EXPECT_EQ(c.read(*root), *c.value);
            continue;
        }
        try {
            c.read(*root);
            // Reached only when the read returns a value instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.messagePart));
        }
    }
}

// Missing elements and empty or blank text give the defaults 10 and 120. A present value that is
// not a number still throws, and the message carries the element's path.
TEST(Binding, OptionalTimeoutsDefaultOnlyWhenMissingOrEmpty) {
    const auto ix = [](const std::string& inner) {
        return Parse("<qvInbridge><Global><ELO><IX>" + inner + "</IX></ELO></Global></qvInbridge>")
            .Root()
            ->Global()
            ->ELO()
            ->IX();
    };
    EXPECT_EQ(ix("")->ConnectTimeoutSec(), 10);
    EXPECT_EQ(ix("")->TimeoutSec(), 120);
    // Text holding only a space counts as empty here and falls back to 120.
    EXPECT_EQ(ix("<ConnectTimeoutSec></ConnectTimeoutSec><TimeoutSec> </TimeoutSec>")->TimeoutSec(),
              120);
    EXPECT_EQ(ix("<ConnectTimeoutSec>3</ConnectTimeoutSec>")->ConnectTimeoutSec(), 3);
    EXPECT_EQ(ix("<TimeoutSec>600</TimeoutSec>")->TimeoutSec(), 600);
    try {
        ix("<TimeoutSec>zwei Minuten</TimeoutSec>")->TimeoutSec();
        ADD_FAILURE() << "no error";
    } catch (const ConfigError& error) {
        EXPECT_THAT(error.what(), HasSubstr("qvInbridge/Global/ELO/IX/TimeoutSec"));
    }

    // Setters on an IX with no children create the elements. YesNo(true) writes a text that IsYes
    // accepts.
    const auto written = ix("");
    written->SetConnectTimeoutSec(5);
    written->SetAcceptInvalidCertificates(YesNo(true));
    written->SetCAFile("/etc/ssl/ix.pem");
    EXPECT_EQ(written->ConnectTimeoutSec(), 5);
    EXPECT_TRUE(IsYes(written->AcceptInvalidCertificates()));
    EXPECT_EQ(written->CAFile(), "/etc/ssl/ix.pem");
}

// --- lists ---

const char* const kMaskDocument = R"(<qvInbridge><profiles sorted="no">
  <profile name="A"><ELO>
    <Mask value="12" commentAsStickyNote="yes" BodyTextAsAdditionaltext="no" lang="de">
      <!-- note -->
      <index name="0">Von</index>
      <Extra/>
      <index name="2">Betreff</index>
    </Mask>
    <ObjShort/>
  </ELO></profile>
  <Unknown/>
  <profile name="B"/>
</profiles></qvInbridge>)";

// Clear removes only the item elements. The list element's attributes, comments and foreign
// children such as Extra survive.
TEST(Lists, ClearKeepsTheListAttributesAndForeignChildren) {
    const auto document = Parse(kMaskDocument);
    const auto mask = document.Root()->profiles()->profile(0)->ELO()->Mask();
    ASSERT_EQ(mask->Count(), 2);
    mask->Clear();
    EXPECT_EQ(mask->Count(), 0);
    const auto item = mask->Add();
    item->SetName(0);
    item->SetText("Datum");
    // An item may be added without a name attribute; it still counts.
    mask->Add()->SetText("Zeit");

    EXPECT_EQ(mask->Count(), 2);
    EXPECT_EQ(mask->value(), 12);
    EXPECT_EQ(mask->commentAsStickyNote(), "yes");
    EXPECT_EQ(mask->BodyTextAsAdditionaltext(), "no");
    EXPECT_EQ(mask->Attribute("lang"), "de");
    EXPECT_TRUE(mask->Node().child("Extra"));
    EXPECT_THAT(document.SaveToText(), HasSubstr("<!-- note -->"));

    // The same holds for profiles: sorted and the Unknown element remain after Clear.
    const auto profiles = document.Root()->profiles();
    profiles->Clear();
    EXPECT_EQ(profiles->Count(), 0);
    EXPECT_EQ(profiles->Attribute("sorted"), "no");
    EXPECT_TRUE(profiles->Node().child("Unknown"));
}

TEST(Lists, AddInsertDeleteByPosition) {
    const auto document = Parse(kMaskDocument);
    const auto profiles = document.Root()->profiles();
    // Only profile elements count as items, so B is at position 1 even though Unknown comes before
    // it.
    EXPECT_EQ(profiles->Count(), 2); // <Unknown/> is no item
    EXPECT_EQ(profiles->profile(1)->name(), "B");

    const auto list = profiles->profile(0)->ELO()->ObjShort();
    list->Add()->SetText("a");
    list->Add()->SetText("c");
    // Insert(i) puts the new item before the current item i. Trace: [a,c] becomes [a,b,c], then
    // [first,a,b,c], and Insert(Count()) appends to give [first,a,b,c,last].
    list->Insert(1)->SetText("b");
    list->Insert(0)->SetText("first");
    list->Insert(list->Count())->SetText("last");
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"first", "a", "b", "c", "last"}));
    // Delete(2) removes b to give [first,a,c,last], then Delete(0) gives [a,c,last].
    list->Delete(2);
    list->Delete(0);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"a", "c", "last"}));

    // With Count 3, index and Delete accept 0 to 2 and Insert accepts 0 to 3. Anything outside
    // throws std::out_of_range.
    EXPECT_THROW(list->index(3), std::out_of_range);
    EXPECT_THROW(list->index(-1), std::out_of_range);
    EXPECT_THROW(list->Delete(3), std::out_of_range);
    EXPECT_THROW(list->Insert(4), std::out_of_range);
    EXPECT_THROW(list->Insert(-1), std::out_of_range);

    profiles->Delete(0);
    ASSERT_EQ(profiles->Count(), 1);
    EXPECT_EQ(profiles->profile(0)->name(), "B");
    // Insert returns a binding on the new profile element, which moves B to position 1.
    EXPECT_EQ(profiles->Insert(0)->Node().name(), std::string("profile"));
    EXPECT_EQ(profiles->profile(1)->name(), "B");
}

TEST(Lists, ListsAreCreatedByTheirFirstItem) {
    const auto document =
        Parse("<qvInbridge><profiles><profile name=\"A\"/></profiles></qvInbridge>");
    const auto objShort = document.Root()->profiles()->profile(0)->ELO()->ObjShort();
    // A template whose second entry is empty: positions without text get no item.
    const std::vector<std::string> entries{"Datum", "", "Betreff"};
    // Skipping empty entries keeps each name equal to its template position, so the names come out
    // 0 and 2 and are not dense.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].empty())
            continue;
        const auto item = objShort->Add();
        item->SetName(static_cast<std::int32_t>(i));
        item->SetText(entries[i]);
    }
    ASSERT_EQ(objShort->Count(), 2);
    EXPECT_EQ(objShort->index(0)->name(), 0);
    EXPECT_EQ(objShort->index(1)->name(), 2);
    // The ObjShort element did not exist before. The first Add creates it, and its item is
    // indented like other generated nodes.
    EXPECT_THAT(document.SaveToText(),
                HasSubstr("<ObjShort>\n          <index name=\"0\">Datum</index>"));
}

TEST(Lists, CopyOfAProfileIsDeep) {
    const auto document = TQvInbridgeDocument::LoadFromFile(test::Fixture("roundtrip.xml"));
    const auto profiles = document.Root()->profiles();
    const auto original = profiles->profile(0);
    // AddCopy appends a deep copy after the fixture's two profiles.
    const auto copy = profiles->AddCopy(*original);
    copy->SetName("Kopie");

    ASSERT_EQ(profiles->Count(), 3);
    EXPECT_EQ(profiles->profile(2)->name(), "Kopie");
    // The original name comes from entity-decoded text and keeps its umlaut and ampersand.
    EXPECT_EQ(original->name(), "Ärger & Co");
    EXPECT_EQ(copy->active(), "Yes");
    // Attributes the binding does not know, such as owner, are copied as well.
    EXPECT_EQ(copy->Attribute("owner"), "it");

    // Apart from the name, the copy is the original node for node.
    const auto serialized = [](const IXMLNodeType& node) {
        std::ostringstream out;
        node.Node().print(out);
        return out.str();
    };
    // Restoring the name removes the one intended difference, so the printed subtrees must match
    // exactly.
    copy->SetName(original->name());
    EXPECT_EQ(serialized(*copy), serialized(*original));

    // Edits to the copy must not reach the original, which shows that the two share no nodes.
    copy->ELO()->Mask()->Clear();
    copy->Tobit()->SetSource("elsewhere");
    EXPECT_EQ(original->ELO()->Mask()->Count(), 2);
    EXPECT_EQ(original->Tobit()->Source(), "%USERDIR%\\Eingang");
}

} // namespace
} // namespace qv
