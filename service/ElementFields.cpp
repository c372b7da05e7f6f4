#include "service/ElementFields.h"

#include "common/PathText.h"
#include "common/Sha256.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

namespace qv {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

struct Field {
    std::string_view name;
    bool shortNameKnows;
    std::function<std::string(const TDvObjInfos&, const std::string&)> value;
};

std::string Member(const TDvObjInfos& infos, std::string TDvObjInfos::*field) {
    return infos.*field;
}

// In the order the names are tried.
const std::array<Field, 12>& Fields() {
    using I = TDvObjInfos;
    const auto of = [](std::string I::*field) {
        return [field](const I& infos, const std::string&) { return Member(infos, field); };
    };
    static const std::array<Field, 12> kTable{{
        {"Typ", true, of(&I::Typ)},
        {"Von", true, of(&I::Von)},
        {"An", true, of(&I::An)},
        {"CC", true, of(&I::CC)},
        {"BCC", true, of(&I::BCC)},
        {"Zeit", true, of(&I::Zeit)},
        {"Datum", true, of(&I::Datum)},
        {"Port", true, of(&I::Port)},
        {"Betreff", true, of(&I::Betreff)},
        {"Kommentar", false, of(&I::Comment)},
        {"Dateiname", true, [](const I&, const std::string& file) { return FileNameOfPath(file); }},
        {"Dateiname ohne Endung", true,
         [](const I&, const std::string& file) { return FileStemOfPath(file); }},
    }};
    return kTable;
}

// The SHA-256 of the fields, each followed by the unit separator: it cannot
// occur in these texts, so the joined fields cannot be confused with other
// fields that join alike.
std::string JoinedHash(std::initializer_list<const std::string*> fields) {
    constexpr char kSeparator = '\x1f';
    std::string joined;
    for (const std::string* field : fields) {
        joined += *field;
        joined += kSeparator;
    }
    return Sha256Hex(joined);
}

// The identity from the element's fields with date and time, as journals have
// always known it.
std::string TimedIdentity(const TDvObjInfos& infos) {
    return JoinedHash({&infos.Typ, &infos.Von, &infos.An, &infos.CC, &infos.BCC, &infos.Datum,
                       &infos.Zeit, &infos.Port, &infos.Betreff});
}

} // namespace

std::optional<std::string> ElementFieldValue(std::string_view itemText, const TDvObjInfos& infos,
                                             const std::string& filePath, FieldSet set) {
    for (const Field& field : Fields()) {
        if (set == FieldSet::ShortName && !field.shortNameKnows)
            continue;
        if (EqualsIgnoringCase(itemText, field.name))
            return field.value(infos, filePath);
    }
    return std::nullopt;
}

std::string ResolveItem(const std::string& itemText, const TDvObjInfos& infos,
                        const std::string& filePath, FieldSet set) {
    return ElementFieldValue(itemText, infos, filePath, set).value_or(itemText);
}

std::string StickyNoteText(const IXMLMaskType& mask, const TDvObjInfos& infos) {
    return IsYes(mask.commentAsStickyNote()) ? infos.Comment : std::string();
}

std::string AdditionalTextOf(const IXMLMaskType& mask, const TDvObjInfos& infos) {
    return IsYes(mask.BodyTextAsAdditionaltext()) ? infos.BodyText : std::string();
}

std::string ElementIdentity(const TDvObjInfos& infos) {
    if (infos.contentKey.empty())
        return TimedIdentity(infos);
    // One field fewer than the timed form, so the two can never coincide.
    return JoinedHash({&infos.Typ, &infos.Von, &infos.An, &infos.CC, &infos.BCC, &infos.Port,
                       &infos.Betreff, &infos.contentKey});
}

std::optional<std::string> EarlierElementIdentity(const TDvObjInfos& infos) {
    if (infos.contentKey.empty())
        return std::nullopt;
    return TimedIdentity(infos);
}

} // namespace qv
