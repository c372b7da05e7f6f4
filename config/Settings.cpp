/*
 * Builds the constant table of Config.xml's nodes and the lookups on it. Small constexpr helpers
 * fill one row for each kind of value, and Last marks rows that go after their siblings. A
 * compile-time check ties each row's index to its SettingId, so SettingOf can index directly.
 * ParentElement and SiblingRank read the place strings to tell the writer where a new node goes
 * among its siblings.
 */
#include "config/Settings.h"

#include "config/config.h"

#include <array>

namespace qv::detail {

namespace {

using Id = SettingId;

constexpr Setting Group(Id id, std::string_view place, std::string_view name) {
    return {id, place, name, ValueKind::Group, {}};
}
constexpr Setting List(Id id, std::string_view place, std::string_view name) {
    return {id, place, name, ValueKind::List, {}};
}
constexpr Setting Text(Id id, std::string_view place, std::string_view name,
                       std::string_view defaultText = {}) {
    return {id, place, name, ValueKind::Text, defaultText};
}
constexpr Setting Flag(Id id, std::string_view place, std::string_view name) {
    return {id, place, name, ValueKind::Flag, {}};
}
constexpr Setting Integer(Id id, std::string_view place, std::string_view name) {
    return {id, place, name, ValueKind::Integer, {}};
}
// The default integer goes in the sixth member, after an empty default text.
constexpr Setting OptionalInteger(Id id, std::string_view place, std::string_view name,
                                  std::int32_t defaultInteger) {
    return {id, place, name, ValueKind::OptionalInteger, {}, defaultInteger};
}
// A node that goes after its siblings when it is first written.
constexpr Setting Last(Setting setting) {
    setting.placing = Placing::Last;
    return setting;
}

// These are the places shared by each profile's rows. ParentElement keeps only the last step, so
// kElo's rows share one sibling order with Global/ELO's under the name "ELO".
constexpr std::string_view kProfile = "profiles/profile";
constexpr std::string_view kTobit = "profiles/profile/Tobit";
constexpr std::string_view kElo = "profiles/profile/ELO";
constexpr std::string_view kMask = "profiles/profile/ELO/Mask";

// Order matters twice here. The index of each row must equal its SettingId, which is checked
// below. Among rows with the same parent element name, the order is also the order in which new
// siblings are written.
constexpr std::array kSettings{
    Group(Id::Global, "", "Global"),
    Group(Id::GlobalElo, "Global", "ELO"),
    Group(Id::Ix, "Global/ELO", "IX"),
    Text(Id::IxUser, "Global/ELO/IX", "User"),
    Text(Id::IxPassword, "Global/ELO/IX", "Password"),
    Text(Id::IxWsdl, "Global/ELO/IX", "WSDL"),
    Text(Id::IxCaFile, "Global/ELO/IX", "CAFile"),
    Flag(Id::IxAcceptInvalidCertificates, "Global/ELO/IX", "AcceptInvalidCertificates"),
    OptionalInteger(Id::IxConnectTimeoutSec, "Global/ELO/IX", "ConnectTimeoutSec",
                    kDefaultConnectTimeoutSec),
    OptionalInteger(Id::IxTimeoutSec, "Global/ELO/IX", "TimeoutSec", kDefaultTimeoutSec),
    Text(Id::IxUserAgent, "Global/ELO/IX", "UserAgent", "qv_Inbridge/" QV_VERSION),
    OptionalInteger(Id::IxConnections, "Global/ELO/IX", "Connections", kDefaultConnections),
    Group(Id::Service, "Global", "Service"),
    Integer(Id::ServiceIntervalMin, "Global/Service", "IntervalMin"),
    OptionalInteger(Id::ServiceJournalDays, "Global/Service", "JournalDays", kDefaultJournalDays),
    Text(Id::TempFileFolder, "Global", "TempFileFolder"),
    Group(Id::Log, "Global", "Log"),
    Text(Id::LogFolder, "Global/Log", "Folder"),
    Integer(Id::LogLevel, "Global/Log", "Level"),
    Group(Id::David, "Global", "David"),
    Text(Id::DavidRoot, "Global/David", "Root"),
    // Written after whatever David holds, wherever it stands.
    Last(Text(Id::DavidMailExportClassId, "Global/David", "MailExportClassId")),
    Last(Text(Id::DavidMailExportInterfaceId, "Global/David", "MailExportInterfaceId")),
    Group(Id::Profiles, "", "profiles"),
    List(Id::Profile, "profiles", "profile"),
    Text(Id::ProfileName, kProfile, "@name"),
    Integer(Id::ProfileProcess, kProfile, "@process"),
    Flag(Id::ProfileActive, kProfile, "@active"),
    Group(Id::Tobit, kProfile, "Tobit"),
    Flag(Id::TobitDelete, kTobit, "@Delete"),
    Text(Id::TobitSource, kTobit, "Source"),
    Text(Id::TobitProcessed, kTobit, "Processed"),
    Text(Id::TobitError, kTobit, "Error"),
    Text(Id::TobitFilter, kTobit, "Filter"),
    Text(Id::TobitMarker, kTobit, "Marker"),
    Group(Id::ProfileElo, kProfile, "ELO"),
    Integer(Id::EloDestinationObjId, kElo, "DestinationObjId"),
    Group(Id::Mask, kElo, "Mask"),
    Integer(Id::MaskValue, kMask, "@value"),
    Flag(Id::MaskCommentAsStickyNote, kMask, "@commentAsStickyNote"),
    Flag(Id::MaskBodyTextAsAdditionaltext, kMask, "@BodyTextAsAdditionaltext"),
    List(Id::MaskIndex, kMask, "index"),
    Integer(Id::MaskIndexName, "profiles/profile/ELO/Mask/index", "@name"),
    Group(Id::ObjShort, kElo, "ObjShort"),
    List(Id::ObjShortIndex, "profiles/profile/ELO/ObjShort", "index"),
    Integer(Id::ObjShortIndexName, "profiles/profile/ELO/ObjShort/index", "@name"),
    Text(Id::EloAsScript, kElo, "ASScript"),
    Text(Id::EloAsUrl, kElo, "ASURL"),
};

// Each row stands at the position of its id, and every id has a row.
constexpr bool RowsInIdOrder() {
    // Any row out of place makes this false. The size check then catches rows missing at the end,
    // such as a new SettingId without a row.
    for (std::size_t i = 0; i < kSettings.size(); ++i)
        if (static_cast<std::size_t>(kSettings[i].id) != i)
            return false;
    return kSettings.size() == static_cast<std::size_t>(Id::Count);
}
static_assert(RowsInIdOrder(), "the rows of kSettings must follow the order of SettingId");

} // namespace

std::span<const Setting> Settings() {
    return kSettings;
}

// There is no bounds check. The static_assert makes every id below Count a valid index; Count
// itself is not one.
const Setting& SettingOf(SettingId id) {
    return kSettings[static_cast<std::size_t>(id)];
}

bool IsAttribute(const Setting& setting) {
    return setting.name.starts_with('@');
}

// For "@name" this points one past the "@". The literal behind the view keeps the result
// terminated.
const char* NodeName(const Setting& setting) {
    return setting.name.data() + (IsAttribute(setting) ? 1 : 0);
}

// Example: "Global/ELO/IX" gives "IX", "Global" gives itself, and "" gives the root element's
// name.
std::string_view ParentElement(const Setting& setting) {
    if (setting.place.empty())
        return kRootElement;
    const auto slash = setting.place.rfind('/');
    return slash == std::string_view::npos ? setting.place : setting.place.substr(slash + 1);
}

// Counts matching rows in table order, skipping Last rows and rows of the other kind. Example:
// element "ELO", name "ASURL": IX is 0, DestinationObjId 1, Mask 2, ObjShort 3 and ASScript 4, so
// ASURL gets 5. "MailExportClassId" under "David" gives nothing, because it is placed last.
std::optional<std::size_t> SiblingRank(std::string_view element, bool attribute,
                                       std::string_view name) {
    std::size_t rank = 0;
    for (const Setting& row : kSettings) {
        if (row.placing == Placing::Last || IsAttribute(row) != attribute ||
            ParentElement(row) != element)
            continue;
        // NodeName strips the "@", so `name` is compared without it. The first match wins, so both
        // "index" elements' "@name" rows give 0.
        if (NodeName(row) == name)
            return rank;
        ++rank;
    }
    return std::nullopt;
}

} // namespace qv::detail
