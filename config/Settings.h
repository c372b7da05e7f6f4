#pragma once
// Internal to qv_config: every element and attribute of Config.xml in one
// table: where it lives, its place among its siblings, its kind of value and
// what a missing value reads as. The binding reads and writes through it, the
// writer puts new nodes in its order, and the fuzz target and the tests walk
// it. docs/configuration.md describes each row for the administrator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::detail {

inline constexpr char kRootElement[] = "qvInbridge";

// What a node holds, and so how the binding reads it.
enum class ValueKind {
    Group,           // an element of further settings
    List,            // an item of a list: the equally named siblings are the list
    Text,            // missing or empty reads as the default, mostly empty
    Flag,            // on for "yes" in any case; missing is off
    Integer,         // decimal; missing is an error
    OptionalInteger, // decimal; missing or empty gives the default
};

// Where a new node goes among its siblings: at its place in the table's order,
// or after all of them.
enum class Placing { InOrder, Last };

// A name for each row of the table, in the table's order. The binding's
// getters and setters name their row by it.
enum class SettingId {
    Global,
    GlobalElo,
    Ix,
    IxUser,
    IxPassword,
    IxWsdl,
    IxCaFile,
    IxAcceptInvalidCertificates,
    IxConnectTimeoutSec,
    IxTimeoutSec,
    IxUserAgent,
    IxConnections,
    Service,
    ServiceIntervalMin,
    ServiceJournalDays,
    TempFileFolder,
    Log,
    LogFolder,
    LogLevel,
    David,
    DavidRoot,
    DavidMailExportClassId,
    DavidMailExportInterfaceId,
    Profiles,
    Profile,
    ProfileName,
    ProfileProcess,
    ProfileActive,
    Tobit,
    TobitDelete,
    TobitSource,
    TobitProcessed,
    TobitError,
    TobitFilter,
    TobitMarker,
    ProfileElo,
    EloDestinationObjId,
    Mask,
    MaskValue,
    MaskCommentAsStickyNote,
    MaskBodyTextAsAdditionaltext,
    MaskIndex,
    MaskIndexName,
    ObjShort,
    ObjShortIndex,
    ObjShortIndexName,
    EloAsScript,
    EloAsUrl,
    Count // the number of rows, no setting
};

struct Setting {
    SettingId id;
    // The parent element's path below the root, "" when it is the root;
    // "profiles/profile/..." for the settings of each profile.
    std::string_view place;
    // The element's name, or "@" and the attribute's name. A string literal,
    // so the name without the "@" is terminated too.
    std::string_view name;
    ValueKind kind;
    // What a missing or empty value reads as: of a Text, of an
    // OptionalInteger.
    std::string_view defaultText;
    std::int32_t defaultInteger = 0;
    Placing placing = Placing::InOrder;
};

// Every row, in document order: the children and attributes of each element
// stand in the order in which Config.xml lists them.
std::span<const Setting> Settings();
const Setting& SettingOf(SettingId id);

bool IsAttribute(const Setting& setting);
// The element's or attribute's name as the document spells it (no "@").
const char* NodeName(const Setting& setting);
// The name of the element that holds the node: the last step of its place.
std::string_view ParentElement(const Setting& setting);

// Position of the child (or, with `attribute`, the attribute) `name` among
// the children (attributes) of an element called `element`; nothing for a name
// the table does not know there or places last. The rows of equally named
// elements in different places share one order (the IX of Global/ELO comes
// before the settings of a profile's ELO).
std::optional<std::size_t> SiblingRank(std::string_view element, bool attribute,
                                       std::string_view name);

} // namespace qv::detail
